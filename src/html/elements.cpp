/*
 * What each tag does to the text: blocks begin lines, some after a blank
 * line; list items get a bullet or their number, table cells a " | "
 * between them, quotes their "> "; links are followed by their address,
 * images stand as their alt text; the content of script, style, title and
 * the other raw-text elements, and of template, is never shown.  Every
 * other tag is nothing but its text.
 */
#include <string.h>

#include "parts.h"

namespace {

enum Kind {
  KIND_NONE,
  KIND_LINE,      /* begins and ends a line */
  KIND_PARAGRAPH, /* the same after and before a blank line */
  KIND_BR,
  KIND_LIST,      /* ul, ol */
  KIND_ITEM,
  KIND_ROW,
  KIND_CELL,
  KIND_QUOTE,
  KIND_PRE,
  KIND_LINK,
  KIND_IMAGE,
  KIND_TEMPLATE,
  KIND_RAW        /* its text ends at its own end tag only */
};

struct Element {
  char name[11];
  Kind kind;
  int raw; /* KIND_RAW: its number in kRawNames, from 1 */
};

/* The raw-text elements, in the order mimeHtmlRawName numbers them from 1. */
const char kRawNames[][9] = {"script", "style", "title", "textarea",
                             "xmp", "iframe", "noembed", "noframes"};

/* Sorted by name, for a binary search. */
constexpr Element kElements[] = {
    {"a", KIND_LINK, 0},
    {"address", KIND_LINE, 0},
    {"article", KIND_LINE, 0},
    {"aside", KIND_LINE, 0},
    {"blockquote", KIND_QUOTE, 0},
    {"br", KIND_BR, 0},
    {"caption", KIND_LINE, 0},
    {"center", KIND_LINE, 0},
    {"dd", KIND_LINE, 0},
    {"details", KIND_LINE, 0},
    {"div", KIND_LINE, 0},
    {"dl", KIND_LINE, 0},
    {"dt", KIND_LINE, 0},
    {"fieldset", KIND_LINE, 0},
    {"figcaption", KIND_LINE, 0},
    {"figure", KIND_LINE, 0},
    {"footer", KIND_LINE, 0},
    {"form", KIND_LINE, 0},
    {"h1", KIND_PARAGRAPH, 0},
    {"h2", KIND_PARAGRAPH, 0},
    {"h3", KIND_PARAGRAPH, 0},
    {"h4", KIND_PARAGRAPH, 0},
    {"h5", KIND_PARAGRAPH, 0},
    {"h6", KIND_PARAGRAPH, 0},
    {"header", KIND_LINE, 0},
    {"hr", KIND_PARAGRAPH, 0},
    {"iframe", KIND_RAW, 6},
    {"img", KIND_IMAGE, 0},
    {"legend", KIND_LINE, 0},
    {"li", KIND_ITEM, 0},
    {"listing", KIND_PRE, 0},
    {"main", KIND_LINE, 0},
    {"menu", KIND_LIST, 0},
    {"nav", KIND_LINE, 0},
    {"noembed", KIND_RAW, 7},
    {"noframes", KIND_RAW, 8},
    {"ol", KIND_LIST, 0},
    {"option", KIND_LINE, 0},
    {"p", KIND_PARAGRAPH, 0},
    {"pre", KIND_PRE, 0},
    {"script", KIND_RAW, 1},
    {"section", KIND_LINE, 0},
    {"style", KIND_RAW, 2},
    {"summary", KIND_LINE, 0},
    {"table", KIND_LINE, 0},
    {"td", KIND_CELL, 0},
    {"template", KIND_TEMPLATE, 0},
    {"textarea", KIND_RAW, 4},
    {"th", KIND_CELL, 0},
    {"title", KIND_RAW, 3},
    {"tr", KIND_ROW, 0},
    {"ul", KIND_LIST, 0},
    {"xmp", KIND_RAW, 5},
};

constexpr int kElementCount = (int)(sizeof kElements / sizeof kElements[0]);

/* Where the names of each first letter begin in the table (it is sorted,
 * so they lie together): kElementCount for a letter no name begins with. */
struct MimeHtmlLetterIndex {
  int at[26];
};
constexpr MimeHtmlLetterIndex mimeHtmlIndexLetters() {
  MimeHtmlLetterIndex index{};
  for (int c = 0; c < 26; ++c) {
    index.at[c] = kElementCount;
    for (int k = kElementCount - 1; k >= 0; --k)
      if (kElements[k].name[0] == 'a' + c) index.at[c] = k;
  }
  return index;
}
constexpr MimeHtmlLetterIndex kFirstOfLetter = mimeHtmlIndexLetters();

constexpr bool mimeHtmlLettersTogether() {
  for (int k = 1; k < kElementCount; ++k)
    if (kElements[k].name[0] < kElements[k - 1].name[0]) return false;
  return true;
}
static_assert(mimeHtmlLettersTogether(), "the elements are sorted by name");

/* 1 when the n bytes at a and b are the same (names are short: no call). */
inline int mimeHtmlSameBytes(const char *a, const char *b, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return 0;
  return 1;
}

/* The tag's element: its name is compared with the names of its first
 * letter only (found by the index), and over its own length. */
Kind mimeHtmlKindOf(const MimeHtmlState *h, int *raw) {
  *raw = 0;
  const int32_t len = h->tagNameLen;
  if (len < 1 || len > (int32_t)sizeof kElements[0].name - 1) return KIND_NONE;
  const char first = h->tagName[0];
  if (first < 'a' || first > 'z') return KIND_NONE;
  int k = kFirstOfLetter.at[first - 'a'];
  for (; k < kElementCount && kElements[k].name[0] == first; ++k) {
    if (kElements[k].name[len] == '\0' && mimeHtmlSameBytes(kElements[k].name, h->tagName, len)) {
      *raw = kElements[k].raw;
      return kElements[k].kind;
    }
  }
  return KIND_NONE;
}

template <size_t N>
int mimeHtmlStartsNoCase(const char *text, size_t n, const char (&prefix)[N]) {
  const size_t m = N - 1;
  if (n < m) return 0;
  for (size_t k = 0; k < m; ++k)
    if ((text[k] | 0x20) != prefix[k]) return 0;
  return 1;
}

/* A link's kept address, when it is one worth showing: http, https or
 * mailto, whole, without its blanks around. */
void mimeHtmlOpenLink(MimeHtmlState *h) {
  h->linkOpen = 1;
  h->linkTextLen = 0;
  h->linkTextOver = 0;
  h->hrefLen = 0;
  if (!h->keepSet || h->keepOver) return;
  const char *v = h->keep;
  size_t n = (size_t)h->keepLen;
  while (n > 0 && *v == ' ') ++v, --n;
  while (n > 0 && v[n - 1] == ' ') --n;
  if (!mimeHtmlStartsNoCase(v, n, "http://") && !mimeHtmlStartsNoCase(v, n, "https://") &&
      !mimeHtmlStartsNoCase(v, n, "mailto:"))
    return;
  /* Browsers drop the line ends and TABs of an address; no other control
   * byte is shown either. */
  int32_t m = 0;
  for (size_t k = 0; k < n; ++k)
    if ((unsigned char)v[k] >= ' ' && v[k] != 0x7F) h->href[m++] = v[k];
  h->hrefLen = m;
}

/* The image's alt text in brackets, its white space collapsed. */
void mimeHtmlImage(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (!h->keepSet || h->keepLen == 0) return;
  mimeHtmlText(w, "[", 1);
  mimeHtmlFlow(w, reinterpret_cast<const unsigned char *>(h->keep), (size_t)h->keepLen);
  h->space = 0;
  mimeHtmlText(w, "]", 1);
}

void mimeHtmlList(MimeHtmlOut *w, int end, int ordered) {
  MimeHtmlState *h = w->h;
  if (end) {
    if (h->lists > 0) --h->lists;
  } else {
    if (h->lists < MIME_HTML_LISTS) h->listNumber[h->lists] = ordered ? 1 : 0;
    ++h->lists;
  }
  mimeHtmlBlock(w, h->lists == 0 || (!end && h->lists == 1) ? 2 : 1);
}

void mimeHtmlItem(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  mimeHtmlBlock(w, 1);
  h->itemDue = 1;
  h->itemLevel = h->lists > 0 ? h->lists : 1;
  h->itemNumber = 0;
  if (h->lists > 0 && h->lists <= MIME_HTML_LISTS) {
    int32_t *next = &h->listNumber[h->lists - 1];
    h->itemNumber = *next;
    if (*next > 0 && *next < 99999) ++*next;
  }
}

} // namespace

const char *mimeHtmlRawName(int k) { return kRawNames[k - 1]; }

int mimeHtmlKeepsAttribute(const MimeHtmlState *h) {
  if (h->endTag || h->keepSet) return 0;
  if (h->tagNameLen == 1 && h->tagName[0] == 'a')
    return h->attrNameLen == 4 && memcmp(h->attrName, "href", 4) == 0;
  if (h->tagNameLen == 3 && memcmp(h->tagName, "img", 3) == 0)
    return h->attrNameLen == 3 && memcmp(h->attrName, "alt", 3) == 0;
  return 0;
}

void mimeHtmlEndLink(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (!h->linkOpen) return;
  h->linkOpen = 0;
  if (h->hrefLen == 0) return;
  const char *text = h->linkText;
  size_t n = (size_t)h->linkTextLen;
  while (n > 0 && *text == ' ') ++text, --n;
  while (n > 0 && text[n - 1] == ' ') --n;
  const char *href = h->href;
  size_t m = (size_t)h->hrefLen;
  const int same = !h->linkTextOver &&
                   ((n == m && memcmp(text, href, n) == 0) ||
                    (mimeHtmlStartsNoCase(href, m, "mailto:") && n == m - 7 &&
                     memcmp(text, href + 7, n) == 0));
  if (same) return;
  mimeHtmlSpace(w);
  mimeHtmlText(w, "<", 1);
  mimeHtmlText(w, href, m);
  mimeHtmlText(w, ">", 1);
}

int mimeHtmlTag(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  int raw = 0;
  const Kind kind = mimeHtmlKindOf(h, &raw);
  const int end = h->endTag;
  switch (kind) {
  case KIND_NONE: break;
  case KIND_LINE: mimeHtmlBlock(w, 1); break;
  case KIND_PARAGRAPH: mimeHtmlBlock(w, 2); break;
  case KIND_BR: mimeHtmlLineBreak(w); break;
  case KIND_LIST: mimeHtmlList(w, end, strcmp(h->tagName, "ol") == 0); break;
  case KIND_ITEM:
    if (end) {
      mimeHtmlBlock(w, 1);
    } else {
      mimeHtmlItem(w);
    }
    break;
  case KIND_ROW:
    mimeHtmlBlock(w, 1);
    h->cells = 0;
    break;
  case KIND_CELL:
    if (end) break;
    if (h->cells > 0 && h->lineText) {
      mimeHtmlText(w, " |", 2);
      mimeHtmlSpace(w);
    }
    ++h->cells;
    break;
  case KIND_QUOTE:
    if (end && h->quotes > 0) --h->quotes;
    mimeHtmlBlock(w, 2);
    if (!end) ++h->quotes;
    break;
  case KIND_PRE:
    if (end && h->pre > 0) --h->pre;
    mimeHtmlBlock(w, 2);
    if (!end) ++h->pre;
    break;
  case KIND_LINK:
    mimeHtmlEndLink(w);
    if (!end) mimeHtmlOpenLink(h);
    break;
  case KIND_IMAGE:
    if (!end) mimeHtmlImage(w);
    break;
  case KIND_TEMPLATE:
    if (!end) {
      ++h->templates;
    } else if (h->templates > 0) {
      --h->templates;
    }
    break;
  case KIND_RAW:
    return end ? 0 : raw;
  }
  return 0;
}
