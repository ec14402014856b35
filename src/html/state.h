/*
 * state.h -- what the html-to-text converter keeps between two spans of
 * a part: the tokenizer's state, the tag and attribute being read, a
 * character reference being read, and the layout of the text written so
 * far.  Everything is fixed in size: a long name, value or reference is
 * cut, never grown.
 */
#ifndef MIME_HTML_STATE_H
#define MIME_HTML_STATE_H

#include <stdint.h>

enum {
  MIME_HTML_NAME_MAX = 15,   /* tag and attribute names kept (longer: none we know) */
  MIME_HTML_REF_MAX = 40,    /* a character reference's characters kept (the
                                longest name has 32) */
  MIME_HTML_KEEP_MAX = 1024, /* a kept attribute's value: a link's address, an
                                image's alt text */
  MIME_HTML_LISTS = 8,       /* nested lists whose numbers are kept */
  MIME_HTML_QUOTES_SHOWN = 4, /* quote levels that get a "> " */
  MIME_HTML_INDENTS_SHOWN = 3 /* nested list levels that indent an item */
};

typedef struct MimeHtmlState {
  int32_t state;       /* the tokenizer's state (html/tokenizer.cpp) */
  int32_t refReturn;   /* the state a character reference returns to */
  /* The tag being read, its name lowercased. */
  char tagName[MIME_HTML_NAME_MAX + 1];
  int32_t tagNameLen;  /* MIME_HTML_NAME_MAX + 1: too long to be one we know */
  int32_t endTag;      /* 1: "</name" */
  char attrName[MIME_HTML_NAME_MAX + 1];
  int32_t attrNameLen;
  int32_t keepAttr;    /* 1: the value being read is the one kept */
  int32_t keepSet;     /* 1: the tag's kept attribute was seen (the first wins) */
  char keep[MIME_HTML_KEEP_MAX];
  int32_t keepLen;
  int32_t keepOver;    /* the value did not fit */
  /* A character reference after its "&". */
  char ref[MIME_HTML_REF_MAX];
  int32_t refLen;
  /* Raw text (script, style, title...): which element's end tag ends it,
   * and how much of "</name" has been matched. */
  int32_t rawElement;
  int32_t rawMatched;
  int32_t declMatched; /* "<!": characters of "--" matched */
  /* Layout. */
  int32_t templates;   /* open template elements: their content is inert */
  int32_t inHead;
  int32_t pre;         /* open pre elements: white space kept */
  int32_t quotes;      /* open blockquote elements */
  int32_t lists;       /* open ul and ol elements */
  int32_t listNumber[MIME_HTML_LISTS]; /* next item's number, 0: a bullet */
  int32_t cells;       /* cells begun in the current table row */
  int32_t lineText;    /* the current line has text */
  int32_t anyText;     /* the part has text: blank lines may follow */
  int32_t breaks;      /* line ends written since the last text */
  int32_t wantBreaks;  /* line ends the next text needs before it */
  int32_t space;       /* white space is due before the next text */
  int32_t itemDue;     /* an item's bullet or number goes before the next text */
  int32_t itemLevel;   /* the list of that item (1 the outermost) */
  int32_t itemNumber;  /* its number, 0: a bullet */
  int32_t lastCr;      /* preformatted: a CR was a line end; an LF next is its pair */
  /* A link: its address (kept from the tag) and the first bytes of its
   * text, compared when it ends. */
  int32_t linkOpen;
  char href[MIME_HTML_KEEP_MAX];
  int32_t hrefLen;     /* 0: no address worth showing */
  char linkText[MIME_HTML_KEEP_MAX];
  int32_t linkTextLen;
  int32_t linkTextOver;
} MimeHtmlState;

#endif
