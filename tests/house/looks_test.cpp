// The family as the shipped house builds them: heads above their bodies with a face to the front,
// Varo in her bun and glasses, the cook and the tinkerer told apart by their hats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/reflect.h"
#include "support/play.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
const std::filesystem::path kAssets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";

struct house_looks : ::testing::Test, Play {
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Layers::reset();
        Engine::reset();
        Engine::get().setAssetsDir(kAssets);
        Layers::load(kAssets / "layers.json");
        Assets::loadAll(kAssets);
        Engine::get().loadTemplateDirectory(kAssets / "templates");
        Engine::get().loadSceneNow(2);
    }
    void TearDown() override { Engine::reset(); }
    // The first object named `name` under `root`, depth first.
    static GameObject* part(GameObject& root, const std::string& name) {
        for (Transform* c : root.transform().children()) {
            if (c->gameObject().name == name) return &c->gameObject();
            if (GameObject* g = part(c->gameObject(), name)) return g;
        }
        return nullptr;
    }
};

TEST_F(house_looks, EveryHeadSitsOnItsBodyWithAFaceToTheFront) {
    struct Person {
        const char* id;
        const char* torso;
        std::vector<const char*> marks;  // what tells this one apart
    };
    for (const Person& p : {Person{"varo", "Cardigan", {"Bun", "Glasses", "Lens", "Skirt"}},
                            Person{"person_cook", "Body", {"ChefHat", "Apron"}},
                            Person{"person_tinkerer", "Body", {"Cap", "ToolBelt", "Wrench"}}}) {
        SCOPED_TRACE(p.id);
        GameObject& who = obj(p.id);
        GameObject* head = part(who, "Head");
        GameObject* torso = part(who, p.torso);
        ASSERT_TRUE(head && torso);
        // A sphere of radius 0.5 and a capsule of half-height 1, in their own units.
        const float headBottom = head->transform().position().y - 0.5f * head->transform().lossyScale().y;
        const float torsoTop = torso->transform().position().y + torso->transform().lossyScale().y;
        EXPECT_GT(headBottom, torsoTop - 0.05f) << "the head sinks into the body";
        int eyes = 0;
        for (Transform* c : head->transform().children()) {
            if (c->gameObject().name != "Eye" && c->gameObject().name != "Mouth") continue;
            eyes += c->gameObject().name == "Eye";
            const Vector3 toPart = c->position() - head->transform().position();
            EXPECT_GT(glm::dot(toPart, who.transform().forward()), 0.08f)
                << c->gameObject().name << " faces front";
        }
        EXPECT_EQ(eyes, 2);
        for (const char* mark : p.marks) EXPECT_TRUE(part(who, mark)) << mark;
    }
}

}  // namespace
}  // namespace mewo::testing
