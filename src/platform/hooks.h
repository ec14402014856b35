/*
 * hooks.h -- fault injection and live counts for the tests.
 *
 * Only the test build of the core (compiled with MIME_TEST_HOOKS, linked by
 * the tests and the fuzzers) has them.  In the shipped libraries the checks
 * compile to nothing: no countdown, no counter, no symbol.
 */
#ifndef MIME_HOOKS_H
#define MIME_HOOKS_H

#include <stdint.h>

#ifdef MIME_TEST_HOOKS

/* Countdowns: -1 never fails; n > 0 lets n calls succeed and fails the next
 * one (and every later one while failSticky is set).  The counters are not
 * locked: tests that use them run on one thread. */
typedef struct MimePlatformHooks {
  int32_t allocFailAfter;  /* mimePlatformRealloc */
  int32_t handleFailAfter; /* mimePlatformAllocHandle */
  int32_t writeFailAfter;  /* mimePlatformWriteFile */
  int32_t failSticky;
  int32_t liveBlocks;      /* heap blocks not yet freed */
  int32_t liveHandles;     /* handles not yet freed */
  int32_t converterOpens;  /* charset converters opened */
  int32_t liveConverters;  /* charset converters not yet closed */
} MimePlatformHooks;

extern MimePlatformHooks mimePlatformHooks;

/* Consumes one step of a countdown and says whether this call must fail. */
int mimePlatformHookFails(int32_t *countdown);

#define MIME_HOOK_FAILS(countdown) mimePlatformHookFails(&mimePlatformHooks.countdown)
#define MIME_HOOK_COUNT(counter, delta) ((void)(mimePlatformHooks.counter += (delta)))

#else

#define MIME_HOOK_FAILS(countdown) 0
#define MIME_HOOK_COUNT(counter, delta) ((void)0)

#endif

#endif
