/*
 * progress.cpp -- the progress bar.
 */
#include "progress.h"

#include <stdio.h>

namespace mv {

// Draws a progress bar on stderr, redrawing only when the percentage changes, until clearProgress
// wipes it.
void drawProgress(void *user, int32_t percent) {
  Progress *p = static_cast<Progress *>(user);
  if (!p->enabled) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // Maps one stage onto its share of the bar: from 50, span 50 and 40 percent give 70, which fills
  // 28 of 40 cells.
  percent = p->from + percent * p->span / 100;
  if (percent == p->drawn) return;
  if (!p->shown &&
      std::chrono::steady_clock::now() - p->start < std::chrono::milliseconds(300))
    return;
  constexpr int kWidth = 40;
  int filled = percent * kWidth / 100;
  fprintf(stderr, "\rmimeview: reading [%.*s%.*s] %3d%%", filled,
          "########################################", kWidth - filled,
          "                                        ", percent);
  fflush(stderr);
  p->shown = true;
  p->drawn = percent;
}

void clearProgress(Progress *p) {
  if (!p->shown) return;
  // The bar takes 65 columns, so 66 spaces cover it.
  fprintf(stderr, "\r%66s\r", "");
  fflush(stderr);
  p->shown = false;
}

} // namespace mv
