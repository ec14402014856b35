/*
 * peer.h -- the peer MIME library, parsing the same bytes and walking
 * every part, reading the content of its text parts.
 */
#ifndef MIME_BENCH_PEER_H
#define MIME_BENCH_PEER_H

#include <stddef.h>
#include <stdint.h>

namespace bench {

/* False when the benchmark was built without the peer. */
bool peerAvailable();
void peerInit();
/* Opaque copy of the message the peer reads from. */
void *peerPrepare(const char *bytes, size_t n);
void peerRelease(void *prepared);
/* Parses and walks; returns the number of content bytes read. */
uint64_t peerParse(void *prepared);

} // namespace bench

#endif
