/*
 * A counting malloc family over glibc's __libc_* functions.  Blocks are
 * measured by malloc_usable_size on the way in and out, so no header is
 * added and blocks from any allocator entry point balance.
 */
#include "heapcount.h"

#include <errno.h>
#include <malloc.h>
#include <stddef.h>

#include <atomic>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
}

namespace {

std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> base{0};
std::atomic<bool> paused{false};

inline void added(void *p) {
  if (p == nullptr) return;
  int64_t now = live.fetch_add((int64_t)malloc_usable_size(p),
                               std::memory_order_relaxed) +
                (int64_t)malloc_usable_size(p);
  if (paused.load(std::memory_order_relaxed)) {
    /* Host work: count it live, but move the baseline with it. */
    base.fetch_add((int64_t)malloc_usable_size(p), std::memory_order_relaxed);
    return;
  }
  int64_t old = peak.load(std::memory_order_relaxed);
  while (now - base.load(std::memory_order_relaxed) > old &&
         !peak.compare_exchange_weak(old, now - base.load(std::memory_order_relaxed),
                                     std::memory_order_relaxed)) {
  }
}

inline void removed(void *p) {
  if (p == nullptr) return;
  live.fetch_sub((int64_t)malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

namespace bench {

void heapResetPeak() {
  base.store(live.load());
  peak.store(0);
}

int64_t heapPeakSinceReset() { return peak.load(); }

int64_t heapLive() { return live.load(); }

void heapPause(bool on) { paused.store(on); }

} // namespace bench

extern "C" {

void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  added(p);
  return p;
}

void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  added(p);
  return p;
}

void *realloc(void *old, size_t n) {
  if (old == nullptr) return malloc(n);
  if (n == 0) {
    free(old);
    return nullptr;
  }
  size_t before = malloc_usable_size(old);
  void *p = __libc_realloc(old, n);
  if (p == nullptr) return nullptr; /* old is still live */
  live.fetch_sub((int64_t)before, std::memory_order_relaxed);
  added(p);
  return p;
}

void free(void *p) {
  removed(p);
  __libc_free(p);
}

void *memalign(size_t align, size_t n) {
  void *p = __libc_memalign(align, n);
  added(p);
  return p;
}

void *aligned_alloc(size_t align, size_t n) { return memalign(align, n); }

int posix_memalign(void **out, size_t align, size_t n) {
  if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
  void *p = memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

} // extern "C"
