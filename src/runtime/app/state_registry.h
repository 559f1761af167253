// Shared application state, one value per type. Values are created and
// looked up on the main thread; a value guards itself if others touch it.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace dorvi::runtime {

class StateRegistry {
 public:
  // Constructs a T in place. When a T is already registered the new one is
  // never made and the old one stays; returns whether this call registered.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    auto [slot, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) slot->second = std::make_shared<T>(std::forward<Args>(args)...);
    return inserted;
  }

  template <class T>
  T* get() const {
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace dorvi::runtime
