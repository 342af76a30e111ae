// What scenes hand the renderer: materials from assets/materials.json, mesh renderers and the way
// a model's parts take its materials, cameras and the light.
#include "platform/render/components.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/engine_internal.h"
#include "support/temp_dir.h"

namespace mewo::platform {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kAssets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";

// Each test starts with a reset engine and the shipped materials loaded, which is why the scenes
// below can name looks such as @CatOrange without declaring them. TearDown resets again so no
// scene objects are left for the next test.
struct RenderDataTest : ::testing::Test {
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        loadMaterials(kAssets / "materials.json");
    }
    void TearDown() override { Engine::reset(); }
    // Bad scene data comes out of here as a SceneLoadError, which the rejection test catches;
    // elsewhere an escaping exception fails the test.
    static void load(const std::string& json) { Engine::get().loadSceneFromText(json, "test.json", 0); }
    // Call this only with ids the loaded scene declares. The check is an EXPECT because gtest's
    // ASSERT macros return without a value, which a function returning a reference cannot do.
    static GameObject& byId(const std::string& id) {
        GameObject* o = Engine::get().findById(id);
        EXPECT_NE(o, nullptr) << id;
        return *o;
    }
};

TEST_F(RenderDataTest, MaterialsFileHasTheLooksScenesName) {
    for (const char* name :
         {"CatOrange", "CatBlack", "CatWhite",  "CatTabby",    "CatCalico",    "VaroBlue",  "VaroFloral",
          "VaroRed",   "Skin",     "WoodFloor", "Tiles",       "Wallpaper",    "Fabric",    "Metal",
          "Glass",     "Plastic",  "Grass",     "CarPaintRed", "PuddleYellow", "PoopBrown", "MoneyGreen"})
        EXPECT_TRUE(Assets::find<Material>(name)) << name;
    auto glass = Assets::find<Material>("Glass");
    EXPECT_TRUE(glass->transparent());
    EXPECT_FALSE(Assets::find<Material>("WoodFloor")->transparent());
    // Puddles come by the thousand: they stay opaque so they batch with the opaque pass.
    EXPECT_FALSE(Assets::find<Material>("PuddleYellow")->transparent());
}

// Two looks tell apart when their patterns differ or their main colours are clearly apart.
bool lookDiffers(const Material& a, const Material& b) {
    // Sum of the three channel distances, alpha left out. With channels in 0..1 it runs from 0 to
    // 3: (1, 0.5, 0) against (0.7, 0.4, 0.1) gives 0.3 + 0.1 + 0.1 = 0.5, which counts as apart.
    const float d =
        std::abs(a.color.r - b.color.r) + std::abs(a.color.g - b.color.g) + std::abs(a.color.b - b.color.b);
    // A different pattern is enough by itself, even with equal main colours. Two looks that share
    // a pattern must differ in color, since color2, color3 and scale are not compared.
    return a.pattern != b.pattern || d > 0.3f;
}

// Pairs are compared only inside a group: five furs give 10 pairs and three Varo looks give 3. A
// fur may therefore resemble a Varo look without failing here. A new fur or Varo look has to be
// added to its list to be covered.
TEST_F(RenderDataTest, CatFursAndVaroLooksLookDifferentFromEachOther) {
    for (const auto& group :
         {std::vector<std::string>{"CatOrange", "CatBlack", "CatWhite", "CatTabby", "CatCalico"},
          std::vector<std::string>{"VaroBlue", "VaroFloral", "VaroRed"}})
        for (std::size_t i = 0; i < group.size(); ++i)
            for (std::size_t j = i + 1; j < group.size(); ++j)
                EXPECT_TRUE(lookDiffers(*Assets::find<Material>(group[i]), *Assets::find<Material>(group[j])))
                    << group[i] << " and " << group[j];
}

TEST_F(RenderDataTest, MaterialEntriesAreCheckedFieldByField) {
    struct Case {
        const char* json;
        const char* error;  // empty: valid
    };
    // Each rejected entry has a single mistake, so the expected text can only come from the check
    // it is meant for. The two valid rows show that a colour may have three or four channels and
    // that a pattern passes once color2 is present.
    const Case cases[] = {
        {R"({"color": [0.2, 0.3, 0.4]})", ""},
        {R"({"color": [0.2, 0.3, 0.4, 0.5], "pattern": "spots", "color2": [1, 1, 1], "scale": 3})", ""},
        {R"({"color": [0.2, 0.3]})", "color: expected a colour"},
        {R"({"color": [0.2, 0.3, 1.5]})", "color: expected a colour"},
        {R"({"pattern": "stripy", "color2": [1, 1, 1]})", "unknown pattern \"stripy\""},
        {R"({"pattern": "stripes"})", "a pattern needs \"color2\""},
        {R"({"scale": 0})", "scale: expected a number above 0"},
        {R"({"shininess": 2})", "shininess: expected 0..1"},
        {R"({"colour": [1, 1, 1]})", "colour: unknown field"},
        {R"([1, 2, 3])", "expected an object"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // substring check of a later one.
        std::string error;
        // Json::parse has to succeed for every row: the entries are well-formed JSON, and only
        // their meaning is on trial.
        auto m = Material::fromJson("M", Json::parse(c.json), &error);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(m.has_value()) << c.json << ": " << error;
        } else {
            EXPECT_FALSE(m.has_value()) << c.json;
            EXPECT_THAT(error, HasSubstr(c.error)) << c.json;
        }
    }
    std::string error;
    // The table above only tells accepted from rejected. This entry fills in the optional fields
    // as well, so that their values can be checked after parsing.
    auto m = Material::fromJson(
        "Fur", Json::parse(R"({"color": [1, 0.5, 0], "pattern": "calico", "color2": [0, 0, 0],
                                                       "color3": [0.5, 0.5, 0.5], "scale": 6, "emission": [0.1, 0, 0],
                                                       "shininess": 0.4})"),
        &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->pattern, Pattern::Calico);
    // The entry gives color3 three channels, so the fourth must come out as alpha 1. Exact
    // comparison works because 0.5 has an exact float form; 0.1 does not, hence the FLOAT_EQ on
    // emission.
    EXPECT_EQ(m->color3, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(m->scale, 6);
    EXPECT_FLOAT_EQ(m->emission.r, 0.1f);
}

TEST_F(RenderDataTest, ABadMaterialsFileNamesTheFileTheMaterialAndTheField) {
    const mewo::testing::TempDir dir("bad-materials");
    const auto file = dir.path / "materials.json";
    {
        // The inner block ends the stream's life, so the text is flushed and the file closed
        // before loadMaterials opens it.
        std::ofstream out(file);
        // The leading comment line must be skipped by the parser, or the error would be about
        // syntax and not about Bad.pattern. The valid entry Good stands beside Bad to show that
        // the message picks out the right material.
        out << "// comment lines are allowed\n{\"Good\": {\"color\": [1, 1, 1]}, \"Bad\": {\"pattern\": "
               "\"zigzag\", "
               "\"color2\": [0, 0, 0]}}";
    }
    try {
        loadMaterials(file);
        FAIL() << "a bad pattern was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(file.string()));
        EXPECT_THAT(e.what(), HasSubstr("Bad.pattern: unknown pattern \"zigzag\""));
    }
    std::filesystem::remove(file);
    EXPECT_THROW(loadMaterials(file), std::runtime_error);  // missing
}

TEST_F(RenderDataTest, SceneDataSetsMeshAndMaterialAndRejectsUnknownOnes) {
    // A mesh is accepted both as a plain name and with a leading @, as objects a and b show. A
    // material needs the @: the plain "CatOrange" is among the rejected cases below.
    load(R"({"objects": [{"id": "a", "name": "A", "components": [
               {"type": "MeshRenderer", "mesh": "sphere", "material": "@CatOrange", "castShadows": false}]},
             {"id": "b", "name": "B", "components": [{"type": "MeshRenderer", "mesh": "@capsule"}]}]})");
    auto* a = byId("a").GetComponent<MeshRenderer>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mesh, PrimitiveMesh::Sphere);
    EXPECT_EQ(a->meshName(), "sphere");
    EXPECT_EQ(a->material.name, "CatOrange");
    EXPECT_FALSE(a->castShadows);
    EXPECT_EQ(byId("b").GetComponent<MeshRenderer>()->mesh, PrimitiveMesh::Capsule);
    // Scripts see the mesh by its name.
    EXPECT_EQ(Registry::get<MeshRenderer>().findField("mesh")->value(*a).text, "sphere");

    struct Case {
        const char* component;
        const char* error;
    };
    for (const Case& c :
         {Case{R"({"type": "MeshRenderer", "mesh": "teapot"})", "unknown mesh \"teapot\""},
          Case{R"({"type": "MeshRenderer", "material": "@NoSuchLook"})", "unknown asset @NoSuchLook"},
          Case{R"({"type": "MeshRenderer", "material": "CatOrange"})", "expected an asset"},
          Case{R"({"type": "MeshRenderer", "mesh": 3})", "expected a mesh name"}}) {
        // Every case loads into a freshly reset engine, so nothing from the first scene or from a
        // case before it takes part. The pointer a from the first scene is not used past this
        // point.
        Engine::reset();
        try {
            load(std::string(R"({"objects": [{"name": "X", "components": [)") + c.component + "]}]}");
            // ADD_FAILURE records the failure and lets the loop go on, where FAIL would return and
            // leave the remaining cases untried.
            ADD_FAILURE() << c.component << " loaded";
        } catch (const SceneLoadError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.component;
            // The message must also name the component type, so that whoever edits the scene can
            // tell which entry is at fault.
            EXPECT_THAT(e.what(), HasSubstr("MeshRenderer")) << c.component;
        }
    }
}

TEST_F(RenderDataTest, AModelsPartsTakeTheNearestRenderersMaterials) {
    // The root cat draws nothing itself (mesh "none") but carries the look and two slot materials.
    // Its children cover the ways to get a material: inherited, inherited past a parent without
    // one, by slot, their own, and by a slot out of range. Bare has no ancestor to ask.
    load(R"({"objects": [
      {"id": "cat", "name": "Cat", "components": [{"type": "MeshRenderer", "mesh": "none", "material": "@CatTabby",
                                                   "materials": ["@CatEye", "@CatNose"]}],
       "children": [
         {"id": "body", "name": "Body", "components": [{"type": "MeshRenderer", "mesh": "capsule"}],
          "children": [{"id": "tail", "name": "Tail", "components": [{"type": "MeshRenderer"}]}]},
         {"id": "eye", "name": "Eye", "components": [{"type": "MeshRenderer", "mesh": "sphere", "materialSlot": 0}]},
         {"id": "collar", "name": "Collar", "components": [{"type": "MeshRenderer", "material": "@PlasticRed"}]},
         {"id": "odd", "name": "Odd", "components": [{"type": "MeshRenderer", "materialSlot": 7}]}]},
      {"id": "bare", "name": "Bare", "components": [{"type": "MeshRenderer"}]}]})");
    // effectiveMaterial() is asked afresh on every call, so the same lambda serves before and
    // after the root's look is swapped. A null result reads as "none".
    auto eff = [&](const char* id) {
        const Material* m = byId(id).GetComponent<MeshRenderer>()->effectiveMaterial();
        return m ? m->name : std::string("none");
    };
    EXPECT_EQ(eff("cat"), "CatTabby");
    EXPECT_EQ(eff("body"), "CatTabby");
    // The body carries no material of its own: the tail looks past it to the model's root.
    EXPECT_EQ(eff("tail"), "CatTabby");
    // Slot 0 picks the first entry of the root's materials list, ahead of the root's main
    // material.
    EXPECT_EQ(eff("eye"), "CatEye");
    // A part's own material wins over anything it could inherit.
    EXPECT_EQ(eff("collar"), "PlasticRed");
    EXPECT_EQ(eff("odd"), "CatTabby");  // a slot the root does not have: the root's own material
    EXPECT_EQ(eff("bare"), "none");

    // Swapping the root's look re-dresses every part that inherits it.
    byId("cat").GetComponent<MeshRenderer>()->material = Assets::find<Material>("CatCalico");
    EXPECT_EQ(eff("body"), "CatCalico");
    EXPECT_EQ(eff("tail"), "CatCalico");
    // The slot list was not touched by the swap, so the eye keeps its material while the parts on
    // the main look change.
    EXPECT_EQ(eff("eye"), "CatEye");
}

TEST_F(RenderDataTest, CopiesKeepEveryRendererField) {
    // A field added to MeshRenderer is covered only if it gets a value here, one that differs from
    // its default, and a check below.
    load(R"({"objects": [{"id": "p", "name": "Puddle", "components": [
      {"type": "MeshRenderer", "mesh": "cylinder", "material": "@PuddleYellow", "materials": ["@Glass"],
       "materialSlot": 2, "castShadows": false, "enabled": false}]}]})");
    GameObject& copy = Instantiate(byId("p"));
    auto* r = copy.GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mesh, PrimitiveMesh::Cylinder);
    EXPECT_EQ(r->material.name, "PuddleYellow");
    // ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(r->materials.size(), 1u);
    EXPECT_EQ(r->materials[0].name, "Glass");
    EXPECT_EQ(r->materialSlot, 2);
    EXPECT_FALSE(r->castShadows);
    EXPECT_FALSE(r->enabled());
}

TEST_F(RenderDataTest, TheActiveCameraIsTheShownEnabledOneWithTheHighestDepth) {
    load(R"({"objects": [
      {"id": "fps", "name": "Fps", "components": [{"type": "Camera", "depth": 1}]},
      {"id": "menu", "name": "Menu", "components": [{"type": "Camera", "depth": 0}]},
      {"id": "third", "name": "Third", "active": false, "components": [{"type": "Camera", "depth": 5}]},
      {"id": "off", "name": "Off", "components": [{"type": "Camera", "depth": 9, "enabled": false}]},
      {"id": "tie", "name": "Tie", "components": [{"type": "Camera", "depth": 1}]}]})");
    auto active = [] { return Camera::active() ? Camera::active()->gameObject().name : std::string("none"); };
    // Off has depth 9 but is disabled, and Third has depth 5 but its object is inactive. That
    // leaves Fps and Tie at 1 and Menu at 0.
    EXPECT_EQ(active(), "Fps");  // first in hierarchy order among equals
    byId("third").SetActive(true);
    EXPECT_EQ(active(), "Third");
    byId("off").GetComponent<Camera>()->setEnabled(true);
    EXPECT_EQ(active(), "Off");
    // A camera made later but placed first in hierarchy order wins a tie.
    GameObject& early = Instantiate(byId("fps"));
    early.name = "Early";
    // Depth 9 equals that of Off, so only hierarchy order can decide between the two. As a child
    // of fps, the first root, the copy comes ahead of off.
    early.GetComponent<Camera>()->depth = 9;
    early.transform().SetParent(&byId("fps").transform());
    EXPECT_EQ(active(), "Early");
    // One whose parent is going is no longer shown, even before the end of the frame.
    Destroy(byId("fps"));
    // Early goes with its parent although no frame has ended since Destroy, which leaves Off as
    // the only camera at 9.
    EXPECT_EQ(active(), "Off");
    // Fps and its child are already going, so hiding these four leaves no shown camera, and
    // active() must return null.
    for (const char* id : {"menu", "third", "off", "tie"}) byId(id).SetActive(false);
    EXPECT_EQ(active(), "none");
}

TEST_F(RenderDataTest, CameraProjectsTheEnginesFrameOntoTheScreen) {
    load(R"({"objects": [{"id": "cam", "name": "Cam", "transform": {"position": [1, 2, 3]},
                          "components": [{"type": "Camera", "fieldOfView": 60}]}]})");
    Camera& cam = *byId("cam").GetComponent<Camera>();
    struct Case {
        Vector3 world;
        float sx, sy;  // expected sign of x and y on screen (0: centre)
        bool front;
    };
    // The camera looks along +z: +x is right, +y up.
    for (const Case& c :
         {Case{{1, 2, 8}, 0, 0, true}, Case{{3, 2, 8}, 1, 0, true}, Case{{-1, 2, 8}, -1, 0, true},
          Case{{1, 4, 8}, 0, 1, true}, Case{{1, 0, 8}, 0, -1, true}, Case{{1, 2, -5}, 0, 0, false}}) {
        // The camera stands at (1, 2, 3), so a point at z = 8 is 5 units ahead. For (3, 2, 8) the
        // offset of 2 gives x = 2 / (5 · tan 30° · 16/9), about 0.39, well past the 0.05 asked for
        // below.
        bool front = false;
        const Vector3 v = cam.worldToViewport(c.world, 16.0f / 9, &front);
        EXPECT_EQ(front, c.front);
        // For a point behind the camera only the front flag is checked; its projected coordinates
        // are not.
        if (!c.front) continue;
        // Multiplying by the expected sign lets one comparison serve both sides of the screen.
        EXPECT_TRUE(c.sx == 0 ? std::abs(v.x) < 1e-4f : v.x * c.sx > 0.05f) << v.x;
        EXPECT_TRUE(c.sy == 0 ? std::abs(v.y) < 1e-4f : v.y * c.sy > 0.05f) << v.y;
        EXPECT_GT(v.z, -1);
        EXPECT_LT(v.z, 1);
    }
    // A positive yaw turns the view toward +x.
    byId("cam").transform().setEulerAngles({0, 90, 0});
    // After a yaw of 90 degrees the point 5 units along +x lies straight ahead, so it must land in
    // the centre. Vector2 drops the depth before the length is taken.
    EXPECT_LT(glm::length(Vector2(cam.worldToViewport({6, 2, 3}, 1.5f))), 1e-4f);
    // Half the vertical field of view up reaches the top edge.
    byId("cam").transform().setEulerAngles({0, 0, 0});
    // Half of the 60 degree field is 30 degrees; at distance 5 that is tan 30° · 5, about 2.89
    // units up, which must project to y = 1.
    const float up = std::tan(glm::radians(30.0f)) * 5;
    EXPECT_NEAR(cam.worldToViewport({1, 2 + up, 8}, 1.0f).y, 1.0f, 1e-4f);
}

TEST_F(RenderDataTest, TheFirstShownLightIsTheSun) {
    load(R"({"objects": [
      {"id": "a", "name": "A", "active": false, "components": [{"type": "Light", "intensity": 2}]},
      {"id": "b", "name": "B", "components": [{"type": "Light", "intensity": 0.5, "shadows": false,
                                               "ambientColor": [0.1, 0.2, 0.3]}]}]})");
    ASSERT_NE(Light::active(), nullptr);
    // A comes first but its object is inactive, so B's light is the one found. Intensity serves
    // here to tell the lights apart.
    EXPECT_FLOAT_EQ(Light::active()->intensity, 0.5f);
    EXPECT_FALSE(Light::active()->shadows);
    byId("a").SetActive(true);
    EXPECT_FLOAT_EQ(Light::active()->intensity, 2);
    // A light made later but placed before the others in hierarchy order is the sun; one whose
    // parent is going is not.
    GameObject& early = Instantiate(byId("b"));
    early.GetComponent<Light>()->intensity = 3;
    early.transform().SetParent(&byId("a").transform());
    // Only the light component goes off, while the object stays active and its child stays shown.
    // With it left on, a would come before its own child and still be the sun.
    byId("a").GetComponent<Light>()->setEnabled(false);
    EXPECT_FLOAT_EQ(Light::active()->intensity, 3);
    Destroy(byId("a"));
    EXPECT_FLOAT_EQ(Light::active()->intensity, 0.5f);
    byId("b").SetActive(false);
    EXPECT_EQ(Light::active(), nullptr);
}

}  // namespace
}  // namespace mewo::platform
