/*
 * live.h -- the test build's counts around a case (see platform/hooks.h):
 * the blocks and handles alive when a case starts must all be gone at its
 * end, and the fault countdowns go back to "never fails" whatever it did.
 */
#ifndef MIME_TEST_LIVE_H
#define MIME_TEST_LIVE_H

#include <gtest/gtest.h>

#include <string>

#include "platform/hooks.h"

namespace th {

struct Live {
  int32_t blocks = mimePlatformHooks.liveBlocks;
  int32_t handles = mimePlatformHooks.liveHandles;
  void expectAllFreed(const std::string &what = "") const {
    EXPECT_EQ(mimePlatformHooks.liveBlocks, blocks) << what << ": heap blocks leaked";
    EXPECT_EQ(mimePlatformHooks.liveHandles, handles) << what << ": handles leaked";
  }
};

struct HookReset {
  ~HookReset() {
    mimePlatformHooks.allocFailAfter = -1;
    mimePlatformHooks.handleFailAfter = -1;
    mimePlatformHooks.writeFailAfter = -1;
    mimePlatformHooks.failSticky = 0;
  }
};

} // namespace th

#endif
