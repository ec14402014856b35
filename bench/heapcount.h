/*
 * heapcount.h -- live and peak heap bytes of the whole process, counted by
 * the malloc family this benchmark binary defines over the C library's own.
 */
#ifndef MIME_BENCH_HEAPCOUNT_H
#define MIME_BENCH_HEAPCOUNT_H

#include <stdint.h>

namespace bench {

/* Starts a window: the peak is set to the bytes live now. */
void heapResetPeak();
/* Peak live bytes since heapResetPeak(), less the bytes live at that time. */
int64_t heapPeakSinceReset();
int64_t heapLive();
/* While paused (host work such as loading a library), nothing is counted
 * as the library's. */
void heapPause(bool paused);

} // namespace bench

#endif
