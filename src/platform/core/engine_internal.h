#pragma once
// The engine itself, for the platform's modules, the app and tests: the object world, the frame
// loop in its fixed order, time, routines, scheduled calls, destroys, scene switches, and the
// services other platform modules plug into it. Game components use engine.h only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine.h"
#include "service.h"

namespace mewo::platform {

// Counts the changes to which components are active and enabled (objects shown or hidden,
// behaviours switched on or off, anything marked for destruction): a walk over components that
// finds the count as it was when it last looked knows none of them changed that way since.
std::uint64_t activityChanges();

namespace detail {
// Bumps activityChanges(): after every write that can turn a component's isActiveAndEnabled().
void noteActivityChange();

struct RoutineState {
    RoutineHandle id = 0;
    Behaviour* owner = nullptr;
    std::shared_ptr<Anchor> ownerAnchor;
    Routine::Handle top;
    std::coroutine_handle<> resume;
    int waitKind = Wait::Frame;
    std::int64_t dueUs = 0;
    std::int64_t waitFrame = 0;
    bool running = false;
    bool stopped = false;
};
}  // namespace detail

// The app's place on the device: in front, or sent to the background by full-screen content or
// the user. While in the background no frames run; real time goes on.
class AppLifecycle : public Service {
  public:
    bool inBackground() const { return background_; }
    // Takes effect when the current frame ends (or at once between frames): OnApplicationPause(true).
    void sendToBackground();
    // Back in front: OnApplicationPause(false) in step 1 of the next frame, after what is queued.
    void bringToForeground();
    void frameEnd(double) override;

  private:
    bool background_ = false;
    bool pendingBackground_ = false;
};

class SceneLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Engine {
  public:
    static Engine& get();
    // Tears everything down and starts a fresh engine (tests; the app does it once).
    static void reset();

    Engine();
    ~Engine();

    // ---- frames ------------------------------------------------------------------------
    // Runs one frame (steps 1-11) after `unscaledDeltaUs` of real time.
    void frame(std::int64_t unscaledDeltaUs);
    // One step of the fixed clock (headless): a frame of `dt` seconds, or, while the app is in the
    // background, only that much real time; rounded so that n steps last exactly n * dt.
    void frameFixed(double dt);
    // Real time passing with no frame (the app is in the background).
    void advanceRealtime(std::int64_t us) { realUs_ += us; }
    // The app loop while in the background: real time passes, services may act on it.
    void idle(std::int64_t us);
    bool inFrame() const { return inFrame_; }
    // Queued from any thread, run in step 1 of the next frame.
    void post(std::function<void()> fn);
    // Delivers OnApplicationPause(paused) to every active behaviour that listens.
    void applicationPause(bool paused);

    // ---- time --------------------------------------------------------------------------
    std::int64_t gameUs() const { return gameUs_; }
    // Game time of the last fixed step (drawing places bodies between their steps by it).
    std::int64_t fixedUs() const { return fixedUs_; }
    std::int64_t realUs() const { return realUs_; }
    std::int64_t frameCount() const { return frameCount_; }
    double deltaTime() const;
    double unscaledDeltaTime() const { return static_cast<double>(unscaledDeltaUs_) * 1e-6; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    static constexpr std::int64_t kFixedStepUs = 20000;

    // ---- objects -----------------------------------------------------------------------
    GameObject& createObject(const std::string& name, Transform* parent = nullptr);
    // Objects built by the loader or a copy: not alive until bringToLife.
    GameObject& createDormant(const std::string& name, Owner owner);
    void bringToLife(const std::vector<GameObject*>& roots);
    void setParent(GameObject& child, Transform* parent, bool keepWorld);
    void refreshActive(GameObject& obj);
    void componentAdded(Component& c);
    void setBehaviourEnabled(Behaviour& b, bool on);

    void destroy(GameObject& obj, double delaySeconds = 0);
    void destroy(Component& c);
    GameObject& instantiate(const GameObject& source, Transform* parent);
    GameObject& instantiate(const GameObject& source, const Vector3& position, const Quaternion& rotation,
                            Transform* parent);
    void dontDestroyOnLoad(GameObject& obj);

    const std::vector<GameObject*>& sceneRoots() const { return sceneRoots_; }
    const std::vector<GameObject*>& persistentRoots() const { return persistentRoots_; }
    // Visits every object, active scene then persistent set, depth-first; stop by returning true.
    bool visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const;
    std::size_t objectCount() const { return objects_.size(); }

    // ---- templates ---------------------------------------------------------------------
    // Reads the template files of a directory given to loadTemplateDirectoryLater first.
    GameObject* findTemplate(const std::string& name);
    void addTemplate(const std::string& name, GameObject& root, bool sceneOwned);
    // Reads every template file (*.json, by name) of `dir`; a template a scene defined under the
    // same name stays in place. Throws SceneLoadError on a bad file.
    void loadTemplateDirectory(const std::filesystem::path& dir);
    // The same, but at the first template looked up or at loadPendingTemplates(), whichever
    // comes first: the start-up reads only what its first scene needs.
    void loadTemplateDirectoryLater(const std::filesystem::path& dir) { pendingTemplateDir_ = dir; }
    void loadPendingTemplates();

    // ---- scenes ------------------------------------------------------------------------
    void setAssetsDir(const std::filesystem::path& dir) { assetsDir_ = dir; }
    const std::filesystem::path& assetsDir() const { return assetsDir_; }
    std::filesystem::path scenePath(int buildIndex) const;
    void loadScene(int buildIndex);
    std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    // Switches right away (start-up and tests); throws SceneLoadError when the file is bad.
    void loadSceneNow(int buildIndex);
    // Builds a scene from JSON text (fixtures); throws SceneLoadError.
    void loadSceneFromText(const std::string& text, const std::string& fileLabel, int buildIndex = -1);
    int activeSceneIndex() const { return activeScene_; }
    // An object by the "id" its scene file gave it (scripts and tests).
    GameObject* findById(const std::string& id) const;
    bool sceneSwitchPending() const { return pendingScene_ >= 0; }

    // ---- routines and scheduled calls --------------------------------------------------
    RoutineHandle startRoutine(Behaviour& owner, Routine r);
    void stopRoutine(RoutineHandle h);
    void stopRoutines(const Behaviour& owner);
    void invoke(Component& c, const std::string& method, double delay, double rate);
    void cancelInvoke(const Component& c, const std::string* method);
    bool isInvoking(const Component& c, const std::string& method) const;
    std::size_t pendingInvokes() const;

    // ---- services ----------------------------------------------------------------------
    // A service the engine created at start (every module that registers one is linked).
    template <class S>
    S& service() {
        if (S* s = findService<S>()) return *s;
        missingService(typeid(S));
    }
    // Every service, in the order they were created and are called.
    const std::vector<std::unique_ptr<Service>>& services() const { return services_; }
    template <class S>
    S* findService() const {
        auto it = serviceIndex_.find(typeid(S));
        return it == serviceIndex_.end() ? nullptr : static_cast<S*>(it->second);
    }
    // A module makes its service known at load time (MEWO_SERVICE); the engine creates them all,
    // in ServiceOrder, when it starts.
    static void registerService(ServiceOrder order, const std::type_info& type,
                                std::unique_ptr<Service> (*create)());

    bool inFixedStep() const { return inFixedStep_; }
    detail::RoutineState* runningRoutine() const { return runningRoutine_; }

  private:
    friend class SceneBuilder;
    struct Entry {
        Component* c;
        std::shared_ptr<detail::Anchor> anchor;
    };
    struct InvokeSlot {
        Component* c = nullptr;
        std::shared_ptr<detail::Anchor> anchor;
        const MethodInfo* method = nullptr;
        std::int64_t rateUs = -1;
        std::uint64_t addedInStep = 0;
        bool cancelled = false;
        bool used = false;
    };
    struct InvokeKey {
        std::int64_t dueUs;
        std::uint64_t seq;
        std::size_t slot;
        bool operator>(const InvokeKey& o) const { return dueUs != o.dueUs ? dueUs > o.dueUs : seq > o.seq; }
    };
    struct DelayedDestroy {
        GameObject* obj;
        std::shared_ptr<detail::Anchor> anchor;
        std::int64_t dueUs;
    };

    void startServices();
    [[noreturn]] static void missingService(const std::type_info& type);
    void runStarts();
    void runFixedSteps();
    void runUpdates();
    void runInvokes();
    void runRoutines();
    void resumeRoutine(detail::RoutineState& r);
    void finishDestroys();
    void switchScenePending();
    void switchTo(int buildIndex, const Json& data, const std::string& label);
    void teardown(std::vector<GameObject*> roots);
    void collectSubtree(GameObject& obj, std::vector<GameObject*>& out) const;
    void markDestroy(GameObject& obj);
    void callAwake(Component& c);
    void callEnable(Component& c);
    void callDisable(Component& c);
    void activatePasses(const std::vector<GameObject*>& objs);
    void deactivate(GameObject& obj);
    void removeRoot(GameObject& obj);
    void addRoot(GameObject& obj, std::size_t index = SIZE_MAX);
    std::vector<GameObject*>& rootsOf(Owner o);
    void setOwner(GameObject& obj, Owner o);
    GameObject& cloneTree(const GameObject& src, Remap& remap,
                          std::vector<std::pair<const Component*, Component*>>& pairs);
    // A copy of `source` with its fields remapped, placed under `parent` (or as a root), not yet alive.
    GameObject& copyUnder(const GameObject& source, Transform* parent);
    void compactLists();
    GameObject* liveTemplate(const std::string& name) const;

    std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> sceneRoots_, persistentRoots_, templateRoots_;
    std::unordered_map<std::string, GameObject*> templates_;
    std::vector<std::string> sceneTemplateNames_;
    std::optional<std::filesystem::path> pendingTemplateDir_;
    std::unordered_map<std::string, Ref<GameObject>> ids_;

    std::vector<Entry> updateList_, fixedList_, pauseList_;
    std::vector<Entry> startQueue_;
    std::vector<std::unique_ptr<detail::RoutineState>> routines_;
    RoutineHandle nextRoutine_ = 1;
    detail::RoutineState* runningRoutine_ = nullptr;

    std::vector<InvokeSlot> invokeSlots_;
    std::vector<std::size_t> freeInvokeSlots_;
    std::priority_queue<InvokeKey, std::vector<InvokeKey>, std::greater<>> invokeHeap_;
    std::uint64_t invokeSeq_ = 0;
    std::uint64_t invokeStepSerial_ = 0;  // non-zero while step 5 runs
    std::uint64_t stepCounter_ = 0;

    std::vector<GameObject*> pendingDestroy_;
    std::vector<DelayedDestroy> delayedDestroy_;
    std::vector<Entry> loneDestroys_;
    bool needsCompaction_ = false;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;

    std::int64_t gameUs_ = 0, realUs_ = 0, unscaledDeltaUs_ = 0, scaledDeltaUs_ = 0, fixedUs_ = 0;
    double scaleCarry_ = 0;
    std::int64_t frameCount_ = 0;
    std::int64_t fixedFrames_ = 0;
    double fixedFrameDt_ = 0;
    float timeScale_ = 1;
    bool inFixedStep_ = false;
    bool inFrame_ = false;

    std::filesystem::path assetsDir_ = "assets";
    int activeScene_ = -1;
    int pendingScene_ = -1;
    std::int64_t pendingSceneFrame_ = 0;
    std::shared_ptr<AsyncOperation> pendingAsync_;
    std::shared_ptr<std::optional<Json>> asyncData_;
    std::shared_ptr<std::string> asyncError_;
    std::shared_ptr<std::atomic<bool>> asyncReady_;

    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, Service*> serviceIndex_;
};

// Tests: one call puts every piece of platform state back as the program starts: a fresh engine
// (and with it every service), then each module's own global state (device, store closed, layers,
// the random stream), then an empty log.
void ResetPlatform();
// A module's part of ResetPlatform, registered at load time (MEWO_RESET_HOOK).
void registerResetHook(void (*reset)());

}  // namespace mewo::platform

// Makes a module's service known to the engine, which creates it at start in ServiceOrder.
#define MEWO_SERVICE(T, ORDER)                                                                      \
    namespace {                                                                                     \
    [[maybe_unused]] const bool mewo_service_##T =                                                  \
        (::mewo::platform::Engine::registerService(                                                 \
             ORDER, typeid(T),                                                                      \
             []() -> std::unique_ptr<::mewo::platform::Service> { return std::make_unique<T>(); }), \
         true);                                                                                     \
    }

// Adds a module's global state to what ResetPlatform puts back.
#define MEWO_RESET_HOOK(NAME, FN)                                                                    \
    namespace {                                                                                      \
    [[maybe_unused]] const bool mewo_reset_##NAME = (::mewo::platform::registerResetHook(FN), true); \
    }
