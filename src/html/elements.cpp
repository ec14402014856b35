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
  int arg; /* KIND_RAW: its number in kRawNames, from 1; KIND_LIST: 1 when ordered */
};

/* The raw-text elements, in the order mimeHtmlRawName numbers them from 1. */
const char kRawNames[][9] = {"script", "style", "title", "textarea",
                             "xmp", "iframe", "noembed", "noframes"};

/* The elements, numbered from 1 in this order (0: any other name). */
constexpr Element kElements[] = {
    {"", KIND_NONE, 0},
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
    {"ol", KIND_LIST, 1},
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
enum { MIME_HTML_ELEMENT_NAME_MAX = (int)sizeof kElements[0].name - 1 };

/* The number of the element of a kind (the first one). */
constexpr int mimeHtmlFirstOfKind(Kind kind) {
  int k = 1;
  while (k < kElementCount && kElements[k].kind != kind) ++k;
  return k;
}
/* The elements that keep an attribute's value. */
constexpr int kLinkElement = mimeHtmlFirstOfKind(KIND_LINK);
constexpr int kImageElement = mimeHtmlFirstOfKind(KIND_IMAGE);

/* A name of at most MIME_HTML_ELEMENT_NAME_MAX bytes as two numbers, its
 * first eight bytes and the rest, lowercased, with its length: one
 * comparison a name. */
struct MimeHtmlNameKey {
  uint64_t head;
  uint32_t tail;
  uint32_t len;
};

constexpr bool mimeHtmlSameKey(const MimeHtmlNameKey &a, const MimeHtmlNameKey &b) {
  return a.head == b.head && a.tail == b.tail && a.len == b.len;
}

template <class Byte> constexpr MimeHtmlNameKey mimeHtmlKeyOf(const Byte *name, size_t n) {
  MimeHtmlNameKey key{0, 0, (uint32_t)n};
  for (size_t k = 0; k < n; ++k) {
    const unsigned char c = (unsigned char)name[k];
    const uint64_t lower = (unsigned char)(c - 'A') < 26 ? (c | 0x20u) : c;
    if (k < 8) {
      key.head |= lower << (8 * k);
    } else {
      key.tail |= (uint32_t)lower << (8 * (k - 8));
    }
  }
  return key;
}

/* The key of a name in a text, its first eight bytes read at once where
 * the text holds them. */
inline MimeHtmlNameKey mimeHtmlKeyAt(const unsigned char *name, size_t n, size_t readable) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (readable >= 8) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t head;
    memcpy(&head, name, 8);
    if (n < 8) head &= (1ull << (8 * n)) - 1;
    /* A to Z lowercased, eight at once: bytes below 0x80 from 'A' to 'Z'. */
    const uint64_t low7 = head & (0x7F * ones);
    const uint64_t fromA = low7 + (0x80 - 'A') * ones, pastZ = low7 + (0x80 - 'Z' - 1) * ones;
    head |= (fromA & ~pastZ & ~head & (0x80 * ones)) >> 2;
    MimeHtmlNameKey key = {head, 0, (uint32_t)n};
    if (n > 8) key.tail = mimeHtmlKeyOf(name + 8, n - 8).head;
    return key;
  }
#endif
  (void)readable;
  return mimeHtmlKeyOf(name, n);
}

/* Where each element is found: an open-addressed table of slots by its
 * key, built at compile time (0: an empty slot, k: element k). */
enum { MIME_HTML_ELEMENT_SLOTS = 128 };

constexpr unsigned mimeHtmlSlotOf(const MimeHtmlNameKey &key) {
  const uint64_t mixed = (key.head ^ ((uint64_t)key.tail << 40) ^ key.len) * 0x9E3779B97F4A7C15ull;
  return (unsigned)(mixed >> 57); /* 7 bits, for MIME_HTML_ELEMENT_SLOTS */
}

struct MimeHtmlElementIndex {
  MimeHtmlNameKey key[kElementCount];
  uint8_t slot[MIME_HTML_ELEMENT_SLOTS];
};

constexpr MimeHtmlElementIndex mimeHtmlIndexElements() {
  MimeHtmlElementIndex index{};
  for (int k = 1; k < kElementCount; ++k) {
    index.key[k] = mimeHtmlKeyOf(kElements[k].name, mimeHtmlLength(kElements[k].name));
    unsigned s = mimeHtmlSlotOf(index.key[k]);
    while (index.slot[s] != 0) s = (s + 1) % MIME_HTML_ELEMENT_SLOTS;
    index.slot[s] = (uint8_t)k;
  }
  return index;
}
constexpr MimeHtmlElementIndex kIndex = mimeHtmlIndexElements();

/* The elements of one letter (a, p, ...), by the letter's byte in any
 * case: most tags in mail are these. */
struct MimeHtmlLetterElements {
  uint8_t element[256];
};

constexpr MimeHtmlLetterElements mimeHtmlIndexLetters() {
  MimeHtmlLetterElements index{};
  for (int k = 1; k < kElementCount; ++k) {
    if (kElements[k].name[0] == '\0' || kElements[k].name[1] != '\0') continue;
    const unsigned char c = (unsigned char)kElements[k].name[0];
    index.element[c] = (uint8_t)k;
    index.element[c & ~0x20u] = (uint8_t)k; /* its capital */
  }
  return index;
}
constexpr MimeHtmlLetterElements kLetters = mimeHtmlIndexLetters();

template <size_t N>
int mimeHtmlStartsNoCase(const char *text, size_t n, const char (&prefix)[N]) {
  const size_t m = N - 1;
  if (n < m) return 0;
  for (size_t k = 0; k < m; ++k)
    if ((text[k] | 0x20) != prefix[k]) return 0;
  return 1;
}

/* The bytes at v, of n, before the first control byte or 0x7F: eight a
 * look where they are there. */
size_t mimeHtmlShownBytes(const char *v, size_t n) {
  const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x;
    memcpy(&x, v + k, 8);
    /* A byte below 0x20, or 0x7F (its XOR with 0x7F is 0): a borrow into
     * its high bit where that bit was clear. */
    const uint64_t del = x ^ (0x7F * ones);
    if ((((x - 0x20 * ones) | (del - ones)) & ~x & highs) != 0) break;
  }
  while (k < n && (unsigned char)v[k] >= ' ' && v[k] != 0x7F) ++k;
  return k;
}

/* 1 when the address of n bytes at v begins with a scheme shown: http,
 * https or mailto, each byte compared with 0x20 set (as for case). */
int mimeHtmlShownScheme(const char *v, size_t n) {
  if (n >= 8) {
    const uint64_t seven = mimeHtmlPacked("\xff\xff\xff\xff\xff\xff\xff");
    uint64_t x;
    memcpy(&x, v, 8);
    x |= mimeHtmlPacked("        "); /* 0x20 in every byte */
    return (x & seven) == mimeHtmlPacked("http://") || x == mimeHtmlPacked("https://") ||
           (x & seven) == mimeHtmlPacked("mailto:");
  }
  return mimeHtmlStartsNoCase(v, n, "http://") || mimeHtmlStartsNoCase(v, n, "https://") ||
         mimeHtmlStartsNoCase(v, n, "mailto:");
}

/* A link's kept address, when it is one worth showing: http, https or
 * mailto, whole, without its blanks around. */
void mimeHtmlOpenLink(MimeHtmlState *h, const MimeHtmlKeptValue *kept) {
  h->linkOpen = 1;
  h->linkTextLen = 0;
  h->linkTextOver = 0;
  h->hrefLen = 0;
  if (!kept->set || kept->over) return;
  const char *v = kept->bytes;
  size_t n = kept->len;
  while (n > 0 && *v == ' ') ++v, --n;
  while (n > 0 && v[n - 1] == ' ') --n;
  if (!mimeHtmlShownScheme(v, n)) return;
  /* Browsers drop the line ends and TABs of an address; no other control
   * byte is shown either. */
  const size_t plain = mimeHtmlShownBytes(v, n);
  memcpy(h->href, v, plain);
  int32_t m = (int32_t)plain;
  for (size_t k = plain; k < n; ++k)
    if ((unsigned char)v[k] >= ' ' && v[k] != 0x7F) h->href[m++] = v[k];
  h->hrefLen = m;
}

/* The image's alt text in brackets, its white space collapsed. */
void mimeHtmlImage(MimeHtmlOut *w, const MimeHtmlKeptValue *kept) {
  MimeHtmlState *h = w->h;
  if (!kept->set || kept->len == 0) return;
  mimeHtmlText(w, "[", 1);
  mimeHtmlFlow(w, reinterpret_cast<const unsigned char *>(kept->bytes), kept->len);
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

int mimeHtmlElementOf(const unsigned char *name, size_t n, size_t readable) {
  if (n == 1) return kLetters.element[name[0]];
  if (n < 1 || n > MIME_HTML_ELEMENT_NAME_MAX) return 0;
  const MimeHtmlNameKey key = mimeHtmlKeyAt(name, n, readable);
  for (unsigned s = mimeHtmlSlotOf(key);; s = (s + 1) % MIME_HTML_ELEMENT_SLOTS) {
    const int k = kIndex.slot[s];
    if (k == 0 || mimeHtmlSameKey(kIndex.key[k], key)) return k;
  }
}

const char *mimeHtmlKeptAttribute(int element) {
  return element == kLinkElement ? "href" : element == kImageElement ? "alt" : nullptr;
}

int mimeHtmlTag(MimeHtmlOut *w) {
  const MimeHtmlState *h = w->h;
  const size_t len = h->tagNameLen > MIME_HTML_NAME_MAX ? 0 : (size_t)h->tagNameLen;
  const unsigned char *name = reinterpret_cast<const unsigned char *>(h->tagName);
  const MimeHtmlKeptValue kept = {h->keep, (size_t)h->keepLen, h->keepSet, h->keepOver};
  return mimeHtmlTagDoes(w, mimeHtmlElementOf(name, len, sizeof h->tagName), h->endTag, &kept);
}

int mimeHtmlTagDoes(MimeHtmlOut *w, int element, int end, const MimeHtmlKeptValue *kept) {
  MimeHtmlState *h = w->h;
  const Element &e = kElements[element];
  /* Most tags are inline ones, paragraphs and lines: before the switch,
   * which a processor guesses less well. */
  if (e.kind == KIND_NONE) return 0;
  if (e.kind == KIND_PARAGRAPH || e.kind == KIND_LINE) {
    mimeHtmlBlock(w, e.kind == KIND_PARAGRAPH ? 2 : 1);
    return 0;
  }
  switch (e.kind) {
  case KIND_NONE: break;
  case KIND_LINE: mimeHtmlBlock(w, 1); break;
  case KIND_PARAGRAPH: mimeHtmlBlock(w, 2); break;
  case KIND_BR: mimeHtmlLineBreak(w); break;
  case KIND_LIST: mimeHtmlList(w, end, e.arg); break;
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
    if (h->linkOpen) mimeHtmlEndLink(w);
    if (!end) mimeHtmlOpenLink(h, kept);
    break;
  case KIND_IMAGE:
    if (!end) mimeHtmlImage(w, kept);
    break;
  case KIND_TEMPLATE:
    if (!end) {
      ++h->templates;
    } else if (h->templates > 0) {
      --h->templates;
    }
    break;
  case KIND_RAW:
    return end ? 0 : e.arg;
  }
  return 0;
}
