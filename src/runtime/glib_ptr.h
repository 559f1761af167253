// Owning pointers for GLib, GObject and toolkit resources, so that every
// reference taken is dropped on every path.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace dorvi::runtime {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <class T, auto Release>
using GPtr = std::unique_ptr<T, Releaser<Release>>;

template <class T>
using ObjectPtr = std::unique_ptr<T, Releaser<g_object_unref>>;

using CharPtr = GPtr<char, g_free>;
using BytesPtr = GPtr<GBytes, g_bytes_unref>;
using UriPtr = GPtr<GUri, g_uri_unref>;

// Adopts the reference that a *_new or transfer-full call returned.
template <class T>
ObjectPtr<T> adopt(T* object) {
  return ObjectPtr<T>(object);
}

// Takes a reference of our own on a borrowed object.
template <class T>
ObjectPtr<T> retain(T* object) {
  return ObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Turns a transfer-full C string into a std::string, freeing it.
inline std::string take_string(char* text) {
  CharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

// A GError out-parameter that frees what it receives.
class ErrorPtr {
 public:
  ErrorPtr() = default;
  ErrorPtr(const ErrorPtr&) = delete;
  ErrorPtr& operator=(const ErrorPtr&) = delete;
  ~ErrorPtr() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* operator->() const { return error_; }
  GError* get() const { return error_; }
  std::string message() const { return error_ ? error_->message : std::string(); }

 private:
  GError* error_ = nullptr;
};

}  // namespace dorvi::runtime
