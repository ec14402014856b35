/*
 * context.h -- the per-document record every operation works on, its
 * attachment rows and the codes stored in it.
 */
#ifndef MIME_CONTEXT_H
#define MIME_CONTEXT_H

#include <stdint.h>

#include "mimereader.h"

#include "../html/state.h"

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

/* uuState: the uuencode recogniser's steps (mime/uuencode.cpp). */
enum {
  MIME_UU_SEEK_BEGIN = 0, /* looking for a begin line (delimiter: eol + "begin ") */
  MIME_UU_BEGIN_TAKEN = 1, /* a begin line was accepted; the next step switches
                              to the end marker and hides the encoded lines */
  MIME_UU_SEEK_END = 2     /* waiting for the end line (delimiter: eol + "end") */
};

/* searchMode: what the fill driver searches each chunk for, chosen once
 * when the message's header block has ended. */
enum {
  MIME_MODE_HEADER = 0,   /* the message's header block, over one chunk or more */
  MIME_MODE_SNIFFING = 1, /* no MIME lines yet: a "--" line followed by a
                             Content-Type line becomes the delimiter; the
                             first header block with a MIME line ends it */
  MIME_MODE_BOUNDARY = 2, /* multipart delimiters, or eol + "--" */
  MIME_MODE_UUENCODE = 3  /* uuencode begin and end lines */
};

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

/* One attachment, in document order. */
typedef struct AttachmentEntry {
  int32_t start;    /* document offset of its raw bytes */
  int32_t length;   /* bytes up to the delimiter that ended it; 0 while open */
  int32_t encoding; /* partEncoding when the row was opened */
} AttachmentEntry;

/* A multipart level: the delimiter the driver searches for at it. */
typedef struct MimeLevel {
  char delimiter[MIME_DELIMITER_MAX + 1]; /* NUL-terminated */
  int32_t delimiterLen;  /* 0 in uuencode mode, else boundary mode: the
                            Part's mode flag, kept as its value */
  int32_t delimiterSize; /* strlen(delimiter), so that no search counts it */
} MimeLevel;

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
} MimeHeaderBlock;

/* How the shown text of the current part is written. */
enum {
  MIME_SHOW_RAW = 0,   /* as it stands */
  MIME_SHOW_QP = 1,    /* quoted-printable decoded */
  MIME_SHOW_BASE64 = 2 /* base64 decoded */
};

/* The decoding of shown text that crosses a chunk end; reset at every
 * part's start and at every delimiter match. */
typedef struct MimeTextDecoder {
  uint32_t groupBits;  /* base64: the bits of the group's characters so far */
  int32_t groupCount;  /* base64: characters in the group, 0 to 3 */
  int32_t pendingCr;   /* base64: a CR ended the last line; an LF next is its pair */
  int32_t lineOpen;    /* the part's last line has no line end yet: a break
                          ends it when the part ends (base64, or a
                          quoted-printable soft line break) */
} MimeTextDecoder;

/* hostCharset: the text charset the host asked for when the document was
 * bound (the binding block's tag). */
enum {
  MIME_HOST_BYTES = 0, /* nothing asked: the document's bytes as they stand */
  MIME_HOST_UTF8 = 1,
  MIME_HOST_ACP = 2    /* Windows only: the system's ANSI code page */
};

enum {
  MIME_CHARSET_NAME_MAX = 40, /* longest charset parameter kept */
  MIME_CHARSET_CARRY = 16     /* bytes of a cut sequence carried over */
};

/* The conversion of the current part's shown text; opened at the first
 * text after the part's start (stale set), carrying a sequence that a span
 * end cuts into the next span. */
typedef struct MimeCharsetState {
  void *converter;  /* the platform's converter, null when none is open */
  int32_t stale;    /* 1: a part started; open the converter of partCharset anew */
  int32_t fallback; /* 1: no charset the platform knows: UTF-8 where the run is
                       valid UTF-8, windows-1252 otherwise; 2: UTF-8, checked
                       here (invalid bytes replaced) */
  int32_t carryLen;
  unsigned char carry[MIME_CHARSET_CARRY];
  /* A single-byte charset (each byte one character, no state), read by
   * its table, made from the platform's converter when the part starts:
   * each byte's UTF-8 bytes (at most three) and their count in the fourth
   * byte, four bytes in memory order. */
  int32_t singleByte;
  int32_t asciiSame; /* the table maps every byte below 0x80 to itself */
  unsigned char singleTable[256][4];
  /* For the wide loop: the two UTF-8 bytes of each byte from 0x80 on, and
   * 0xFF in wideTwo where it has exactly two (most letters of most
   * single-byte charsets). */
  unsigned char wideLead[128];
  unsigned char wideTrail[128];
  unsigned char wideTwo[128];
} MimeCharsetState;

/* The header filter of a host that asked for short headers, or for
 * forwarded headers as headers: where it is in the header lines written
 * (mime/shortheaders.cpp). */
typedef struct MimeHeaderFilter {
  int32_t midLine;    /* the next run goes on a line already begun */
  int32_t fieldShown; /* the field of that line, or the one continued, is shown */
} MimeHeaderFilter;

typedef struct MimeContext {
  char chunk[MIME_CHUNK_SIZE]; /* current chunk text, NUL-terminated */
  int32_t firstFill;           /* 1 until the prologue has been written */
  int32_t chunkPos;            /* document offset of chunk[0] */
  int32_t docSize;             /* divisor of the progress percentage */
  uint32_t hostCookie;
  MimeHostCallback hostCallback;
  MimeHostServices *hostServices;
  MimeHostStream *stream;
  void *decoderModule;         /* held decoder library, null when none */
  int32_t margins[4];          /* page margins in twips */
  /* The delimiter's levels: levels[level] is the current one, those below
   * it the enclosing multiparts' (boundary.h is their one owner). */
  MimeLevel levels[MIME_LEVELS];
  int32_t level;
  char eol[2];                 /* the document's line terminator */
  int32_t eolLen;              /* 0 until detected, then 1 or 2 */
  int32_t mimeState;           /* MIME_STATE_: Mime-Version sets, Content-Type adds */
  int32_t carryLen;
  char carry[MIME_CARRY_SIZE];
  int32_t partType;            /* PT_ code of the current part */
  int32_t partEncoding;        /* ENC_ code of the current part */
  int32_t showText;            /* 1 when the current part is shown */
  int32_t uuState;             /* MIME_UU_ */
  int32_t inHeaderBlock;       /* 1 while the message's header block shows */
  int32_t entryCount;          /* closed rows; index of the row being filled */
  AttachmentEntry *entries;
  int32_t hotspotStyle;
  uint32_t hotspotCursor;
  int32_t entryOpen;           /* 1 while row entryCount is open */
  int32_t entryCapacity;
  int32_t partHeader;          /* document offset of the line that opened the
                                  current part: the next row's start */
  int32_t afterUuEnd;          /* 1 from an end line to the next begin */
  /* The current part's content type as written, for a PT_OTHER label. */
  char partTypeText[MIME_TYPE_TEXT_MAX + 1];
  int32_t partTypeTextLen;
  /* The block being parsed: the message's own goes on over chunks. */
  MimeHeaderBlock block;
  /* 1 from the first chunk until the message's own header block has ended. */
  int32_t messageBlock;
  /* 1 while the message's header block goes on in the next chunk: the
   * chunk now read begins inside it. */
  int32_t headerGoesOn;
  /* The boundary the message's block declared in a chunk before its end,
   * kept aside until the block ends (delimiterLen 0: none). */
  MimeLevel pendingBoundary;
  /* How the current part's shown text is written (MIME_SHOW_). */
  int32_t showDecoding;
  MimeTextDecoder decoder;
  /* MIME_MODE_: what the driver searches for. */
  int32_t searchMode;
  /* 1 once a fill call has failed or met the end of the document: every
   * later call answers 0 and writes nothing. */
  int32_t finished;
  /* The decoder's entry point, looked up in decoderModule when the
   * context was made: each context calls its own module. */
  MimeUnpackMain decoderEntry;
  /* MIME_HOST_: the text charset the host asked for. */
  int32_t hostCharset;
  /* The current part's charset parameter as written, NUL-terminated
   * (empty: none); set by the Content-Type line. */
  char partCharset[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetState charset;
  /* For a host that asked: the header line shown last ended in an encoded
   * word, so the blanks that fold the next line in front of another word
   * are the blanks between two adjacent words, and are dropped. */
  int32_t headerEndsInWord;
  /* MIME_OPTION_ flags the host asked for; 0 unless it asked for a text
   * charset too. */
  uint32_t hostOptions;
  MimeHeaderFilter headerFilter;
  /* Bit k: a part of the multipart at level k (0 the message) has been
   * shown as text, so an html part there or inside it is listed only. */
  uint32_t textShownLevels;
  /* 1 while the current part is html shown as text (MIME_OPTION_HTML_TEXT):
   * its label follows its text. */
  int32_t htmlShown;
  MimeHtmlState html;
} MimeContext;

/* A header block's MIME lines: a Mime-Version line, a Content-Type line.
 * The first one ends sniffing. */
static inline void mimeSawMimeLine(MimeContext *ctx) {
  if (ctx->searchMode == MIME_MODE_SNIFFING) ctx->searchMode = MIME_MODE_BOUNDARY;
}
static inline void mimeStateSetVersion(MimeContext *ctx) {
  ctx->mimeState = MIME_STATE_VERSION;
  mimeSawMimeLine(ctx);
}
static inline void mimeStateAddType(MimeContext *ctx) {
  ctx->mimeState = (int32_t)((uint32_t)ctx->mimeState + MIME_STATE_TYPE);
  mimeSawMimeLine(ctx);
}

/* 1 when the header blocks so far had exactly one Content-Type line and
 * no Mime-Version line. */
static inline int mimeOneTypeNoVersion(const MimeContext *ctx) {
  return ctx->mimeState == MIME_STATE_TYPE;
}

/* 1 when some header block showed a MIME line. */
static inline int mimeSawMime(const MimeContext *ctx) { return ctx->mimeState != MIME_STATE_NONE; }

/* Drops what the decoding of shown text carried: a part starts, or a
 * delimiter matched. */
static inline void mimeTextDecoderReset(MimeContext *ctx) {
  ctx->decoder = MimeTextDecoder{};
  /* The charset's converter is only marked: a copy of the context (a
   * look ahead) must never close the converter the context holds. */
  ctx->charset.stale = 1;
  ctx->charset.carryLen = 0;
}


#endif
