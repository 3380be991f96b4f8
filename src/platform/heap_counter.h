#pragma once
// Bytes held through the global operator new, for the heap check at exit. Every program that
// links the platform library counts: its operator new and delete are replaced by counting ones
// that allocate with malloc (so the address sanitizer still sees every block).
#include <cstdint>

namespace plumo::platform {

// Bytes held by blocks of operator new (every form) not yet deleted, each block counted by the
// size malloc gives it (at least the size asked for).
int64_t HeapBytesHeld();

}  // namespace plumo::platform
