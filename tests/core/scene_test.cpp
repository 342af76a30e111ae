/*
 * Scenes are written as numbered JSON files into a temporary assets folder and loaded through the
 * engine to check switching, persistence, error texts and the filling of fields. loadSceneNow
 * takes effect inside the call, while Scenes::Load and Scenes::LoadAsync file a request that
 * frames must carry out. Keeper and Marker write their callbacks into the shared trace(), which
 * shows what was torn down and built, and in which order. A scene file has to be written before
 * the load that reads it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/engine_internal.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace mewo::platform::testing {
namespace {

// Marks its object as persistent from Awake, so the object is already kept by the time the load
// that created it returns.
struct Keeper : Behaviour {
    std::string label;
    void Awake() override {
        trace().push_back("Awake " + label);
        DontDestroyOnLoad(gameObject());
    }
    void OnDestroy() override { trace().push_back("OnDestroy " + label); }
    static void describe(Describe<Keeper>& d) { d.field("label", &Keeper::label); }
};

// Has a field for each kind of value the scene loader is tested with: text, number, list,
// reference and click bindings.
struct Marker : Behaviour {
    std::string label;
    int count = 0;
    std::vector<int> list;
    Ref<Marker> other;
    Bindings onClick;
    void Awake() override { trace().push_back("Awake " + label); }
    void Start() override { trace().push_back("Start " + label); }
    void OnDestroy() override { trace().push_back("OnDestroy " + label); }
    // Takes an argument so that bindings can be tested with a fitting "arg" and with one of the
    // wrong type.
    void Hello(std::string who) { trace().push_back("Hello " + who); }
    static void describe(Describe<Marker>& d) {
        d.field("label", &Marker::label)
            .field("count", &Marker::count)
            .field("list", &Marker::list)
            .field("other", &Marker::other)
            .field("onClick", &Marker::onClick)
            .method("Hello", &Marker::Hello);
    }
};

struct SceneFiles : EngineTest {
    std::filesystem::path dir;
    // The base class goes first, since the assets folder is set on the engine it prepares. The
    // test's name is part of the folder's name, which keeps tests apart.
    void SetUp() override {
        EngineTest::SetUp();
        dir = mewo::testing::makeTempDir(std::string("scenes-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "scenes");
        Engine::get().setAssetsDir(dir);
    }
    // The engine is put back before the folder it was reading from is removed.
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be loaded on the next line. Writing the same index again replaces the file.
    void write(int index, const std::string& text) {
        std::ofstream(dir / "scenes" / ("scene" + std::to_string(index) + ".json")) << text;
    }
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
MEWO_REGISTER(Keeper)
MEWO_REGISTER(Marker)

namespace {

TEST_F(SceneFiles, PlainLoadSwitchesAtTheEndOfTheFrameAndBackgroundLoadAtTheEndOfTheNext) {
    write(0, R"({"objects": [{"name": "Zero", "components": [{"type": "Marker", "label": "zero"}]}]})");
    write(1, R"({"objects": [{"name": "One", "components": [{"type": "Marker", "label": "one"}]}]})");
    Engine::get().loadSceneNow(0);
    frames(1);
    // This just files the request; scene 0 stays active until the frame below ends.
    Scenes::Load(1);
    EXPECT_EQ(Scenes::activeIndex(), 0);
    trace().clear();
    frames(1);
    EXPECT_EQ(Scenes::activeIndex(), 1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"OnDestroy zero", "Awake one"}))
        << "old torn down before new";
    frames(1);
    EXPECT_EQ(trace().back(), "Start one") << "Start on the next frame";

    std::shared_ptr<AsyncOperation> op;
    // The background request comes first and wins: the plain load of scene 1 is dropped with a
    // warning. Made during one frame, the switch to scene 0 falls at the end of the following one.
    Engine::get().post([&] {  // inside a frame, as game code asks
        op = Scenes::LoadAsync(0);
        Scenes::Load(1);
    });
    frames(1);
    ASSERT_TRUE(op);
    EXPECT_EQ(Log::lines().back().level, LogLevel::Warning)
        << "a second request while one is pending is ignored";
    EXPECT_EQ(Scenes::activeIndex(), 1) << "not yet: the end of the next frame";
    frames(1);
    EXPECT_EQ(Scenes::activeIndex(), 0);
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
}

TEST_F(SceneFiles, PersistentSetSurvivesLoads) {
    write(0, R"({"objects": [{"name": "Keep", "components": [{"type": "Keeper", "label": "keep"}],
                              "children": [{"name": "Child"}]},
                             {"name": "Gone", "components": [{"type": "Marker", "label": "gone"}]}]})");
    write(1, R"({"objects": []})");
    Engine::get().loadSceneNow(0);
    // Taken before the switch, so it proves that this very object survived and not a new one with
    // the same name.
    Ref<GameObject> keep(FindByName("Keep"));
    Scenes::Load(1);
    frames(1);
    EXPECT_TRUE(keep);
    EXPECT_EQ(keep->owner(), Owner::Persistent);
    EXPECT_EQ(keep->transform().childCount(), 1);
    EXPECT_EQ(FindByName("Gone"), nullptr);
    EXPECT_EQ(FindByName("Child"), &keep->transform().GetChild(0)->gameObject());
    // Keeping a child of a kept object leaves it where it is.
    GameObject& child = keep->transform().GetChild(0)->gameObject();
    // The child is already kept through its parent. Detaching it to make it a persistent root
    // would break up the kept object.
    DontDestroyOnLoad(child);
    EXPECT_EQ(child.transform().parent(), &keep->transform());
}

TEST_F(SceneFiles, LoadingTheSameSceneAgainBuildsFreshObjects) {
    write(0, R"({"objects": [{"name": "Zero", "components": [{"type": "Marker", "label": "zero"}]}]})");
    Engine::get().loadSceneNow(0);
    Ref<GameObject> first(FindByName("Zero"));
    Scenes::Load(0);
    frames(1);
    // The empty reference shows that the old object is gone, so the one found by name below must
    // be new, even though the scene index did not change.
    EXPECT_FALSE(first);
    EXPECT_NE(FindByName("Zero"), nullptr);
}

// name becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
// expected leaves out the file path, which differs per run and is put in front by the test.
struct BadScene {
    const char* name;
    const char* json;
    const char* expected;
};

class BadSceneFiles : public SceneFiles, public ::testing::WithParamInterface<BadScene> {};

TEST_P(BadSceneFiles, ErrorNamesFileObjectPathAndField) {
    write(5, GetParam().json);
    write(0, R"({"objects": [{"name": "Running"}]})");
    // A good scene has to be running first, so that the last check can tell whether the failed
    // load touched it.
    Engine::get().loadSceneNow(0);
    try {
        Engine::get().loadSceneNow(5);
        // FAIL returns from the test instead of throwing, so the handler below cannot mistake it
        // for the load error.
        FAIL() << "expected a SceneLoadError";
    } catch (const SceneLoadError& e) {
        const std::string file = (dir / "scenes" / "scene5.json").string();
        EXPECT_EQ(std::string(e.what()), file + ": " + GetParam().expected);
    }
    // The file must therefore be fully checked before the old scene is torn down.
    EXPECT_NE(FindByName("Running"), nullptr) << "a bad file leaves the running scene alone";
}

// Each case has one mistake, and the expected text leads to it by object path and then field.
// Nested objects give a path such as /Root/Kid. A component of unknown type is named by its index,
// as in components[0], because there is no type name to go by.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneFiles,
    ::testing::Values(
        BadScene{
            "unknown_type",
            R"({"objects": [{"name": "Root", "children": [{"name": "Kid", "components": [{"type": "Nope"}]}]}]})",
            "/Root/Kid: components[0]: unknown component type \"Nope\""},
        BadScene{"unknown_field",
                 R"({"objects": [{"name": "A", "components": [{"type": "Marker", "colour": 1}]}]})",
                 "/A: Marker.colour: unknown field"},
        BadScene{"unknown_id",
                 R"({"objects": [{"name": "A", "components": [{"type": "Marker", "other": "#ghost"}]}]})",
                 "/A: Marker.other: unknown id #ghost"},
        BadScene{"not_a_number",
                 R"({"objects": [{"name": "A", "components": [{"type": "Marker", "count": "three"}]}]})",
                 "/A: Marker.count: expected a number"},
        BadScene{"unknown_method", R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Marker",
                    "onClick": [{"target": "#a", "component": "Marker", "method": "Bye"}]}]}]})",
                 "/A: Marker.onClick: Marker has no method \"Bye\""},
        BadScene{"wrong_argument", R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Marker",
                    "onClick": [{"target": "#a", "component": "Marker", "method": "Hello", "arg": 3}]}]}]})",
                 "/A: Marker.onClick: Marker.Hello takes string as its argument"},
        BadScene{"bad_list_entry",
                 R"({"objects": [{"name": "A", "components": [{"type": "Marker", "list": [1, 2, "x"]}]}]})",
                 "/A: Marker.list: expected a number"},
        BadScene{"unknown_layer", R"({"objects": [{"name": "A", "layer": "NoSuchLayer"}]})",
                 "/A: layer: unknown layer \"NoSuchLayer\""},
        BadScene{"unknown_object_field", R"({"objects": [{"name": "A", "colour": 1}]})",
                 "/A: colour: unknown object field"},
        BadScene{"asset_for_reference",
                 R"({"objects": [{"name": "A", "components": [{"type": "Marker", "other": "@asset"}]}]})",
                 "/A: Marker.other: expected a reference \"#id\" or \"$template\", got \"@asset\""}),
    [](const ::testing::TestParamInfo<BadScene>& info) { return std::string(info.param.name); });

TEST_F(SceneFiles, SceneDataFillsFieldsBindingsAndTemplates) {
    // M refers to N before N is declared, so references can be resolved only after the objects
    // have been read. "#self" is the id of the template that contains it.
    write(0, R"({
        // comments are allowed
        "templates": {"bullet": {"name": "Bullet", "components": [{"type": "Marker", "label": "b", "other": "#self"}],
                                  "id": "self"}},
        "objects": [
          {"id": "m", "name": "M", "tag": "Player", "layer": 3, "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
           "components": [{"type": "Marker", "label": "m", "count": 4, "list": [1, 2, 3], "other": "#n/Marker",
                           "onClick": [{"target": "#n", "component": "Marker", "method": "Hello", "arg": "there"}]}]},
          {"id": "n", "name": "N", "components": [{"type": "Marker", "label": "n"}]}
        ]})");
    Engine::get().loadSceneNow(0);
    GameObject* m = FindWithTag("Player");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->layer, 3);
    auto* mk = m->GetComponent<Marker>();
    EXPECT_EQ(mk->count, 4);
    EXPECT_EQ(mk->list, (std::vector<int>{1, 2, 3}));
    // The field holds a Marker, and "#n/Marker" names that component on the object with id n.
    EXPECT_EQ(mk->other.get(), FindByName("N")->GetComponent<Marker>());
    EXPECT_NEAR(m->transform().forward().x, 1.0f, 1e-5f) << "a positive yaw turns +Z toward +X";
    trace().clear();
    // Runs the bindings as a click would; the "arg" from the file arrives as the parameter of
    // Hello.
    invokeBindings(mk->onClick);
    EXPECT_EQ(trace(), (std::vector<std::string>{"Hello there"}));

    // Templates are inactive, so lookups by name pass over them and they are fetched by their key.
    GameObject* tmpl = Engine::get().findTemplate("bullet");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_FALSE(tmpl->activeInHierarchy()) << "templates never run";
    GameObject& b = Instantiate(*tmpl);
    EXPECT_EQ(b.GetComponent<Marker>()->other.get(), b.GetComponent<Marker>()) << "self reference remapped";
    // Template and clone share the name Bullet; the lookup must return the live clone.
    EXPECT_EQ(FindByName("Bullet"), &b);
}

}  // namespace
