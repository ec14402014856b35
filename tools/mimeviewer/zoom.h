/*
 * zoom.h -- the text's size: the fonts made for the monitor's DPI and the
 * zoom (Ctrl+plus, Ctrl+minus, Ctrl+0, Ctrl+wheel), in steps from 50% to
 * 400%.
 */
#ifndef MIMEVIEWER_ZOOM_H
#define MIMEVIEWER_ZOOM_H

#include <windows.h>

#include "layout.h"

namespace viewer {

constexpr int kZoomDefault = 100;

/* The next step up (direction 1) or down (-1) from zoom, or zoom at an end. */
int zoomStep(int zoom, int direction);
/* Fonts for dpi at zoom percent; the old ones (if any) are freed. */
void makeFonts(HDC measure, int dpi, int zoom, Fonts *fonts);
void freeFonts(Fonts *fonts);

} // namespace viewer

#endif /* MIMEVIEWER_ZOOM_H */
