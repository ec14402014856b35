/* Sanitizer builds keep their own allocator: no heap figures then. */
#include "heapcount.h"

namespace bench {

void heapResetPeak() {}
int64_t heapPeakSinceReset() { return -1; }
int64_t heapLive() { return -1; }
void heapPause(bool) {}

} // namespace bench
