/*
 * Declares the object tree: a GameObject owns its components, one of which is its Transform, and
 * the Transforms link to each other with plain pointers that own nothing. Game code derives from
 * Component or Behaviour, overrides hooks and finds its neighbours through the search templates at
 * the end. Those use dynamic_cast, so asking for a base class also finds derived ones. Engine and
 * SceneBuilder are friends because they work on the private links and flags directly.
 */
#pragma once
// Scene objects, their transforms and the components attached to them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math.h"
#include "object.h"

namespace mewo::platform {

class GameObject;
class Transform;
class Component;
class Behaviour;
class Routine;
struct TypeInfo;
struct Collision;
class Collider;

// Chooses the axes for Rotate and Translate: the object's own or the world's.
enum class Space { Self, World };

// Who owns an object: the running scene, the set kept across scene loads, or the template library
// (templates never run; they are only copied).
enum class Owner : std::uint8_t { Scene, Persistent, Template };

// The owner and type links are filled in after construction, so a derived constructor must not
// call gameObject(), transform() or typeName(). Such work belongs in a hook, which runs on an
// attached component.
class Component : public Object {
  public:
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const TypeInfo& type() const { return *type_; }
    const std::string& typeName() const;

    // Components without an enabled switch are always enabled.
    virtual bool enabledSelf() const { return true; }
    bool isActiveAndEnabled() const;
    // Also true when the whole object is going, not just this component.
    bool pendingDestroy() const;

    // Searches the object this component sits on, so it can return the component itself.
    template <class T>
    T* GetComponent() const;

    // Lifecycle hooks, all optional.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnParticleCollision(GameObject&) {}
    virtual void OnApplicationPause(bool) {}

  private:
    friend class GameObject;
    friend class Engine;
    friend class SceneBuilder;
    // A back pointer that owns nothing. The object destroys its components before it goes, so the
    // pointer holds for the component's life.
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool awoken_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    // Concerns this component alone; pendingDestroy() combines it with the object's own mark.
    bool destroyPending_ = false;
};

using RoutineHandle = std::uint64_t;

// Adds an enabled switch, routines and scheduled calls to a component. Just the switch is stored
// here: the engine keeps the rest and finds it by owner.
class Behaviour : public Component {
  public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool enabledSelf() const override { return enabled_; }

    // Timed routines live on this behaviour's object.
    RoutineHandle StartRoutine(Routine routine);
    // The engine looks routines up by handle alone, not by behaviour. A routine that stops itself
    // runs on to its next suspension before its frame is freed.
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Scheduled calls of this component's registered methods, on game time.
    void Invoke(const std::string& method, float delay);
    void InvokeRepeating(const std::string& method, float delay, float rate);
    void CancelInvoke(const std::string& method);
    void CancelInvoke();
    bool IsInvoking(const std::string& method) const;

  private:
    friend class Engine;
    bool enabled_ = true;
};

// Holds placement relative to the parent. A child's parent_ and the parent's children_ describe
// one link from both ends, so they must change together; siblingIndex relies on that.
class Transform : public Component {
  public:
    Transform* parent() const { return parent_; }
    // This is the live list, not a copy. Take a copy before a loop that reparents or destroys
    // children, or its iterators become invalid.
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    // An index out of range throws std::out_of_range. A negative one does too, since it turns into
    // a huge unsigned value.
    Transform* GetChild(int i) const { return children_.at(static_cast<std::size_t>(i)); }
    Transform* Find(const std::string& childName) const;  // direct child by name
    Transform* root();
    int siblingIndex() const;

    void SetParent(Transform* parent, bool worldPositionStays = true);

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    // Worked out from the quaternion. Several sets of angles describe one rotation, so the result
    // may differ from the angles last set.
    Vector3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalPosition(const Vector3& p);
    void setLocalRotation(const Quaternion& q);
    void setLocalScale(const Vector3& s);
    void setLocalEulerAngles(const Vector3& e) { setLocalRotation(eulerToQuat(e)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return quatToEuler(rotation()); }
    Vector3 lossyScale() const;
    void setPosition(const Vector3& p);
    void setRotation(const Quaternion& q);
    void setEulerAngles(const Vector3& e) { setRotation(eulerToQuat(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const;
    Vector3 up() const;
    Vector3 right() const;
    void Rotate(const Vector3& eulerDegrees, Space space = Space::Self);
    void Translate(const Vector3& delta, Space space = Space::Self);
    void LookAt(const Vector3& worldPoint, const Vector3& up = Vector3(0, 1, 0));

    // Recomputed up to the root on each call, so keep the result when transforming many points.
    glm::mat4 localToWorldMatrix() const;
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    // Rotation alone is applied, so the length is kept and position and scale have no effect,
    // unlike TransformPoint.
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }

    // Bumped on every write to this transform or an ancestor's; physics uses it to notice
    // teleports.
    std::uint64_t version() const { return version_; }

  private:
    friend class GameObject;
    friend class Engine;
    friend class SceneBuilder;
    // Must follow a direct write to the local fields below, or readers of version() will miss the
    // change.
    void touch();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0, 0, 0};
    // The w part comes first here, so this is the identity rotation.
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    std::uint64_t version_ = 0;
};

// Components are held by pointer, so their addresses stay the same when more are added.
class GameObject : public Object {
  public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    // Marks the object's colliders as part of the navigation mesh bake.
    bool navStatic = false;

    // The object's own switch. It can be on while activeInHierarchy is off, for instance below an
    // inactive parent.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    bool CompareTag(const std::string& t) const { return tag == t; }

    Transform& transform() { return *transform_; }
    const Transform& transform() const { return *transform_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T& AddComponent();
    Component* AddComponentByType(const TypeInfo& type);
    Component* GetComponentByTypeName(const std::string& typeName) const;
    // The object keeps ownership: pointers taken from here are borrowed and end with their
    // component.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Owner owner() const { return owner_; }
    bool pendingDestroy() const { return destroyPending_; }
    // "/Root/Child/Name"
    std::string path() const;

  private:
    friend class Engine;
    friend class SceneBuilder;
    friend class Transform;
    friend class Component;
    bool activeSelf_ = true;
    // Starts false although activeSelf_ starts true. Until the engine sets it, routines are
    // refused and searches that skip inactive objects find nothing here.
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    Owner owner_ = Owner::Scene;
    // Points at the Transform held in components_, for access without a search.
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

// Returns the first match in the order of components_, or null. Disabled components and those
// waiting to be destroyed are found as well.
template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object ends the search of its whole branch. Templates are let through because
    // they are not active in the first place, and a search on one would otherwise come back empty.
    if (!includeInactive && !activeInHierarchy_ && owner_ != Owner::Template) return nullptr;
    // Depth first: a match deep below the first child is returned before one directly on the
    // second child.
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->children())
        if (auto* t = c->gameObject().template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_ && owner_ != Owner::Template) return out;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    // Own matches come before those of the children, in the same order as GetComponentInChildren,
    // whose result is thus the first element here.
    for (Transform* c : transform_->children())
        for (auto* t : c->gameObject().template GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

}  // namespace mewo::platform
