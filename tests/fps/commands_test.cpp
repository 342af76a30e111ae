// The script commands that drive the player: `key` holds input actions, `teleport` and `look-at`
// go through the player's controller so its own view agrees with what the script did.
#include "app/app.h"
#include "app/script.h"
#include "fps_fixture.h"

namespace mewo::testing {
namespace {

class fps_commands : public FpsTest {
  protected:
    // Runs script text against the loaded scene; the exit status the player gives.
    int run(const std::string& text) {
        std::string error;
        auto script = app::Script::parse(text, "fps.script", &error);
        EXPECT_TRUE(script) << error;
        if (!script) return 2;
        app::ScriptPlayer player(game, std::move(*script));
        return player.run(-1);
    }
    static std::optional<std::string> parseError(const std::string& line) {
        std::string error;
        if (app::Script::parse(line + "\n", "fps.script", &error)) return std::nullopt;
        return error;
    }
    app::App game{app::Options{}};
};

TEST_F(fps_commands, KeyHoldsAnActionForItsSeconds) {
    load(cat(0, 0, 0));
    EXPECT_EQ(run("frames 1\nkey move_forward 0.5\nwait 1\nkey look_right 1\nwait 1\n"), 0) << errorLines();
    EXPECT_NEAR(feet().z, 1.5, 0.06) << "walked for half a second of the one waited";
    EXPECT_NEAR(controller().yaw(), 90, 2);
    EXPECT_EQ(run("key jump 0.1\nframes 6\n"), 0);
    EXPECT_GT(feet().y, 0.1);
}

TEST_F(fps_commands, KeyWithABadActionOrNumberDoesNotParse) {
    for (const char* line : {"key", "key fly 1", "key jump", "key jump x", "key jump -1", "key jump 1 2",
                             "key jump nan", "key Jump 1"}) {
        SCOPED_TRACE(line);
        const auto error = parseError(line);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("usage: key ACTION SECONDS"), std::string::npos) << *error;
        EXPECT_NE(error->find("move_forward"), std::string::npos) << "the usage lists the actions";
    }
    for (const char* line : {"key move_back 0", "key look_down 2.5", "key crouch 1"})
        EXPECT_FALSE(parseError(line)) << line;
}

TEST_F(fps_commands, LookAtAndTeleportTurnTheControllersView) {
    load(cat(0, 0, 0));
    EXPECT_EQ(run("frames 1\nlook-at #box\nframes 3\n"), 0) << errorLines();
    // The box's centre (4, 0.25, 2) from the head at (0, 0.35, 0).
    const Vector3 toBox = glm::normalize(Vector3(4, 0.25f, 2) - head().position());
    EXPECT_NEAR(glm::dot(head().forward(), toBox), 1, 1e-4) << "still facing it frames later";
    EXPECT_NEAR(controller().yaw(), glm::degrees(std::atan2(4.0f, 2.0f)), 1e-2);

    EXPECT_EQ(run("teleport -2 0 -1\nframes 2\n"), 0) << errorLines();
    EXPECT_NEAR(feet().x, -2, 1e-4);
    EXPECT_NEAR(feet().z, -1, 1e-4);
    EXPECT_NEAR(feet().y, 0.01, 0.02) << "on the floor";

    // 1.5 from the wall's centre on the side the cat is, facing it.
    EXPECT_EQ(run("teleport #wall\nframes 2\n"), 0) << errorLines();
    const Vector3 wall(0, 1, 5);
    EXPECT_NEAR(glm::length(Vector3(feet().x, 0, feet().z) - Vector3(wall.x, 0, wall.z)), 1.5, 1e-3);
    EXPECT_NEAR(glm::dot(head().forward(), glm::normalize(wall - head().position())), 1, 1e-4);
    EXPECT_TRUE(controller().isGrounded());
    EXPECT_EQ(errors(), 0) << errorLines();
}

}  // namespace
}  // namespace mewo::testing
