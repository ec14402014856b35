/*
 * progress.h -- the progress bar on standard error while a message is read.
 */
#ifndef MIMEVIEW_PROGRESS_H
#define MIMEVIEW_PROGRESS_H

#include <stdint.h>

#include <chrono>

namespace mv {

struct Progress {
  bool enabled = false;
  bool shown = false;
  int32_t drawn = -1;
  std::chrono::steady_clock::time_point start;
  /* The part of the bar this conversion fills, when the message is read
   * twice. */
  int32_t from = 0, span = 100;
};

/* A ProgressFn (host.h) over a Progress; draws only once reading has taken
 * a moment, so small messages never flash a bar. */
void drawProgress(void *user, int32_t percent);
/* Removes the bar, if one is shown. */
void clearProgress(Progress *p);

} // namespace mv

#endif /* MIMEVIEW_PROGRESS_H */
