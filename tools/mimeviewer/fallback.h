/*
 * fallback.h -- text in fonts that have its glyphs.  The text font lacks
 * whole scripts (Courier New has no Japanese, Chinese or Korean), and the
 * system's font linking may not cover it, so the characters it has no
 * glyph for are measured and drawn in another installed font that has
 * them, chosen once for each 256-character block.  Layout, hit-testing
 * and painting all go through these functions, so what is measured is
 * what is drawn.
 */
#ifndef MIMEVIEWER_FALLBACK_H
#define MIMEVIEWER_FALLBACK_H

#include <windows.h>

#include <stdint.h>

namespace viewer {

struct Fonts;

/* Fallback fonts at one size: made as they are first needed, freed with
 * the fonts they stand in for. */
struct FallbackFonts;
FallbackFonts *newFallbackFonts(int height);
void freeFallbackFonts(FallbackFonts *fallback);

/* The width of text[0, n) in font (fonts' text or link font) on dc, the
 * glyphs the font lacks in their fallback.  maxWidth and fit as for
 * GetTextExtentExPointW: with fit, the units that fit in maxWidth. */
int textWidth(HDC dc, const Fonts &fonts, HFONT font, const wchar_t *text, uint32_t n,
              int maxWidth = 0, int *fit = nullptr);
/* Draws text[0, n) at x, y as textWidth measures it; font is selected
 * into dc again after. */
void drawText(HDC dc, const Fonts &fonts, HFONT font, int x, int y, const wchar_t *text,
              uint32_t n);

} // namespace viewer

#endif /* MIMEVIEWER_FALLBACK_H */
