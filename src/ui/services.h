#pragma once
// What the program gives its windows beyond the window system (the lock of the database, the
// menu catalogue): the shell provides each by its type, a window finds it by that type. The
// window system names none of them. A service not provided is found as none, as in tests that
// run windows without a database. Holds no memory of its own.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace plumo::ui {

class Services {
 public:
  // Kinds that can be provided at once.
  static constexpr size_t kCapacity = 4;

  // Provides (or, with none, withdraws) the service of type T. A kind more than kCapacity
  // provided at once is a fault of the program: it ends at once, saying so, rather than have
  // the windows find none.
  template <class T>
  void Provide(T* service) {
    Entry* free = nullptr;
    for (Entry& e : entries_) {
      if (e.tag == Tag<T>()) {
        if (service == nullptr)
          e = {};
        else
          e.service = Erased(service);
        return;
      }
      if (free == nullptr && e.tag == nullptr) free = &e;
    }
    if (service == nullptr) return;
    if (free == nullptr) {
      std::fprintf(stderr, "plumo: ui::Services holds %zu kinds; one more was provided\n", kCapacity);
      std::abort();
    }
    *free = {Tag<T>(), Erased(service)};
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
  std::array<Entry, kCapacity> entries_{};  // the shell provides two kinds
};

}  // namespace plumo::ui
