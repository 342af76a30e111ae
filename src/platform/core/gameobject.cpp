/*
 * Implements objects that own their components, and transforms that derive world placement from
 * stored local values. World getters walk up the parents at each read, and world setters convert
 * back to local space before storing. The local setters end in touch, which raises the version of
 * the whole subtree. Activation, parenting, enabling, routines and scheduled calls are passed to
 * the engine, which holds the state they share across objects.
 */
#include "gameobject.h"

#include <algorithm>

#include "engine_internal.h"
#include "reflect.h"

namespace mewo::platform {

// ---- Component / Behaviour -------------------------------------------------------------------
Component::~Component() = default;

Transform& Component::transform() const {
    return gameObject_->transform();
}
const std::string& Component::typeName() const {
    return type_->name;
}
namespace {
// Shared by all objects. A reader keeps the last value it saw and compares, so the number itself
// has no meaning.
std::uint64_t gActivityChanges = 0;
}  // namespace

std::uint64_t activityChanges() {
    return gActivityChanges;
}

namespace detail {
void noteActivityChange() {
    ++gActivityChanges;
}
}  // namespace detail

// An object or component waiting to be destroyed already counts as inactive, although its memory
// is still there.
bool Component::isActiveAndEnabled() const {
    return gameObject_->activeInHierarchy() && !gameObject_->pendingDestroy() && !destroyPending_ &&
           enabledSelf();
}
bool Component::pendingDestroy() const {
    return destroyPending_ || gameObject_->pendingDestroy();
}

void Behaviour::setEnabled(bool on) {
    Engine::get().setBehaviourEnabled(*this, on);
}
// The routine is moved to the engine, which owns it from here on. The result is 0 if the object is
// inactive or being destroyed; a disabled behaviour on an active object may still start one.
RoutineHandle Behaviour::StartRoutine(Routine routine) {
    return Engine::get().startRoutine(*this, std::move(routine));
}
void Behaviour::StopRoutine(RoutineHandle handle) {
    Engine::get().stopRoutine(handle);
}
void Behaviour::StopAllRoutines() {
    Engine::get().stopRoutines(*this);
}
// The -1 in the place of the rate marks a call that does not repeat.
void Behaviour::Invoke(const std::string& method, float delay) {
    Engine::get().invoke(*this, method, delay, -1);
}
void Behaviour::InvokeRepeating(const std::string& method, float delay, float rate) {
    Engine::get().invoke(*this, method, delay, rate);
}
void Behaviour::CancelInvoke(const std::string& method) {
    Engine::get().cancelInvoke(*this, &method);
}
void Behaviour::CancelInvoke() {
    Engine::get().cancelInvoke(*this, nullptr);
}
bool Behaviour::IsInvoking(const std::string& method) const {
    return Engine::get().isInvoking(*this, method);
}

// ---- Transform -------------------------------------------------------------------------------
Transform* Transform::Find(const std::string& childName) const {
    // With duplicate names the first in child order wins.
    for (Transform* c : children_)
        if (c->gameObject().name == childName) return c;
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

int Transform::siblingIndex() const {
    // A root has no parent list to be found in, so it reports 0 whatever its place among the
    // scene's roots.
    if (!parent_) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    Engine::get().setParent(gameObject(), parent, worldPositionStays);
}

// Children are included because their world placement changes even though their local values do
// not. The cost grows with the size of the subtree.
void Transform::touch() {
    ++version_;
    for (Transform* c : children_) c->touch();
}

void Transform::setLocalPosition(const Vector3& p) {
    localPosition_ = p;
    touch();
}
void Transform::setLocalRotation(const Quaternion& q) {
    // Kept at unit length, so that rounding errors from repeated Rotate calls do not build up into
    // scaling or skew.
    localRotation_ = glm::normalize(q);
    touch();
}
void Transform::setLocalScale(const Vector3& s) {
    localScale_ = s;
    touch();
}

// Applied to a point from right to left: scale, rotate, translate, then the parents. With scale 2
// and position (5,0,0), the point (1,0,0) lands at (7,0,0).
glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 local = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(glm::mat4(1), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
    return parent_ ? Vector3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1)) : localPosition_;
}
Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}
// A plain product per axis: 2 under 3 gives 6. It ignores rotation, so it is inexact below a
// rotated parent with uneven scale.
Vector3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

// Undoes the parent's matrix: under an unrotated, unscaled parent at (10,0,0), world (12,0,0) is
// stored as (2,0,0). The ancestors' scales must be nonzero for the inverse to exist.
void Transform::setPosition(const Vector3& p) {
    setLocalPosition(parent_ ? Vector3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(p, 1)) : p);
}
void Transform::setRotation(const Quaternion& q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    // The two steps do not affect each other, since a transform's own rotation does not move its
    // origin. Each one raises the version.
    setPosition(p);
    setRotation(q);
}

Vector3 Transform::forward() const {
    return rotation() * Vector3(0, 0, 1);
}
Vector3 Transform::up() const {
    return rotation() * Vector3(0, 1, 0);
}
Vector3 Transform::right() const {
    return rotation() * Vector3(1, 0, 0);
}

void Transform::Rotate(const Vector3& e, Space space) {
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    // Quaternion products do not commute, so the order matters.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * eulerToQuat(e));
    else
        setRotation(eulerToQuat(e) * rotation());
}

void Transform::Translate(const Vector3& d, Space space) {
    // A Self offset is rotated but not scaled, so its length is in world units.
    setPosition(position() + (space == Space::Self ? rotation() * d : d));
}

void Transform::LookAt(const Vector3& p, const Vector3& up) {
    setRotation(lookRotation(p - position(), up));
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    return Vector3(localToWorldMatrix() * glm::vec4(local, 1));
}
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    return Vector3(glm::inverse(localToWorldMatrix()) * glm::vec4(world, 1));
}

// ---- GameObject ------------------------------------------------------------------------------
GameObject::GameObject(std::string n) : name(std::move(n)) {
    // Built by hand rather than through AddComponentByType, so the engine gets no componentAdded
    // call for it. It is the first entry, ahead of whatever is added later.
    auto t = std::make_unique<Transform>();
    t->gameObject_ = this;
    t->type_ = &Registry::get<Transform>();
    transform_ = t.get();
    components_.push_back(std::move(t));
}

// Popping from the back removes the newest first, so the Transform made by the constructor
// outlasts components added after it.
GameObject::~GameObject() {
    // Components go before the object they point at.
    while (!components_.empty()) components_.pop_back();
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // Stored before the refresh, which is given only the object and must find the new value in it.
    activeSelf_ = on;
    Engine::get().refreshActive(*this);
}

Component* GameObject::AddComponentByType(const TypeInfo& type) {
    auto c = type.create();
    // Both links are set before componentAdded, so that code reached from there can use
    // gameObject() and typeName().
    c->gameObject_ = this;
    c->type_ = &type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    Engine::get().componentAdded(*raw);
    return raw;
}

Component* GameObject::GetComponentByTypeName(const std::string& typeName) const {
    const TypeInfo* t = Registry::find(typeName);
    if (!t) return nullptr;
    for (auto& c : components_)
        if (t->isInstance(*c)) return c.get();
    return nullptr;
}

std::string GameObject::path() const {
    std::string p;
    // Builds from the leaf upwards by putting each name in front: "/Name", "/Child/Name",
    // "/Root/Child/Name".
    for (const Transform* t = transform_; t; t = t->parent()) p = "/" + t->gameObject().name + p;
    return p;
}

}  // namespace mewo::platform
