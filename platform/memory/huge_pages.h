#pragma once
// Asking for huge pages behind a large buffer before it is first touched.
#include <cstddef>

namespace memory {

// Advises the kernel to back the whole 2 MiB pages inside [p, p + bytes) with huge pages.
// Worth it for buffers of many megabytes that are about to be filled: where page faults are
// dear, faulting them in 4 KiB at a time costs more than filling them. Harmless elsewhere.
void PreferHugePages(void* p, size_t bytes);

}  // namespace memory
