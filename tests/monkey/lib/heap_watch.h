#pragma once
// With the address sanitizer: the blocks allocated while the program runs, so that a Heap Error
// can name the blocks still held and where they were allocated. A fixed open-addressing table
// filled by the allocator's hooks; nothing here allocates.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLUMO_MONKEY_HEAP_STACKS 1
#endif
#endif
#ifdef PLUMO_MONKEY_HEAP_STACKS
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace plumo::monkey {

struct HeapWatch {
  static constexpr size_t kSlots = size_t{1} << 20;
  static std::atomic<const void*>* Table() {
    static std::atomic<const void*> table[kSlots];
    return table;
  }
  static std::atomic<bool>& On() {
    static std::atomic<bool> on{false};
    return on;
  }
  static size_t Slot(const volatile void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 44; }
  static void Malloc(const volatile void* p, size_t) {
    if (!On().load(std::memory_order_relaxed) || p == nullptr) return;
    for (size_t i = Slot(p), n = 0; n < 64; i = (i + 1) % kSlots, ++n) {
      const void* empty = nullptr;
      if (Table()[i].compare_exchange_strong(empty, const_cast<const void*>(p))) return;
    }
  }
  static void Free(const volatile void* p) {
    if (p == nullptr) return;
    for (size_t i = Slot(p), n = 0; n < 64; i = (i + 1) % kSlots, ++n) {
      const void* want = const_cast<const void*>(p);
      if (Table()[i].compare_exchange_strong(want, nullptr)) return;
    }
  }
  static void Start() {
    static bool installed = __sanitizer_install_malloc_and_free_hooks(Malloc, Free) != 0;
    (void)installed;
    for (size_t i = 0; i < kSlots; ++i) Table()[i].store(nullptr, std::memory_order_relaxed);
    On() = true;
  }
  static void Stop() { On() = false; }
  // The blocks still held, each with its size and where it was allocated.
  static void Print(std::FILE* out, int most) {
    for (size_t i = 0; i < kSlots && most > 0; ++i) {
      const void* p = Table()[i].load();
      if (p == nullptr) continue;
      const size_t size = __sanitizer_get_allocated_size(p);
      void* trace[24];
      int thread = 0;
      const size_t n = __asan_get_alloc_stack(const_cast<void*>(p), trace, 24, &thread);
      std::fprintf(out, "monkey: held: %zu bytes at %p, allocated at:\n", size, p);
      for (size_t k = 0; k < n; ++k) {
        char where[512];
        __sanitizer_symbolize_pc(trace[k], "%p %F %L", where, sizeof where);
        std::fprintf(out, "monkey:     %s\n", where);
      }
      --most;
    }
  }
};

}  // namespace plumo::monkey
#endif

