#pragma once
// Base of everything a Ref can point at, and Ref itself: a weak handle that reads empty once its
// target has been torn down.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace mewo::platform {

class Object;

namespace detail {
// Shared between an object and every Ref to it; `alive` drops to false at teardown.
struct Anchor {
    bool alive = true;
};
std::string typeNameOf(const std::type_info& t);
}  // namespace detail

class MissingReference : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Object {
  public:
    Object() : anchor_(std::make_shared<detail::Anchor>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { anchor_->alive = false; }

    const std::shared_ptr<detail::Anchor>& anchor() const { return anchor_; }
    // Called at teardown: every Ref reads empty from here on.
    void releaseRefs() { anchor_->alive = false; }

  private:
    std::shared_ptr<detail::Anchor> anchor_;
};

// Name used in error lines for a referenced type: the registered component name when there is one.
template <class T>
std::string refTypeName();

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    Ref(T& target) { reset(&target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : anchor_(other.anchor_), ptr_(other.ptr_) {}

    // Keeps this ref's field name (the place it was authored) when a new target is assigned.
    Ref(const Ref& other) : anchor_(other.anchor_), ptr_(other.ptr_), field_(other.field_) {}
    Ref& operator=(const Ref& other) {
        anchor_ = other.anchor_;
        ptr_ = other.ptr_;
        return *this;
    }

    void reset(T* target = nullptr) {
        ptr_ = target;
        anchor_ = target ? static_cast<const Object*>(target)->anchor() : nullptr;
    }

    bool alive() const { return anchor_ && anchor_->alive; }
    explicit operator bool() const { return alive(); }
    T* get() const { return alive() ? ptr_ : nullptr; }
    T& operator*() const { return checked(); }
    T* operator->() const { return &checked(); }

    // Same target (two empty refs are equal).
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(o.get());
    }
    bool operator==(const T* p) const { return get() == p; }

    void setFieldName(const char* field) { field_ = field; }
    const char* fieldName() const { return field_; }

  private:
    template <class U>
    friend class Ref;

    T& checked() const {
        if (!alive()) {
            std::string msg = "missing reference to " + refTypeName<T>();
            if (field_) msg += std::string(" in field ") + field_;
            throw MissingReference(msg);
        }
        return *ptr_;
    }

    std::shared_ptr<detail::Anchor> anchor_;
    T* ptr_ = nullptr;
    const char* field_ = nullptr;
};

}  // namespace mewo::platform
