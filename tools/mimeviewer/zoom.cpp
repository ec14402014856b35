/*
 * zoom.cpp -- fonts at a DPI and a zoom.
 */
#include "zoom.h"

#include <algorithm>

namespace viewer {

namespace {

const int kSteps[] = {50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
constexpr int kStepCount = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
constexpr int kPointSize = 10;

} // namespace

int zoomStep(int zoom, int direction) {
  if (direction > 0) {
    for (int step : kSteps)
      if (step > zoom) return step;
    return kSteps[kStepCount - 1];
  }
  for (int i = kStepCount - 1; i >= 0; --i)
    if (kSteps[i] < zoom) return kSteps[i];
  return kSteps[0];
}

void freeFonts(Fonts *fonts) {
  if (fonts->text != nullptr) DeleteObject(fonts->text);
  if (fonts->link != nullptr) DeleteObject(fonts->link);
  freeFallbackFonts(fonts->fallback);
  fonts->text = fonts->link = nullptr;
  fonts->fallback = nullptr;
}

void makeFonts(HDC measure, int dpi, int zoom, Fonts *fonts) {
  freeFonts(fonts);
  fonts->dpiX = fonts->dpiY = MulDiv(dpi, zoom, 100);
  int height = -MulDiv(kPointSize, fonts->dpiY, 72);
  /* DEFAULT_CHARSET: the face for every script it has; the others come
   * from fallback fonts (fallback.h).  Exact colours on screen and in captures: no
   * smoothing. */
  for (int underline = 0; underline < 2; ++underline) {
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    (underline ? fonts->link : fonts->text) = font;
  }
  fonts->fallback = newFallbackFonts(height);
  HGDIOBJ old = SelectObject(measure, fonts->text);
  TEXTMETRICW metrics;
  GetTextMetricsW(measure, &metrics);
  SelectObject(measure, old);
  fonts->lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  if (fonts->lineHeight <= 0) fonts->lineHeight = 16;
  /* The small icon at the monitor's DPI, however large the text. */
  fonts->icon = std::min(MulDiv(16, dpi, 96), fonts->lineHeight);
}

} // namespace viewer
