/*
 * parts.h -- how the converter's files meet: the tokenizer
 * (tokenizer.cpp) hands text, references (references.cpp) and tags
 * (elements.cpp) to the layout (layout.cpp), which writes the text.
 */
#ifndef MIME_HTML_PARTS_H
#define MIME_HTML_PARTS_H

#include <stddef.h>

#include "../reader/context.h"

/* One call's output: the text's end so far. */
typedef struct MimeHtmlOut {
  MimeContext *ctx;
  MimeHtmlState *h;
  char *o;
} MimeHtmlOut;

/* ---- Layout --------------------------------------------------------- */

/* Text of the flow: white space (SP, TAB, CR, LF, FF) collapses to one
 * blank between words, or is kept in a pre element, where a line end is
 * a line end; other control bytes are dropped; U+00A0 is a blank that
 * never collapses. */
void mimeHtmlFlow(MimeHtmlOut *w, const unsigned char *bytes, size_t n);

/* n bytes written as they stand on the current line (no white space or
 * control byte among them). */
void mimeHtmlText(MimeHtmlOut *w, const char *text, size_t n);

/* Collapsible white space before the next text. */
void mimeHtmlSpace(MimeHtmlOut *w);

/* The next text begins a line (1), or follows a blank line (2). */
void mimeHtmlBlock(MimeHtmlOut *w, int breaks);

/* A line end where it stands (br): an empty line when the line has no
 * text; no more than two empty lines in a row. */
void mimeHtmlLineBreak(MimeHtmlOut *w);

/* The part ends: a line with text gets its break. */
void mimeHtmlFinishLines(MimeHtmlOut *w);

/* ---- Elements ------------------------------------------------------- */

/* The tag just read (name, end or start, kept attribute in the state).
 * Returns the raw-text element it opens (1 or more), or 0. */
int mimeHtmlTag(MimeHtmlOut *w);

/* The lowercase name of raw-text element k, whose end tag ends its text. */
const char *mimeHtmlRawName(int k);

/* A link's text ends: its address follows when it differs from it. */
void mimeHtmlEndLink(MimeHtmlOut *w);

/* 1 when the attribute just named is the one the tag keeps. */
int mimeHtmlKeepsAttribute(const MimeHtmlState *h);

/* ---- References ----------------------------------------------------- */

/* The reference in h->ref (refLen bytes after its "&") ends at c (-1: the
 * part's end).  Its characters go to the text (inAttribute 0) or to the
 * kept value.  Returns 1 when c was its ";" and is taken, 0 when c is
 * read again by the state the reference returns to. */
int mimeHtmlResolveReference(MimeHtmlOut *w, int c, int inAttribute);

/* 1 when c goes on the reference being read. */
int mimeHtmlReferenceTakes(const MimeHtmlState *h, int c);

/* Appends n bytes to the kept attribute value. */
void mimeHtmlKeepBytes(MimeHtmlState *h, const char *bytes, size_t n);

#endif
