/*
 * Reads HeapBytesHeld() before, during and after allocations and judges the differences, so bytes
 * the process already holds do not matter. Blocks pass through Escape while they are alive, and
 * the count must return to its first value once they are freed or the allocation has failed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/heap_counter.h"

namespace plumo::platform {
namespace {

// Keeps the optimiser from eliding a new / delete pair the test wants to observe.
template <typename T>
T* Escape(T* p) {
  // The empty asm takes the pointer as input and clobbers memory, so the compiler must assume the
  // block is used here.
  asm volatile("" : : "g"(p) : "memory");
  return p;
}

struct alignas(64) Wide {
  char bytes[64];
};

TEST(HeapCounter, CountsEveryFormOfNewUntilDeleted) {
  const int64_t start = HeapBytesHeld();
  {
    auto* one = Escape(new int(5));
    const int64_t afterOne = HeapBytesHeld();
    EXPECT_GE(afterOne - start, static_cast<int64_t>(sizeof(int)));
    auto* many = Escape(new char[1000]);
    EXPECT_GE(HeapBytesHeld() - afterOne, 1000);
    // The range 1000 to 1099 leaves room for allocator rounding but not for counting the block
    // twice.
    EXPECT_LT(HeapBytesHeld() - afterOne, 1100);
    auto* quiet = Escape(new (std::nothrow) double[3]);
    auto* wide = Escape(new Wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    auto* wides = Escape(new Wide[3]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 64, 0u);
    // Three doubles make the 24, and one Wide plus an array of three make 4 * 64: 1284 bytes in
    // all.
    EXPECT_GE(HeapBytesHeld() - start, static_cast<int64_t>(sizeof(int) + 1000 + 24 + 4 * 64));
    delete one;
    delete[] many;
    delete[] quiet;
    delete wide;
    delete[] wides;
  }
  EXPECT_EQ(HeapBytesHeld(), start);
  {
    std::vector<std::string> v(100, std::string(200, 'x'));
    Escape(v.data());
    // Strings of 200 characters do not fit inside the string object, so each of the 100 owns a
    // heap block.
    EXPECT_GT(HeapBytesHeld() - start, 100 * 200);
  }
  EXPECT_EQ(HeapBytesHeld(), start);
}

TEST(HeapCounter, LeakShowsAsADifference) {
  const int64_t start = HeapBytesHeld();
  auto kept = std::make_unique<std::vector<int>>(50);
  Escape(kept->data());
  EXPECT_GE(HeapBytesHeld() - start, static_cast<int64_t>(50 * sizeof(int)));
  kept.reset();
  EXPECT_EQ(HeapBytesHeld(), start);
}

TEST(HeapCounter, FailedAllocationThrowsAndCountsNothing) {
  const int64_t start = HeapBytesHeld();
  volatile size_t huge = SIZE_MAX - 8;
  // The pointers escape so that the compiler cannot drop the allocations.
  EXPECT_THROW(
      {
        char* p = new char[huge];
        Escape(p);
      },
      std::bad_alloc);
  char* q = new (std::nothrow) char[huge];
  Escape(q);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(HeapBytesHeld(), start);
}

}  // namespace
}  // namespace plumo::platform
