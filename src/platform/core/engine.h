#pragma once
// What a game component needs of the engine: objects, transforms and components, references,
// the registry of described fields and methods, time, routines and scheduled calls, destroy and
// instantiate, scene switches, lookups and the log. The engine's own workings are in
// engine_internal.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gameobject.h"
#include "log.h"
#include "reflect.h"
#include "routine.h"

namespace mewo::platform {

// ---- the façade game code uses ---------------------------------------------------------------
struct Time {
    static double deltaTime();
    static double unscaledDeltaTime();
    static double time();  // game seconds since start
    static double realtime();
    static float timeScale();
    static void setTimeScale(float s);
    static std::int64_t frameCount();
    static constexpr double fixedDeltaTime = 0.02;
};

struct AsyncOperation {
    float progress = 0;
    bool isDone = false;
    int buildIndex = -1;
};

struct Scenes {
    static void Load(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadAsync(int buildIndex);
    static int activeIndex();
};

void Destroy(GameObject& obj, double delay = 0);
void Destroy(Component& c);
GameObject& Instantiate(const GameObject& source, Transform* parent = nullptr);
GameObject& Instantiate(const GameObject& source, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
void DontDestroyOnLoad(GameObject& obj);
GameObject& CreateGameObject(const std::string& name);

// Writes the one error line of a failed call into game code: "<Type>.<op>: <message>".
void reportError(std::string_view type, std::string_view op, std::string_view message);
// Runs `fn` as a call into `c`; an exception ends that call with its error line.
template <class F>
void guarded(const Component& c, std::string_view op, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportError(c.typeName(), op, e.what());
    } catch (...) {
        reportError(c.typeName(), op, "unknown error");
    }
}

// Visits every object, active scene then persistent set, depth-first; stop by returning true.
bool VisitObjects(const std::function<bool(GameObject&)>& fn, bool includeInactive);

GameObject* FindWithTag(const std::string& tag);
GameObject* FindByName(const std::string& name);
// "/Root/Child/Name": by names from a root of the active scene or the persistent set, hidden
// objects included (objects being destroyed are skipped).
GameObject* FindByPath(const std::string& path);
std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

template <class T>
T* FindObjectOfType() {
    T* found = nullptr;
    VisitObjects(
        [&](GameObject& o) {
            if (auto* c = o.GetComponent<T>()) {
                found = c;
                return true;
            }
            return false;
        },
        false);
    return found;
}

template <class T>
std::vector<T*> FindObjectsOfType() {
    std::vector<T*> out;
    VisitObjects(
        [&](GameObject& o) {
            for (auto* c : o.GetComponents<T>()) out.push_back(c);
            return false;
        },
        false);
    return out;
}

}  // namespace mewo::platform
