// The platform as a whole: every service there from the engine's start, in its one order, and
// the one call that puts all platform state back for the next test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <typeindex>
#include <vector>

#include "platform/ads_sdk/ad_network.h"
#include "platform/anim/animator.h"
#include "platform/anim/particles.h"
#include "platform/anim/random.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/device/device.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/store/store.h"
#include "platform/ui/input.h"

namespace mewo::platform {
namespace {

TEST(Platform, EveryServiceIsCreatedAtEngineStartInTheOneOrder) {
    Engine::reset();
    std::vector<std::type_index> order;
    for (const auto& s : Engine::get().services()) order.emplace_back(typeid(*s));
    const std::vector<std::type_index> expected = {
        typeid(InputActions),    typeid(PhysicsWorld), typeid(Navigation), typeid(AnimationSystem),
        typeid(ParticleSystems), typeid(Mixer),        typeid(AdNetwork),  typeid(AppLifecycle)};
    EXPECT_EQ(order, expected);
    Engine::reset();
    EXPECT_EQ(Engine::get().services().size(), expected.size()) << "a fresh engine has them all at once";
}

// The physics service is there from the start, but its Bullet world (and its pools) only once a
// collider needs it: frames of a scene without colliders build none.
TEST(Platform, TheBulletWorldIsBuiltByTheFirstColliderNotByTheEngineStart) {
    ResetPlatform();
    auto& physics = Engine::get().service<PhysicsWorld>();
    for (int i = 0; i < 3; ++i) Engine::get().frameFixed(1.0 / 60);
    EXPECT_EQ(physics.existingImpl(), nullptr);
    CreateGameObject("crate").AddComponent<BoxCollider>();
    EXPECT_NE(physics.existingImpl(), nullptr);
    EXPECT_EQ(physics.colliderCount(), 1u);
    ResetPlatform();
}

TEST(Platform, ResetPlatformPutsEveryModulesStateBack) {
    const float firstDraw = [] {
        ResetPlatform();
        return Random::value();
    }();
    std::string pattern = (std::filesystem::temp_directory_path() / "mewo-reset-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;

    Log::setEcho(false);
    Store::open(dir);
    Store::SetInt("kept", 7);
    Device::setReachabilityOverride(Reachability::NotReachable);
    Layers::load(std::filesystem::path(MEWO_SOURCE_DIR) / "assets" / "layers.json");
    ASSERT_EQ(Layers::NameToLayer("Player"), 8);
    Random::value();
    Engine::get().setTimeScale(0.5f);
    CreateGameObject("left over");
    Log::info("a line of the last test");

    ResetPlatform();
    EXPECT_FALSE(Store::HasKey("kept")) << "the store is closed and empty";
    EXPECT_EQ(Device::reachabilityOverride(), std::nullopt);
    EXPECT_EQ(Layers::NameToLayer("Player"), -1) << "layer names are forgotten";
    EXPECT_EQ(Random::value(), firstDraw) << "the random stream starts over";
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(FindByName("left over"), nullptr);
    EXPECT_TRUE(Log::lines().empty());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace mewo::platform
