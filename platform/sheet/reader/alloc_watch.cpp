// The reader's allocation functions: glibc's, noting every request that fails. Libraries
// (FreeXL above all) often treat a failed allocation as a damaged file; the reader then still
// knows that the workbook needed more memory than its limit.
#include <cstddef>

#include "alloc_watch.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

static volatile bool g_failed = false;

bool sheet::AllocationFailed() { return g_failed; }

extern "C" {

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (!p && size) g_failed = true;
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (!p && count && size) g_failed = true;
  return p;
}

void* realloc(void* old, size_t size) {
  void* p = __libc_realloc(old, size);
  if (!p && size) g_failed = true;
  return p;
}

}  // extern "C"
