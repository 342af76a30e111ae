// The house of scene 2 as it is played: loading each scene, and the headless frame of the full house
// with Varo chasing the cat, the two people walking and every pick-up awake, bare and with
// thousands of pee puddles on the floors.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "antagonists/AICharacter.h"
#include "bench_support.h"
#include "flow/vocabulary.h"
#include "platform/core/engine_internal.h"
#include "platform/fps/controller.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "quests/Mewo_QuestUiManager.h"

namespace {
using namespace mewo::platform;
using mewo::AICharacter;
using mewo::bench::FrameTimes;
using mewo::bench::startEngine;

constexpr double kDt = 1.0 / 60;

void BM_LoadScene(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        startEngine();
        state.ResumeTiming();
        Engine::get().loadSceneNow(index);
    }
    state.counters["objects"] = static_cast<double>(Engine::get().objectCount());
    Engine::reset();
}
BENCHMARK(BM_LoadScene)->ArgName("scene")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Scene 2 as a player keeps it busy: Varo on the cat's heels (the cat stays inside her chase range
// but out of her reach, moved ahead of her whenever she closes in or makes no headway), every
// dynamic body awake, and the quest-complete panel closed as soon as it comes up, as a player
// would, so game time runs at its normal rate throughout.
class HouseChase {
  public:
    // `stirEvery`: frames between two nudges of each body (0: one nudge at the start only).
    explicit HouseChase(int stirEvery = 0) : stirEvery_(stirEvery) {}

    // False, with the reason, when the scene lacks what the chase needs.
    bool setUp(std::string& why) {
        // Through scene 0 first, as the game goes, so the objects it keeps for the whole run (music,
        // the ad manager, the connection watch) are there too.
        Engine::get().loadSceneNow(0);
        for (int i = 0; i < 2; ++i) Engine::get().frameFixed(kDt);
        Engine::get().loadSceneNow(2);
        varo_ = FindObjectOfType<AICharacter>();
        if (!varo_) return why = "scene 2 has no AICharacter (Varo)", false;
        cat_ = FindWithTag(mewo::tags::Player);
        if (!cat_) {
            // The house without its cat: a bare stand-in for Varo to follow.
            cat_ = &CreateGameObject("CatStandIn");
            cat_->tag = mewo::tags::Player;
            realCat_ = false;
        }
        varo_->player = &cat_->transform();
        controller_ = cat_->GetComponent<FirstPersonController>();
        for (const char* prefix : {"patrol_", "loop_kitchen_", "loop_garage_"})
            for (int i = 1; i <= 10; ++i)
                if (GameObject* p = Engine::get().findById(prefix + std::to_string(i)))
                    spots_.push_back(p->transform().position());
        if (spots_.empty()) return why = "scene 2 has no patrol or loop points", false;
        walkers_.push_back(&varo_->transform());
        for (const char* id : {"person_cook", "person_tinkerer"})
            if (GameObject* p = Engine::get().findById(id)) walkers_.push_back(&p->transform());

        for (int i = 0; i < 60; ++i) Engine::get().frameFixed(kDt);  // everyone under way
        for (Rigidbody* rb : FindObjectsOfType<Rigidbody>())
            if (!rb->isKinematic) bodies_.push_back(rb);
        // A nudge for every body so nothing starts the run at rest.
        for (std::size_t i = 0; i < bodies_.size(); ++i) nudge(i);
        moveCatAhead();
        varo_->TriggerAnger();
        return true;
    }

    // Untimed, before each frame.
    void beforeFrame() {
        ++frame_;
        closeQuestPanel();
        const float d = distance(varo_->transform().position(), cat_->transform().position());
        if (d < best_ - 0.25f) best_ = d, bestFrame_ = frame_;
        if (d < 3.5f || frame_ - bestFrame_ > 120) moveCatAhead();
        if (!varo_->isFollowing) varo_->TriggerAnger();
        if (stirEvery_ > 0 && !bodies_.empty()) {
            // Each body in turn, so that every one gets a nudge every stirEvery_ frames.
            const long n = static_cast<long>(bodies_.size());
            for (long i = 0; i < n; ++i)
                if ((frame_ + i * stirEvery_ / n) % stirEvery_ == 0) nudge(static_cast<std::size_t>(i));
        }
        for (Rigidbody* rb : bodies_) rb->WakeUp();
        lastPositions_.clear();
        for (Transform* t : walkers_) lastPositions_.push_back(t->position());
    }

    // Untimed, after each frame: what it had in it. False (with the reason) when the frame was
    // not one of the house at full speed.
    bool afterFrame(std::string& why) {
        if (Engine::get().activeSceneIndex() != 2)
            return why = "the game left the house during the run", false;
        if (Time::timeScale() != 1 && !closeQuestPanel())
            return why = "game time is scaled to " + std::to_string(Time::timeScale()) + " by something else",
                   false;
        ++frames_;
        if (varo_->isFollowing) ++chasing_;
        walked_.resize(walkers_.size());
        for (std::size_t i = 0; i < walkers_.size() && i < lastPositions_.size(); ++i)
            walked_[i] += distance(walkers_[i]->position(), lastPositions_[i]);
        for (Rigidbody* rb : bodies_)
            if (!rb->IsSleeping()) ++awake_;
        return true;
    }

    // The tallies count from here on (the timed frames).
    void resetTally() {
        frames_ = chasing_ = awake_ = catMoves_ = panelsClosed_ = 0;
        logFrom_ = Log::lines().size();
        walked_.assign(walkers_.size(), 0);
    }

    void report(benchmark::State& state) const {
        const double n = frames_ ? static_cast<double>(frames_) : 1;
        state.counters["cat"] = realCat_ ? 1 : 0;
        state.counters["chasing"] = static_cast<double>(chasing_) / n;
        state.counters["cat_moves"] = static_cast<double>(catMoves_);
        // Metres walked in the timed frames: Varo, then each person, so a run in which someone
        // stood still shows.
        static const char* const names[] = {"varo_m", "cook_m", "tinkerer_m"};
        for (std::size_t i = 0; i < walked_.size() && i < 3; ++i) state.counters[names[i]] = walked_[i];
        state.counters["bodies"] = static_cast<double>(bodies_.size());
        state.counters["awake"] = static_cast<double>(awake_) / n;
        state.counters["panels_closed"] = static_cast<double>(panelsClosed_);
        // Warnings and errors the game wrote while timed: a clean run has none.
        long bad = 0;
        const auto& lines = Log::lines();
        for (std::size_t i = logFrom_; i < lines.size(); ++i)
            if (lines[i].level != LogLevel::Info) ++bad;
        state.counters["log_problems"] = static_cast<double>(bad);
    }

  private:
    void nudge(std::size_t i) {
        const float a = static_cast<float>(i) * 2.4f + static_cast<float>(frame_) * 0.01f;
        bodies_[i]->AddForce(Vector3(0.6f * std::cos(a), 1.5f, 0.6f * std::sin(a)),
                             ForceMode::VelocityChange);
    }

    // A flung body that hits Varo or a person counts for a quest; the quest-complete panel then
    // slows the world down until the player closes it.
    bool closeQuestPanel() {
        if (Time::timeScale() == 1) return true;
        auto* panels = mewo::Mewo_QuestUiManager::instance.get();
        if (!panels || !panels->questCompletepanel || !panels->questCompletepanel->activeInHierarchy())
            return false;
        guarded(*panels, "CloseQuestComplete", [&] { panels->CloseQuestComplete(); });
        ++panelsClosed_;
        return Time::timeScale() == 1;
    }

    // Onto the next point between 5.5 and 9 m from Varo: well inside her chase range of 10, out of
    // her attack range of 2.
    void moveCatAhead() {
        const Vector3 varo = varo_->transform().position();
        for (std::size_t k = 0; k < spots_.size(); ++k) {
            next_ = (next_ + 1) % spots_.size();
            const float d = distance(varo, spots_[next_]);
            if (d >= 5.5f && d <= 9.0f) break;
        }
        if (controller_)
            controller_->teleport(spots_[next_]);
        else
            cat_->transform().setPosition(spots_[next_]);
        best_ = distance(varo, spots_[next_]);
        bestFrame_ = frame_;
        ++catMoves_;
    }

    int stirEvery_;
    AICharacter* varo_ = nullptr;
    GameObject* cat_ = nullptr;
    FirstPersonController* controller_ = nullptr;
    bool realCat_ = true;
    std::vector<Vector3> spots_;
    std::size_t next_ = 0;
    std::vector<Rigidbody*> bodies_;
    std::vector<Transform*> walkers_;  // Varo, the cook, the tinkerer
    std::vector<Vector3> lastPositions_;
    std::vector<double> walked_;
    long frame_ = 0, bestFrame_ = 0;
    float best_ = 0;
    std::size_t logFrom_ = 0;
    long frames_ = 0, chasing_ = 0, awake_ = 0, catMoves_ = 0, panelsClosed_ = 0;
};

// `count` puddles from the puddle template, spread evenly over the floors of the rooms.
void placePuddles(int count) {
    if (count <= 0) return;
    GameObject* puddle = Engine::get().findTemplate("puddle");
    if (!puddle) throw std::runtime_error("there is no puddle template");
    struct Area {
        Vector3 min, max;
    };
    std::vector<Area> floors;
    float total = 0;
    for (const char* id : {"floor_hall", "floor_living", "floor_bedroom", "floor_kitchen", "floor_bathroom",
                           "floor_garage", "floor_garden"}) {
        GameObject* f = Engine::get().findById(id);
        Collider* c = f ? f->GetComponent<Collider>() : nullptr;
        Area a;
        if (!c || !c->worldBounds(a.min, a.max))
            throw std::runtime_error(std::string("scene 2 has no floor ") + id);
        floors.push_back(a);
        total += (a.max.x - a.min.x) * (a.max.z - a.min.z);
    }
    int placed = 0;
    for (std::size_t i = 0; i < floors.size(); ++i) {
        const Area& a = floors[i];
        const float w = a.max.x - a.min.x, d = a.max.z - a.min.z;
        const int n =
            i + 1 == floors.size() ? count - placed : static_cast<int>(std::lround(count * (w * d) / total));
        // A grid of n cells over the floor, a puddle in the middle of each.
        const int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(n * w / d))));
        const int rows = std::max(1, (n + cols - 1) / cols);
        for (int k = 0; k < n; ++k) {
            const float x = a.min.x + w * (static_cast<float>(k % cols) + 0.5f) / static_cast<float>(cols);
            const float z = a.min.z + d * (static_cast<float>(k / cols) + 0.5f) / static_cast<float>(rows);
            Instantiate(*puddle, Vector3(x, a.max.y + 0.002f, z), glm::identity<Quaternion>());
        }
        placed += n;
    }
}

// Where everything ended up: the positions and rotations of every collider, hashed to six digits
// (all of them shown). A change meant to leave the simulation as it was keeps this figure.
double stateHash() {
    std::uint32_t h = 2166136261u;
    auto mix = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        h = (h ^ bits) * 16777619u;
    };
    for (Collider* c : FindObjectsOfType<Collider>()) {
        const Vector3 p = c->transform().position();
        const Quaternion q = c->transform().rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) mix(f);
    }
    return static_cast<double>(h % 1000000);
}

// The frames timed: one minute of play at 60 frames a second, the same minute for every variant.
constexpr int kTimedFrames = 3600;
// Frames after the opening nudge before timing starts: the flung bodies come to rest.
constexpr int kSettleFrames = 300;

void runHouseFrames(benchmark::State& state, int puddles, int stirEvery) {
    startEngine();
    HouseChase chase(stirEvery);
    std::string why;
    if (!chase.setUp(why)) {
        state.SkipWithError(why.c_str());
        Engine::reset();
        return;
    }
    try {
        placePuddles(puddles);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        Engine::reset();
        return;
    }
    for (int i = 0; i < kSettleFrames; ++i) {
        chase.beforeFrame();
        Engine::get().frameFixed(kDt);
        if (!chase.afterFrame(why)) {
            state.SkipWithError(why.c_str());
            Engine::reset();
            return;
        }
    }
    chase.resetTally();
    FrameTimes times;
    times.reserve(kTimedFrames);
    for (auto _ : state) {
        chase.beforeFrame();
        times.time(state, [] { Engine::get().frameFixed(kDt); });
        if (!chase.afterFrame(why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    times.report(state);
    chase.report(state);
    state.counters["state_hash"] = stateHash();
    state.counters["puddles"] = puddles;
    Engine::reset();
}

// Every pick-up awake (woken before each frame) after the opening nudge has settled.
void BM_HouseFrame(benchmark::State& state) {
    runHouseFrames(state, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(BM_HouseFrame)
    ->ArgName("puddles")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kTimedFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same with every body kept moving: each is nudged again every two seconds (the house while
// the cat flings things about).
void BM_HouseFrameStirred(benchmark::State& state) {
    runHouseFrames(state, 0, 120);
}
BENCHMARK(BM_HouseFrameStirred)->Iterations(kTimedFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Ten more walkers on the house's own navigation mesh, each going round the patrol points from a
// different start, on top of the household.
void BM_HouseTenAgents(benchmark::State& state) {
    startEngine();
    Engine::get().loadSceneNow(2);
    std::vector<Vector3> points;
    for (int i = 1; i <= 10; ++i)
        if (GameObject* p = Engine::get().findById("patrol_" + std::to_string(i)))
            points.push_back(p->transform().position());
    std::vector<NavMeshAgent*> agents;
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < 10 && !points.empty(); ++i) {
        GameObject& o = CreateGameObject("walker");
        o.transform().setPosition(points[i % points.size()]);
        auto& a = o.AddComponent<NavMeshAgent>();
        agents.push_back(&a);
        next.push_back((i + 1) % points.size());
    }
    Engine::get().frameFixed(kDt);
    for (std::size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination(points[next[i]]);
    for (auto _ : state) {
        Engine::get().frameFixed(kDt);
        state.PauseTiming();
        for (std::size_t i = 0; i < agents.size(); ++i)
            if (!agents[i]->pathPending() && agents[i]->remainingDistance() < 0.3f) {
                next[i] = (next[i] + 1) % points.size();
                agents[i]->SetDestination(points[next[i]]);
            }
        state.ResumeTiming();
    }
    state.counters["agents"] = static_cast<double>(agents.size());
    Engine::reset();
}
BENCHMARK(BM_HouseTenAgents)->Unit(benchmark::kMicrosecond);

}  // namespace
