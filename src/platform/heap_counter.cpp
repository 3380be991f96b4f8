// Counting the bytes held through the global operator new.
#include "platform/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace plumo::platform {
namespace {

// Replaces the global operator new and delete with forms built on malloc and free that keep a
// running total of the bytes held. Each new reaches Allocate through AllocateOrThrow, the nothrow
// ones by way of AllocateNoThrow, and a successful call adds the block's usable size to this
// counter. Each delete goes to Release, which subtracts that size. The counter is
// constant-initialized, so it is ready even for allocations made by static constructors.
std::atomic<int64_t> held{0};

// Blocks are counted by their usable size, which malloc knows again when the block is freed, so
// no header is needed and the count returns exactly to its earlier value.
void* Allocate(size_t size, size_t alignment) noexcept {
  if (size > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;  // no object can be that large
  void* p = nullptr;
  // The plain forms pass 0 and so take malloc, whose blocks already suit max_align_t. An
  // over-aligned request, say 64, needs posix_memalign, and free takes blocks from either.
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  if (p) held.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free, after which p may no longer be examined.
  held.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

// Throwing allocation: retries through the new-handler as the standard asks.
void* AllocateOrThrow(size_t size, size_t alignment) {
  for (;;) {
    // Zero becomes one byte because malloc(0) may return null, which would look like exhaustion
    // here.
    if (void* p = Allocate(size ? size : 1, alignment)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    // A handler that returns leads to another attempt; one that throws ends the loop. It is
    // fetched anew each round, since it may have installed another.
    handler();
  }
}

void* AllocateNoThrow(size_t size, size_t alignment) noexcept {
  // Going through the throwing version gives the new-handler its turn here too; whatever is thrown
  // becomes null.
  try {
    return AllocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

int64_t HeapBytesHeld() { return held.load(std::memory_order_relaxed); }

}  // namespace plumo::platform

using plumo::platform::AllocateNoThrow;
using plumo::platform::AllocateOrThrow;
using plumo::platform::Release;

void* operator new(size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<size_t>(a));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}
