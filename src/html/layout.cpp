/*
 * The layout of html text: words and the blanks between them, line ends,
 * blank lines between blocks, the "> " of quoted lines and the bullet or
 * number of a list item, written as lines of text; a blank line is a line
 * end alone, and the sink says how a line ends.
 */
#include <stdio.h>
#include <string.h>

#include "parts.h"
#include "words.h"

namespace {

enum { MIME_HTML_BREAKS_MAX = 3 }; /* line ends in a row: two blank lines */

/* One line end, by the sink's rule. */
void mimeHtmlWriteBreak(MimeHtmlOut *w) {
  w->o = w->sink->lineEnd(w->sink, w->o);
  w->h->lineText = 0;
  ++w->h->breaks;
}

/* The line ends the blocks before the next text asked for. */
void mimeHtmlWantedBreaks(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (h->anyText)
    while (h->breaks < h->wantBreaks) mimeHtmlWriteBreak(w);
  h->wantBreaks = 0;
}

/* What a line begins with: "> " for each quote level (four at most),
 * then the due item's indent and bullet or number. */
void mimeHtmlLineStart(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  const int quotes = h->quotes < MIME_HTML_QUOTES_SHOWN ? h->quotes : MIME_HTML_QUOTES_SHOWN;
  for (int k = 0; k < quotes; ++k) mimeHtmlPut(w, "> ", 2);
  if (h->itemDue) {
    int indent = h->itemLevel - 1;
    if (indent > MIME_HTML_INDENTS_SHOWN) indent = MIME_HTML_INDENTS_SHOWN;
    for (int k = 0; k < indent; ++k) mimeHtmlPut(w, "  ", 2);
    if (h->itemNumber > 0) {
      char number[16];
      const int digits = snprintf(number, sizeof number, "%d. ", (int)h->itemNumber);
      for (int k = 0; k < digits; ++k) *w->o++ = (unsigned char)number[k];
    } else {
      mimeHtmlPut(w, "* ", 2);
    }
    h->itemDue = 0;
  }
  h->lineText = 1;
  h->anyText = 1;
  h->breaks = 0;
  h->space = 0;
}

/* Keeps a link's text, to compare with its address when it ends. */
void mimeHtmlKeepLinkText(MimeHtmlState *h, const char *text, size_t n) {
  if (!h->linkOpen) return;
  size_t room = (size_t)(MIME_HTML_KEEP_MAX - h->linkTextLen);
  if (n > room) {
    h->linkTextOver = 1;
    n = room;
  }
  memcpy(h->linkText + h->linkTextLen, text, n);
  h->linkTextLen += (int32_t)n;
}

/* A white-space byte of a pre element: blanks are text, line ends are
 * line ends (CR LF one). */
void mimeHtmlPreBlank(MimeHtmlOut *w, unsigned char c) {
  MimeHtmlState *h = w->h;
  const int pairedLf = c == '\n' && h->lastCr;
  h->lastCr = c == '\r';
  if (pairedLf) return;
  if (c == '\n' || c == '\r') {
    mimeHtmlWantedBreaks(w);
    if (h->lineText || h->anyText) mimeHtmlWriteBreak(w);
  } else if (c == '\f') {
    /* a page feed shows as nothing */
  } else {
    mimeHtmlText(w, " ", 1);
  }
}

} // namespace

void mimeHtmlTextAfter(MimeHtmlOut *w, const char *text, size_t n) {
  MimeHtmlState *h = w->h;
  if (h->templates > 0 || n == 0) return;
  if (h->wantBreaks > 0) mimeHtmlWantedBreaks(w); /* a block ends the line */
  if (!h->lineText) {
    mimeHtmlLineStart(w);
  } else if (h->space) {
    mimeHtmlPut(w, " ", 1);
    mimeHtmlKeepLinkText(h, " ", 1);
    h->space = 0;
  }
  mimeHtmlPut(w, text, n);
  mimeHtmlKeepLinkText(h, text, n);
}

void mimeHtmlLineBreak(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (h->templates > 0 || !h->anyText) return;
  mimeHtmlWantedBreaks(w);
  if (h->breaks < MIME_HTML_BREAKS_MAX) mimeHtmlWriteBreak(w);
  h->space = 0;
}

void mimeHtmlWhiteSpace(MimeHtmlOut *w, unsigned char c) {
  MimeHtmlState *h = w->h;
  if (!mimeHtmlIsBlankByte(c)) {
    /* a control byte (NUL among them): never on screen */
  } else if (h->pre > 0) {
    if (h->templates == 0) mimeHtmlPreBlank(w, c);
  } else {
    mimeHtmlSpace(w);
  }
}

void mimeHtmlFlow(MimeHtmlOut *w, const unsigned char *bytes, size_t n) {
  MimeHtmlFlowScan scan = {bytes, bytes + n};
  mimeHtmlWords<false>(w, scan, bytes, bytes + n);
}

void mimeHtmlFinishLines(MimeHtmlOut *w) {
  if (w->h->lineText) mimeHtmlWriteBreak(w);
}
