/* The test build's fault-injection countdowns (see hooks.h). */
#include "hooks.h"

MimePlatformHooks mimePlatformHooks = {-1, -1, -1, 0, 0, 0, 0, 0};

int mimePlatformHookFails(int32_t *countdown) {
  if (*countdown < 0) return 0;
  if (*countdown > 0) {
    --*countdown;
    return 0;
  }
  if (!mimePlatformHooks.failSticky) *countdown = -1;
  return 1;
}
