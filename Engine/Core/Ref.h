#pragma once
// Weak references to scene objects and components. Destroying an object makes every Ref to
// it (and to its components and children) read as absent at once; the memory itself goes at
// the end of the frame, but no Ref ever hands out a dangling pointer.
#include <memory>

namespace eng {

struct LifeToken {
  bool alive = true;
};

// Base of everything a Ref can point at.
class Object {
 public:
  Object() : token_(std::make_shared<LifeToken>()) {}
  // A copy is a new object with its own life.
  Object(const Object&) : token_(std::make_shared<LifeToken>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { token_->alive = false; }

  bool IsAlive() const { return token_->alive; }
  const std::shared_ptr<LifeToken>& token() const { return token_; }

 protected:
  void MarkDead() { token_->alive = false; }

 private:
  std::shared_ptr<LifeToken> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr_(object), token_(object ? object->token() : nullptr) {}
  template <class U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // The object it was set to, alive or not; only for identity checks while remapping clones.
  T* raw() const { return ptr_; }
  void reset() {
    ptr_ = nullptr;
    token_.reset();
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> token_;
};

// The presence test the behaviours use everywhere: false for null and for destroyed objects.
template <class T>
bool Alive(const Ref<T>& ref) {
  return static_cast<bool>(ref);
}

}  // namespace eng
