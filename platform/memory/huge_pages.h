#pragma once
// Asking for huge pages behind a large buffer before it is first touched.
#include <cstddef>

namespace memory {

// Advises the kernel to back the whole 2 MiB pages inside [p, p + bytes) with huge pages.
// Worth it for buffers of many megabytes that are about to be filled: where page faults are
// dear, faulting them in 4 KiB at a time costs more than filling them. Harmless elsewhere.
void PreferHugePages(void* p, size_t bytes);

// Faults in the whole pages inside [p, p + bytes) at once, for a buffer about to be filled:
// far cheaper than one fault a page as each is first touched. Harmless where unsupported.
void Populate(void* p, size_t bytes);

// Faults in bytes of the heap for the allocations to come, kept as its free top, so that a
// program's start, with its many small allocations, finds its memory in place. Call once,
// first thing in main.
void PrefaultHeap(size_t bytes);

// Zeroed memory of its own mapping. From wholeHugeFrom bytes on the size is rounded up to
// whole huge pages (2 MiB), below it to small pages; from 2 MiB on the mapping starts on a
// huge page and asks for huge pages (a tail of small pages then costs more faults than all
// the huge ones). With populate, every page is faulted in at once, far cheaper than one
// fault a page as each is first touched. Null when memory is short. Give it back with
// Unmap and the same bytes and wholeHugeFrom.
constexpr size_t kWholeHugeFrom = size_t{1} << 20;
void* MapPages(size_t bytes, bool populate, size_t wholeHugeFrom = kWholeHugeFrom);
void Unmap(void* p, size_t bytes, size_t wholeHugeFrom = kWholeHugeFrom);
// The bytes MapPages takes for a request of bytes.
size_t MappedSize(size_t bytes, size_t wholeHugeFrom = kWholeHugeFrom);

}  // namespace memory
