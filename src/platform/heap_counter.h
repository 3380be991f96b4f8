#pragma once
// Bytes held through the global operator new, for the heap check at exit. Every program that
// links the platform library counts: its operator new and delete are replaced by counting ones
// that allocate with malloc (so the address sanitizer still sees every block).
#include <cstdint>

namespace plumo::platform {

// Bytes allocated by operator new (every form) and not yet deleted.
int64_t HeapBytesHeld();

}  // namespace plumo::platform
