/*
 * fallback.cpp -- the characters a font lacks, in a font that has them.
 */
#include "fallback.h"

#include <map>
#include <string>
#include <vector>

#include "layout.h"

namespace viewer {

struct FallbackFonts {
  int height = 0;
  /* The fonts made so far, by face: plain and underlined. */
  std::map<int, HFONT> made[2];
};

namespace {

constexpr WORD kMissing = 0xFFFF; /* GetGlyphIndicesW's mark for no glyph */
constexpr int kUnknown = -2, kNone = -1;

/* Faces that have the scripts a text font most often lacks, on Windows and
 * on the systems wine runs on. */
const wchar_t *const kWellKnown[] = {
    L"MS Gothic",           L"Yu Gothic",           L"Meiryo",
    L"MS Mincho",           L"SimSun",              L"Microsoft YaHei",
    L"Malgun Gothic",       L"Gulim",               L"WenQuanYi Micro Hei",
    L"WenQuanYi Zen Hei",   L"Noto Sans CJK JP",    L"Noto Sans Mono CJK JP",
    L"Droid Sans Fallback", L"Arial Unicode MS",
};

int CALLBACK addFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM list) {
  auto *faces = reinterpret_cast<std::vector<std::wstring> *>(list);
  std::wstring face = font->lfFaceName;
  /* Vertical faces ("@MS Gothic") draw their glyphs turned; bitmap faces
   * come in a few sizes only. */
  if (face.empty() || face[0] == L'@' || !(type & TRUETYPE_FONTTYPE)) return 1;
  for (const std::wstring &known : *faces)
    if (_wcsicmp(known.c_str(), face.c_str()) == 0) return 1;
  faces->push_back(face);
  return 1;
}

/* The faces that may stand in, best first: the well-known ones, then those
 * installed for the Japanese, Korean and Chinese character sets.  Found
 * once: the installed fonts do not change under a running window. */
const std::vector<std::wstring> &candidates(HDC dc) {
  static std::vector<std::wstring> faces;
  static bool found = false;
  if (found) return faces;
  found = true;
  faces.assign(std::begin(kWellKnown), std::end(kWellKnown));
  const BYTE charsets[] = {SHIFTJIS_CHARSET, HANGUL_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET};
  for (BYTE charset : charsets) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    EnumFontFamiliesExW(dc, &wanted, addFace, reinterpret_cast<LPARAM>(&faces), 0);
  }
  return faces;
}

HFONT createFace(const std::wstring &face, int height, bool underline) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

bool hasGlyph(HDC dc, HFONT font, wchar_t c) {
  HGDIOBJ old = SelectObject(dc, font);
  WORD glyph = kMissing;
  DWORD done = GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  return done == 1 && glyph != kMissing;
}

/* The face for c's block of 256 characters (an index into candidates), or
 * kNone.  Chosen by the first character of the block asked for, whatever
 * the size, and kept for the process. */
int faceFor(HDC dc, wchar_t c) {
  static int chosen[256];
  static bool ready = false;
  if (!ready) {
    for (int &face : chosen) face = kUnknown;
    ready = true;
  }
  int &face = chosen[c >> 8];
  if (face != kUnknown) return face;
  face = kNone;
  const std::vector<std::wstring> &faces = candidates(dc);
  for (size_t i = 0; i < faces.size() && face == kNone; ++i) {
    HFONT probe = createFace(faces[i], -16, false);
    if (probe != nullptr && hasGlyph(dc, probe, c)) face = static_cast<int>(i);
    if (probe != nullptr) DeleteObject(probe);
  }
  return face;
}

bool isSurrogate(wchar_t c) { return c >= 0xD800 && c < 0xE000; }

/* The font c is drawn in when font has no glyph for it: its block's
 * fallback at the fonts' size, or font itself when none has it. */
HFONT fallbackFor(HDC dc, const Fonts &fonts, HFONT font, wchar_t c) {
  if (isSurrogate(c)) return font;
  int face = faceFor(dc, c);
  if (face < 0) return font;
  bool underline = font == fonts.link;
  HFONT &made = fonts.fallback->made[underline ? 1 : 0][face];
  if (made == nullptr)
    made = createFace(candidates(dc)[static_cast<size_t>(face)], fonts.fallback->height, underline);
  if (made == nullptr || !hasGlyph(dc, made, c)) return font;
  return made;
}

/* Calls each(font, begin, end) for the spans of text[0, n) drawn in one
 * font, left to right; font is selected into dc on return.  Text whose
 * every glyph the font has is one span, asked about once. */
template <typename Each>
void eachSpan(HDC dc, const Fonts &fonts, HFONT font, const wchar_t *text, uint32_t n,
              Each each) {
  SelectObject(dc, font);
  static std::vector<WORD> glyphs;
  bool missing = false;
  if (n > 0 && fonts.fallback != nullptr) {
    glyphs.resize(n);
    if (GetGlyphIndicesW(dc, text, static_cast<int>(n), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == n)
      for (uint32_t i = 0; i < n && !missing; ++i) missing = glyphs[i] == kMissing;
  }
  if (!missing) {
    each(font, 0, n);
    return;
  }
  uint32_t begin = 0;
  HFONT current = font;
  for (uint32_t i = 0; i < n; ++i) {
    HFONT f = glyphs[i] == kMissing ? fallbackFor(dc, fonts, font, text[i]) : font;
    if (f != current && i > begin) {
      each(current, begin, i);
      begin = i;
    }
    current = f;
  }
  each(current, begin, n);
  SelectObject(dc, font);
}

int ascent(HDC dc) {
  TEXTMETRICW metrics;
  return GetTextMetricsW(dc, &metrics) ? metrics.tmAscent : 0;
}

} // namespace

FallbackFonts *newFallbackFonts(int height) {
  FallbackFonts *fallback = new FallbackFonts;
  fallback->height = height;
  return fallback;
}

void freeFallbackFonts(FallbackFonts *fallback) {
  if (fallback == nullptr) return;
  for (auto &fonts : fallback->made)
    for (auto &made : fonts)
      if (made.second != nullptr) DeleteObject(made.second);
  delete fallback;
}

int textWidth(HDC dc, const Fonts &fonts, HFONT font, const wchar_t *text, uint32_t n,
              int maxWidth, int *fit) {
  int width = 0, fitted = 0;
  bool fitting = fit != nullptr;
  eachSpan(dc, fonts, font, text, n, [&](HFONT f, uint32_t begin, uint32_t end) {
    SelectObject(dc, f);
    SIZE size{0, 0};
    int spanFit = 0;
    /* GDI measures at most INT_MAX units; a piece is far shorter. */
    GetTextExtentExPointW(dc, text + begin, static_cast<int>(end - begin),
                          maxWidth > width ? maxWidth - width : 0, fitting ? &spanFit : nullptr,
                          nullptr, &size);
    if (fitting) {
      fitted += spanFit;
      fitting = static_cast<uint32_t>(spanFit) == end - begin;
    }
    width += size.cx;
  });
  if (fit != nullptr) *fit = fitted;
  return width;
}

void drawText(HDC dc, const Fonts &fonts, HFONT font, int x, int y, const wchar_t *text,
              uint32_t n) {
  int baseline = -1;
  eachSpan(dc, fonts, font, text, n, [&](HFONT f, uint32_t begin, uint32_t end) {
    UINT count = end - begin;
    if (f == font && begin == 0 && end == n) {
      ExtTextOutW(dc, x, y, 0, nullptr, text, count, nullptr);
      return;
    }
    /* The spans share the text font's baseline. */
    if (baseline < 0) baseline = ascent(dc);
    SelectObject(dc, f);
    int top = f == font ? y : y + baseline - ascent(dc);
    ExtTextOutW(dc, x, top, 0, nullptr, text + begin, count, nullptr);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text + begin, static_cast<int>(count), &size);
    x += size.cx;
  });
}

} // namespace viewer
