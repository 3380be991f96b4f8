#include "platform/heap_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace plumo::platform {
namespace {

std::atomic<int64_t> held{0};

// Each block carries its size in a header in front of what the caller gets. The header is as
// large as the block's alignment (at least that of max_align_t), so the caller's pointer keeps it.
constexpr size_t kMinHeader = alignof(std::max_align_t);

size_t HeaderFor(size_t alignment) { return alignment > kMinHeader ? alignment : kMinHeader; }

void* Allocate(size_t size, size_t alignment) noexcept {
  const size_t header = HeaderFor(alignment);
  if (size > SIZE_MAX - header) return nullptr;
  void* base = nullptr;
  if (alignment <= kMinHeader) {
    base = std::malloc(size + header);
  } else if (posix_memalign(&base, alignment, size + header) != 0) {
    base = nullptr;
  }
  if (!base) return nullptr;
  auto* user = static_cast<unsigned char*>(base) + header;
  reinterpret_cast<size_t*>(user)[-1] = size;
  held.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return user;
}

void Release(void* p, size_t alignment) noexcept {
  if (!p) return;
  auto* user = static_cast<unsigned char*>(p);
  held.fetch_sub(static_cast<int64_t>(reinterpret_cast<size_t*>(user)[-1]), std::memory_order_relaxed);
  std::free(user - HeaderFor(alignment));
}

// Throwing allocation: retries through the new-handler as the standard asks.
void* AllocateOrThrow(size_t size, size_t alignment) {
  for (;;) {
    if (void* p = Allocate(size ? size : 1, alignment)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* AllocateNoThrow(size_t size, size_t alignment) noexcept {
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

void operator delete(void* p) noexcept { Release(p, 0); }
void operator delete[](void* p) noexcept { Release(p, 0); }
void operator delete(void* p, size_t) noexcept { Release(p, 0); }
void operator delete[](void* p, size_t) noexcept { Release(p, 0); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p, 0); }
void operator delete(void* p, std::align_val_t a) noexcept { Release(p, static_cast<size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { Release(p, static_cast<size_t>(a)); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { Release(p, static_cast<size_t>(a)); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { Release(p, static_cast<size_t>(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  Release(p, static_cast<size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  Release(p, static_cast<size_t>(a));
}
