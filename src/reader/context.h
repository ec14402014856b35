/*
 * context.h -- the record every operation works on, the codes stored in it
 * and the limits of its buffers.
 *
 * The record is grouped by owner: each sub-record is written only by the
 * module named at it, which also resets it; others read it.  mimeInitDoc
 * resets every per-document sub-record (reader/lifecycle.cpp), so that a
 * context reused for another document reads it as a fresh one would.  This
 * header is the bottom of the reader: of src/ it includes only the codec
 * module (src/codec/), which depends on nothing.
 */
#ifndef MIME_CONTEXT_H
#define MIME_CONTEXT_H

#include <stdint.h>

#include "mimereader.h"
#include "mode.h"
#include "../codec/aliases.h"
#include "../codec/convert.h"
#include "../codec/words.h"

/* ---- Limits --------------------------------------------------------------- */
enum {
  MIME_CHUNK_TEXT = 3073,    /* document bytes in one chunk */
  MIME_CHUNK_SIZE = 3080,    /* chunk buffer: text, its NUL and slack */
  MIME_CARRY_MAX = 255,      /* longest tail carried to the next chunk */
  MIME_CARRY_SIZE = 2048,    /* carry room: a part's header block cut by the
                                chunk end is carried whole when it fits */
  MIME_DELIMITER_MAX = 127,  /* longest delimiter, without its NUL */
  MIME_BOUNDARY_MAX = 125,   /* longest boundary value kept ("--" in front) */
  MIME_LEVELS = 8,           /* nested multipart levels: current + 7 saved */
  MIME_TYPE_TEXT_MAX = 63,   /* longest content type shown in a label */
  MIME_OUTPUT_PORTION = 1024, /* a fill call returns after this many bytes */
  MIME_LONG_HEADER_END = 65536 /* the message's header block goes on over
                                  chunks only below this document offset */
};

/* mimeState: what the header blocks said of MIME.  A "Mime-Version:" line
 * sets MIME_STATE_VERSION; every "Content-Type:" line adds MIME_STATE_TYPE.
 * So it is MIME_STATE_NONE until a block shows a MIME line, and exactly
 * MIME_STATE_TYPE after one Content-Type line without Mime-Version (the
 * question of uuencode mode). */
enum { MIME_STATE_NONE = 0, MIME_STATE_VERSION = 1, MIME_STATE_TYPE = 2 };

/* Part type codes. */
enum {
  PT_NONE = 0,
  PT_TEXT = 1,
  PT_OCTET = 2,
  PT_TIFF = 3,
  PT_BINHEX = 4,
  PT_HTML = 6,
  PT_OTHER = 7 /* any other type; the label shows the type's own text */
};

/* Content transfer encoding codes. */
enum {
  ENC_NONE = 0,
  ENC_7BIT = 1,
  ENC_BASE64 = 2,
  /* 3 is binhex's code, which the parser never sets: no code reads it. */
  ENC_8BIT = 4,
  ENC_QP = 5
};

/* ---- input/: the chunk reader ---------------------------------------------- */

typedef struct MimeInput {
  char chunk[MIME_CHUNK_SIZE]; /* current chunk text, NUL-terminated */
  int32_t chunkPos;            /* document offset of chunk[0] */
  char eol[2];                 /* the document's line terminator */
  int32_t eolLen;              /* 0 until detected, then 1 or 2 */
  int32_t lineEnds;            /* MIME_ENDS_ (input/lineend.h): set with the terminator */
  int32_t crInFront;           /* 1 when the byte in front of chunk[0] is a CR */
  int32_t chunkEndsCr;         /* 1 when the chunk text, as cut, ends with a CR */
  int32_t carryLen;
  char carry[MIME_CARRY_SIZE]; /* the tail that begins the next chunk */
} MimeInput;

/* ---- mime/boundary.cpp: the delimiter and its levels ----------------------- */

/* A multipart level: the delimiter the driver searches for at it. */
typedef struct MimeLevel {
  char delimiter[MIME_DELIMITER_MAX + 1]; /* NUL-terminated */
  int32_t delimiterLen;  /* 0 in uuencode mode, else the delimiter's length
                            as declared; written, never read: the mode is
                            the context's mode */
  int32_t delimiterSize; /* strlen(delimiter): 0 while none is set */
} MimeLevel;

typedef struct MimeLevels {
  /* stack[level] is the current level, those below it the enclosing
   * multiparts'. */
  MimeLevel stack[MIME_LEVELS];
  int32_t level;
  /* The boundary the message's block declared in a chunk before its end,
   * kept aside until the block ends (delimiterSize 0: none). */
  MimeLevel pendingBoundary;
} MimeLevels;

/* ---- mime/: the current part (header parser, uuencode recogniser) ---------- */

/* What a header block said beyond the part fields.  The message's own
 * block may go on over several chunks, so this lives in the context; the
 * parser resets it at every block's first line. */
typedef struct MimeHeaderBlock {
  int32_t typed;        /* a Content-Type line */
  int32_t container;    /* a multipart Content-Type line */
  int32_t declared;     /* a boundary was declared */
  int32_t plainType;    /* the last Content-Type line says text/plain */
  int32_t base64Line;   /* a base64 encoding line */
  int32_t otherHiding;  /* a hiding disposition, or an x-/uuencode encoding */
  int32_t hidingOffset; /* document offset of the first hiding line, -1 none */
  int32_t shownByOrder; /* showText as the lines' order alone leaves it: the
                           last text/plain or hiding line decides (containers) */
  /* The last boundary value the lines read in this chunk declared: its
   * position in the chunk (-1: none) and length.  The levels take it once
   * the lines are read (mimeParseHeaderLines). */
  int32_t boundaryAt;
  int32_t boundaryLen;
} MimeHeaderBlock;

/* How the shown text of the current part is written. */
enum {
  MIME_SHOW_RAW = 0,   /* as it stands */
  MIME_SHOW_QP = 1,    /* quoted-printable decoded */
  MIME_SHOW_BASE64 = 2 /* base64 decoded */
};

enum {
  MIME_CHARSET_CARRY = MIME_CONVERT_CARRY, /* bytes of a cut sequence carried over */
  MIME_CONVERTER_SLOTS = 4                 /* charsets whose converters a context keeps */
};

typedef struct MimePart {
  int32_t partType;     /* PT_ code of the current part */
  int32_t partEncoding; /* ENC_ code of the current part */
  int32_t showText;     /* 1 when the current part is shown */
  int32_t partHeader;   /* document offset of the line that opened the
                           current part: the next row's start */
  /* The current part's content type as written, for a PT_OTHER label. */
  char partTypeText[MIME_TYPE_TEXT_MAX + 1];
  int32_t partTypeTextLen;
  /* The current part's charset parameter as written, NUL-terminated
   * (empty: none); kept only for a host that asked for a text charset. */
  char partCharset[MIME_CHARSET_NAME_MAX + 1];
  /* How the current part's shown text is written (MIME_SHOW_). */
  int32_t showDecoding;
  /* The block being parsed: the message's own goes on over chunks. */
  MimeHeaderBlock block;
  /* MIME_STATE_: over every block so far, Mime-Version sets, Content-Type
   * adds. */
  int32_t mimeState;
} MimePart;

/* uuState: the uuencode recogniser's steps (mime/uuencode.cpp), inside
 * uuencode mode. */
enum {
  MIME_UU_SEEK_BEGIN = 0, /* looking for a begin line (delimiter: eol + "begin ") */
  MIME_UU_BEGIN_TAKEN = 1, /* a begin line was accepted; the next step switches
                              to the end marker and hides the encoded lines */
  MIME_UU_SEEK_END = 2     /* waiting for the end line (delimiter: eol + "end") */
};

typedef struct MimeUuencode {
  int32_t uuState;    /* MIME_UU_ */
  int32_t afterUuEnd; /* 1 from an end line until the driver has closed its
                         row (mimeUuEndTaken) */
} MimeUuencode;

/* ---- tokens/ and charset/: shown text ---------------------------------------- */

/* The decoding of shown text that crosses a chunk end (tokens/); reset at
 * every part's start and at every delimiter match. */
typedef struct MimeTextDecoder {
  uint32_t groupBits;  /* base64: the bits of the group's characters so far */
  int32_t groupCount;  /* base64: characters in the group, 0 to 3 */
  int32_t pendingCr;   /* base64: a CR ended the last line; an LF next is its pair */
  int32_t lineOpen;    /* the part's last line has no line end yet: a break
                          ends it when the part ends (base64, or a
                          quoted-printable soft line break) */
} MimeTextDecoder;

/* What text the converter falls back to when the part's charset is none the
 * platform converts. */
enum {
  MIME_FALLBACK_NONE = 0,     /* the platform's converter, or the table, converts */
  MIME_FALLBACK_GUESS = 1,    /* no known charset: UTF-8 where the run is valid
                                 UTF-8, windows-1252 otherwise */
  MIME_FALLBACK_UTF8 = 2      /* UTF-8, checked here (invalid bytes replaced) */
};

/* A converter the context keeps open for its charset, put back in its first
 * state whenever it is given back. */
typedef struct MimeConverterSlot {
  void *converter; /* null: the slot is free */
  uint32_t codePage;
  uint32_t lastUse; /* the cache's clock when it was last taken */
  int32_t inUse;
  char name[MIME_CHARSET_NAME_MAX + 1]; /* the platform's name for the charset */
} MimeConverterSlot;

/* The converters a context has opened, one per charset, so that encoded
 * words, parts and documents do not open and close one each; closed with
 * the context.  A copy of the context (a look ahead) does not convert. */
typedef struct MimeConverterCache {
  MimeConverterSlot slots[MIME_CONVERTER_SLOTS];
  uint32_t clock;
} MimeConverterCache;

/* The conversion of the current part's shown text (charset/); opened at
 * the first text after the part's start (stale set), carrying a sequence
 * that a span end cuts into the next span. */
typedef struct MimeCharsetState {
  void *converter;  /* the platform's converter, null when none is open */
  int32_t stale;    /* 1: a part started; open the converter of partCharset anew */
  int32_t fallback; /* MIME_FALLBACK_ */
  int32_t carryLen;
  unsigned char carry[MIME_CHARSET_CARRY];
  int32_t badRule;  /* MIME_BAD_: how much of an invalid sequence one U+FFFD is */
  /* A single-byte charset (each byte one character, no state), read by
   * its table, made from the platform's converter when the part starts:
   * each byte's UTF-8 bytes (at most three) and their count in the fourth
   * byte, four bytes in memory order. */
  int32_t singleByte;
  int32_t asciiSame; /* the table maps every byte below 0x80 to itself */
  /* asciiSame, and no byte from 0x80 on gives an ASCII byte: the bytes
   * that end runs stand in the converted text where they stood, one for
   * one (mimeCharsetConvertListing). */
  int32_t runsKept;
  unsigned char singleTable[256][4];
  /* For the wide loop: the two UTF-8 bytes of each byte from 0x80 on, and
   * 0xFF in wideTwo where it has exactly two (most letters of most
   * single-byte charsets). */
  unsigned char wideLead[128];
  unsigned char wideTrail[128];
  unsigned char wideTwo[128];
  MimeConverterCache cache;
  /* For a host that asked: what the header line shown last left for the
   * next (it ended in an encoded word, so the blanks that fold the next
   * line in front of another word are dropped; a character its word
   * began). */
  MimeWordCarry headerWords;
} MimeCharsetState;

/* The header filter of a host that asked for short headers, or for
 * forwarded headers as headers. */
typedef struct MimeHeaderFilter {
  int32_t midLine;    /* the next run goes on a line already begun */
  int32_t fieldShown; /* the field of that line, or the one continued, is shown */
} MimeHeaderFilter;

typedef struct MimeShown {
  int32_t inHeaderBlock; /* 1 while the message's header block shows */
  MimeTextDecoder decoder;
  MimeCharsetState charset;
  /* Short headers and forwarded blocks as header lines: where the header
   * filter is in the lines written (mime/shortheaders.cpp). */
  MimeHeaderFilter headerFilter;
} MimeShown;

/* ---- attach/rows.cpp: the attachment table ----------------------------------- */

/* One attachment, in document order. */
typedef struct AttachmentEntry {
  int32_t start;    /* document offset of its raw bytes */
  int32_t length;   /* bytes up to the delimiter that ended it; 0 while open */
  int32_t encoding; /* partEncoding when the row was opened */
} AttachmentEntry;

typedef struct MimeRows {
  AttachmentEntry *entries;
  int32_t entryCount;    /* closed rows; so also the index of the next row
                            (mimeRowCurrent) */
  int32_t entryCapacity;
  int32_t entryOpen;     /* 1 while row entryCount is open */
} MimeRows;

/* ---- reader/lifecycle.cpp: the host and the document's binding --------------- */

/* hostCharset: the text charset the host asked for when the document was
 * bound (the binding block's tag). */
enum {
  MIME_HOST_BYTES = 0, /* nothing asked: the document's bytes as they stand */
  MIME_HOST_UTF8 = 1,
  MIME_HOST_ACP = 2    /* Windows only: the system's ANSI code page */
};

/* Set when the context is made; kept over every document. */
typedef struct MimeHost {
  uint32_t hostCookie;
  MimeHostCallback hostCallback;
  MimeHostServices *hostServices;
  void *decoderModule; /* held decoder library, null when none */
  /* The decoder's entry point, looked up in decoderModule when the
   * context was made: each context calls its own module. */
  MimeUnpackMain decoderEntry;
  int32_t hotspotStyle;
  uint32_t hotspotCursor;
} MimeHost;

/* Set by mimeInitDoc. */
typedef struct MimeBinding {
  MimeHostStream *stream;
  int32_t docSize;    /* divisor of the progress percentage */
  int32_t margins[4]; /* page margins in twips */
  int32_t hostCharset; /* MIME_HOST_: the text charset the host asked for */
  /* MIME_OPTION_ flags the host asked for; 0 unless it asked for a text
   * charset too. */
  uint32_t hostOptions;
} MimeBinding;

/* ---- html/: html shown as text (MIME_OPTION_HTML_TEXT) ------------------------ */

/* What the html-to-text converter keeps between two spans of a part: the
 * tokenizer's state, the tag and attribute being read, a character
 * reference being read, and the layout of the text written so far.
 * Everything is fixed in size: a long name, value or reference is cut,
 * never grown. */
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
  int32_t heldLead;    /* the last span's text ended in 0xC2, which with 0xA0
                          next is U+00A0: it waits for the next byte */
  /* A link: its address (kept from the tag) and the first bytes of its
   * text, compared when it ends. */
  int32_t linkOpen;
  char href[MIME_HTML_KEEP_MAX];
  int32_t hrefLen;     /* 0: no address worth showing */
  char linkText[MIME_HTML_KEEP_MAX];
  int32_t linkTextLen;
  int32_t linkTextOver;
} MimeHtmlState;

typedef struct MimeHtmlText {
  /* 1 while the current part is html shown as text: its label follows
   * its text. */
  int32_t shown;
  /* Bit k: a part of the multipart at level k (0 the message) has been
   * shown as text, so an html part there or inside it is listed only. */
  uint32_t textShownLevels;
  MimeHtmlState state;
} MimeHtmlText;

typedef struct MimeContext {
  MimeInput input;     /* first, and its chunk first in it: the fuzz host
                          poisons the chunk past its text in whole granules */
  MimeHost host;
  MimeBinding binding;
  MimeMode mode;       /* fill/: what the driver does next (reader/mode.h) */
  MimeLevels levels;
  MimePart part;
  MimeUuencode uu;
  MimeShown shown;
  MimeRows rows;
  MimeHtmlText html;
} MimeContext;

/* 1 until the first fill call has written the prologue: header mode, no
 * chunk done yet. */
static inline int mimeFirstFill(const MimeContext *ctx) {
  return ctx->mode == MIME_MODE_HEADER && ctx->input.chunkPos == 0;
}

/* 1 when the header blocks so far had exactly one Content-Type line and
 * no Mime-Version line. */
static inline int mimeOneTypeNoVersion(const MimeContext *ctx) {
  return ctx->part.mimeState == MIME_STATE_TYPE;
}

/* 1 when some header block showed a MIME line. */
static inline int mimeSawMime(const MimeContext *ctx) {
  return ctx->part.mimeState != MIME_STATE_NONE;
}

/* The delimiter being searched for: the current level's. */
static inline const MimeLevel *mimeCurrentLevel(const MimeContext *ctx) {
  return &ctx->levels.stack[ctx->levels.level];
}

#endif
