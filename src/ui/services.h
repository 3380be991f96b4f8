#pragma once
// What the program gives its windows beyond the window system (the lock of the database, the
// menu catalogue): the shell provides each by its type, a window finds it by that type. The
// window system names none of them. A service not provided is found as none, as in tests that
// run windows without a database. Holds no memory of its own.
#include <array>

namespace plumo::ui {

class Services {
 public:
  // Provides (or, with none, withdraws) the service of type T.
  template <class T>
  void Provide(T* service) {
    Entry* free = nullptr;
    for (Entry& e : entries_) {
      if (e.tag == Tag<T>()) {
        e.service = Erased(service);
        return;
      }
      if (free == nullptr && e.tag == nullptr) free = &e;
    }
    if (free != nullptr && service != nullptr) *free = {Tag<T>(), Erased(service)};
  }
  template <class T>
  T* Find() const {
    for (const Entry& e : entries_) {
      if (e.tag == Tag<T>()) return static_cast<T*>(e.service);
    }
    return nullptr;
  }
  void WithdrawAll() { entries_ = {}; }

 private:
  template <class T>
  static void* Erased(T* service) {
    return const_cast<void*>(static_cast<const void*>(service));
  }
  template <class T>
  static const void* Tag() {
    static const char tag = 0;
    return &tag;
  }
  struct Entry {
    const void* tag = nullptr;
    void* service = nullptr;
  };
  std::array<Entry, 4> entries_{};  // room for four kinds; the shell provides two
};

}  // namespace plumo::ui
