/* Built without the peer library: its figures are skipped. */
#include "peer.h"

namespace bench {

bool peerAvailable() { return false; }
void peerInit() {}
void *peerPrepare(const char *, size_t) { return nullptr; }
void peerRelease(void *) {}
uint64_t peerParse(void *) { return 0; }

} // namespace bench
