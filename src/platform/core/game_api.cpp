// The calls game components make, on the running engine.
#include <fmt/format.h>

#include "engine_internal.h"

namespace mewo::platform {

// Nothing is cached in these calls: each one asks the engine for its present value.
double Time::deltaTime() {
    return Engine::get().deltaTime();
}
double Time::unscaledDeltaTime() {
    return Engine::get().unscaledDeltaTime();
}
double Time::time() {
    // The engine counts whole microseconds, so 1500000 reads as 1.5 seconds. Keeping the count as
    // an integer avoids the drift of adding up fractions.
    return static_cast<double>(Engine::get().gameUs()) * 1e-6;
}
double Time::realtime() {
    return static_cast<double>(Engine::get().realUs()) * 1e-6;
}
float Time::timeScale() {
    return Engine::get().timeScale();
}
void Time::setTimeScale(float s) {
    Engine::get().setTimeScale(s);
}
std::int64_t Time::frameCount() {
    return Engine::get().frameCount();
}

// Only records the request. The running scene stays until the switch at the end of the frame, so
// code after this call still sees the old objects. A request made while another is pending is
// dropped with a warning.
void Scenes::Load(int buildIndex) {
    Engine::get().loadScene(buildIndex);
}
// The file is read on another thread, but the objects are built on the main thread at the switch.
// isDone turns true only after that switch has succeeded.
std::shared_ptr<AsyncOperation> Scenes::LoadAsync(int buildIndex) {
    return Engine::get().loadSceneAsync(buildIndex);
}
int Scenes::activeIndex() {
    return Engine::get().activeSceneIndex();
}

void Destroy(GameObject& obj, double delay) {
    Engine::get().destroy(obj, delay);
}
void Destroy(Component& c) {
    Engine::get().destroy(c);
}
GameObject& Instantiate(const GameObject& source, Transform* parent) {
    return Engine::get().instantiate(source, parent);
}
GameObject& Instantiate(const GameObject& source, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    return Engine::get().instantiate(source, position, rotation, parent);
}
void DontDestroyOnLoad(GameObject& obj) {
    Engine::get().dontDestroyOnLoad(obj);
}
GameObject& CreateGameObject(const std::string& name) {
    return Engine::get().createObject(name);
}

// Writes one error line such as "Door.StartRoutine: message". Routine failures pass the routine's
// name as the operation.
void reportError(std::string_view type, std::string_view op, std::string_view message) {
    Log::error(fmt::format("{}.{}: {}", type, op, message));
}

bool VisitObjects(const std::function<bool(GameObject&)>& fn, bool includeInactive) {
    return Engine::get().visit(fn, includeInactive);
}

}  // namespace mewo::platform
