/*
 * mimereader.h -- document-reader plug-in that turns one Internet mail
 * message into the host viewer's display token stream.
 *
 * Usable from C and C++.  The binary interface below is fixed: hosts written
 * against it (in any language) rely on every slot and every calling
 * convention exactly.
 *
 * Calling order (one context per document):
 *
 *     void* table[8];  mimeGetReaderInterface(table);     once per process
 *     h = mimeAllocateContext(cookie, callback, &flag, services, 0);
 *     mimeInitDoc(h, 0, docSize, stream);
 *     while (mimeFillBuffer(h, out, &outLen, &percent, 0)) display(out, outLen);
 *     display(out, outLen);              the bytes of the last call count too
 *     mimeHotspotHit(h, id, 0);          whenever the user clicks a label
 *     mimeFreeContext(h);
 *
 * Ownership: the host owns the handle (until mimeFreeContext), its output
 * buffers, its stream, its services and the temporary files it is sent.
 * The context owns its attachment table and its hold on the decoder library.
 * Calls on one context must not overlap; distinct contexts are independent.
 *
 * Building a host: link libmimereader (CMake: find_package(mimereader
 * CONFIG) and the target mimereader::mimereader; pkg-config: mimereader;
 * Windows: lib/libmimereader.dll.a for MinGW, lib/mimereader.lib for
 * Microsoft's linker), or load it at run time and take the table from
 * mimeGetReaderInterface.  The decoder library, which the host loads when
 * the reader asks for it, is libzqbase64.so.MAJOR beside libmimereader.so
 * (zqbase64.dll beside mimereader.dll): $<TARGET_FILE:mimereader::zqbase64>
 * in CMake, `pkg-config --variable=decoder mimereader`.
 */
#ifndef MIMEREADER_H
#define MIMEREADER_H

#include <stdint.h>

/* The version of this interface and of the libraries that implement it.
 * The build reads these lines; libmimereader.so.MAJOR is the runtime name,
 * and a new MAJOR means a host must be rebuilt. */
#define MIMEREADER_VERSION_MAJOR 1
#define MIMEREADER_VERSION_MINOR 0
#define MIMEREADER_VERSION_PATCH 0

/* One calling convention for the exports, for munpkmain and for every
 * function a host passes in. */
#if defined(_WIN32) && !defined(_WIN64)
#define MIME_CALL __stdcall
#else
#define MIME_CALL
#endif

/* Exports are named by a .def file on Windows; on ELF only these symbols are
 * visible. */
#if defined(_WIN32)
#define MIME_API
#else
#define MIME_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host objects -------------------------------------------------------- */

/* Opaque, pointer-sized; 0 is the null handle. */
typedef uintptr_t MimeHandle;

/* Notification from the reader: (MIME_CALLBACK_CREATED, 0) while a
 * context is created, (MIME_CALLBACK_BINDING, block) while a document is
 * bound, block being MIME_BINDING_BLOCK_SIZE bytes that the reader
 * zero-fills before the call and whose first 20 bytes it reads after it
 * (the text charset and the reading options below).  The result is
 * ignored.  cookie is the value given to mimeAllocateContext, unchanged; it is 32 bits wide on every platform,
 * so it cannot carry a pointer on a 64-bit host: pass an index or key into
 * a table of the host's own. */
typedef int32_t(MIME_CALL *MimeHostCallback)(uint32_t cookie, uint32_t code,
                                              uintptr_t argument);
#define MIME_CALLBACK_CREATED 5
#define MIME_CALLBACK_BINDING 4
#define MIME_BINDING_BLOCK_SIZE 432

/* The text charset a host asks for, by writing one of these tags into the
 * first MIME_CHARSET_TAG_SIZE bytes of the binding block (the terminating
 * NUL of the string literal is not part of MIMEUTF8's tag; MIMEACP's 8th
 * byte is its NUL):
 *
 *   MIME_CHARSET_TAG_UTF8  every text run is UTF-8: shown body text is
 *                          converted from its part's charset parameter,
 *                          header lines have their RFC 2047 encoded words
 *                          decoded and label names are decoded (RFC 2047,
 *                          RFC 2231) and converted
 *   MIME_CHARSET_TAG_ACP   the same in the system's ANSI code page, on
 *                          Windows only (elsewhere it asks for nothing);
 *                          what the code page lacks becomes its best fit
 *                          or "?"
 *
 * Anything else (a host that leaves the block alone) asks for nothing: the
 * runs hold the document's bytes exactly as they always did.  Text in no
 * known charset, or none, stays as it is when it is valid UTF-8 and is
 * read as windows-1252 otherwise; invalid bytes become U+FFFD (UTF-8) or
 * "?" (ANSI).  Clicks deliver the part's bytes whatever the host asked. */
#define MIME_CHARSET_TAG_SIZE 8
#define MIME_CHARSET_TAG_UTF8 "MIMEUTF8"
#define MIME_CHARSET_TAG_ACP "MIMEACP" /* and its NUL: 8 bytes */

/* Reading options, for a host that asked for a text charset: the tag
 * MIME_OPTIONS_TAG in the MIME_OPTIONS_TAG_SIZE bytes at
 * MIME_OPTIONS_TAG_OFFSET of the binding block, right after the charset
 * tag, then a 32-bit little-endian word of MIME_OPTION_ flags at
 * MIME_OPTIONS_FLAGS_OFFSET.  Without a charset tag, or without this tag,
 * the word is not read and nothing changes; bits not named here are
 * ignored.  A host that sets none of the flags gets the same output as one
 * that wrote no options tag.
 *
 *   MIME_OPTION_SHORT_HEADERS      the message's header block shows only
 *       the lines of its From, To, Cc, Date and Subject fields (with their
 *       continuation lines, in the message's order, grey as ever); every
 *       other field is still read but writes no tokens
 *   MIME_OPTION_FORWARDED_HEADERS  a forwarded message's header block
 *       (the body of a shown message/rfc822 part) is written as the
 *       message's own lines are: each line a grey run and its break, the
 *       short-header filter applied to it too when asked; a blank line
 *       follows it, then its body
 *   MIME_OPTION_HTML_TEXT          an html part that no disposition or
 *       x-/uuencode encoding hides is shown as text when no part of its
 *       multipart, nor of one around it, was shown as text before it (an
 *       html-only message, the html body of a related or mixed
 *       multipart; not the html alternative after a plain one): its
 *       quoted-printable or base64 decoded, converted text is read as
 *       HTML and written as lines of text -- no tag, attribute, comment,
 *       script or style text; blocks, list items, table rows and quotes as
 *       lines; links followed by their address in "<>" where it differs
 *       from their text; images as their alt text in "[]".  Its label
 *       still follows the text, so a click opens the original part. */
#define MIME_OPTIONS_TAG_OFFSET 8
#define MIME_OPTIONS_TAG_SIZE 8
#define MIME_OPTIONS_TAG "MIMEOPTS"
#define MIME_OPTIONS_FLAGS_OFFSET 16
#define MIME_OPTION_SHORT_HEADERS 0x1u
#define MIME_OPTION_FORWARDED_HEADERS 0x2u
#define MIME_OPTION_HTML_TEXT 0x4u

typedef struct MimeHostStream MimeHostStream;

/* Places up to count bytes in buffer and returns how many; 0 at the end of
 * the document, below 0 on failure. */
typedef int32_t(MIME_CALL *MimeHostStreamRead)(MimeHostStream *stream, void *buffer,
                                            int32_t count);
/* Moves the read position; origin 0 counts from the start of the document.
 * Returns non-zero on success.  The reader passes origin 0 only, with an
 * offset within the document, and seeks only during mimeHotspotHit: to the
 * clicked attachment, then back to where the next mimeFillBuffer call reads.
 * A stream that cannot seek still converts; its clicks deliver nothing. */
typedef int32_t(MIME_CALL *MimeHostStreamSeek)(MimeHostStream *stream, int32_t offset,
                                            int32_t origin);

/* The document stream: pointer-sized slots holding the functions themselves.
 * Only slots 9 and 11 are read; the others are never read or written.  A
 * host may embed this record at the start of a larger one of its own and
 * cast the stream argument of read and seek back to it.  The reader keeps
 * the pointer from mimeInitDoc until mimeFreeContext. */
struct MimeHostStream {
  void *reserved0[9];
  MimeHostStreamRead read; /* slot 9 */
  void *reserved10;
  MimeHostStreamSeek seek; /* slot 11 */
};

typedef struct MimeHostServices MimeHostServices;

/* Loads the named library, stores its module handle (an HMODULE on Windows,
 * a dlopen() handle elsewhere) through module and returns non-zero on
 * success.  The reader asks for "zqbase64.dll"; a host maps that name to its
 * platform's file of the decoder library. */
typedef int32_t(MIME_CALL *MimeHostLoadLibrary)(MimeHostServices *services,
                                             const char *fileName,
                                             void **module);

/* Host services: pointer-sized slots; only slots 0 and 3 are used, and only
 * read.  Like MimeHostStream it may sit at the start of a larger record of the
 * host's (loadLibrary gets the same pointer back).  The reader keeps the
 * pointer from mimeAllocateContext until mimeFreeContext. */
struct MimeHostServices {
  void *window; /* slot 0: receives the open-attachment message */
  void *reserved1[2];
  MimeHostLoadLibrary loadLibrary; /* slot 3 */
};

/* Window message asking the host to open an attachment file:
 * wParam MIME_OPEN_ATTACHMENT_WPARAM, lParam the NUL-terminated path.  It is
 * sent synchronously; the path lives only until the call returns, and the
 * file then belongs to the host. */
#define MIME_MSG_OPEN_ATTACHMENT 0x1601
#define MIME_OPEN_ATTACHMENT_WPARAM 2

/* On Windows window is an HWND and the message goes through SendMessageA.
 * Elsewhere window points at a record whose first slot is this function; the
 * reader calls it synchronously, as SendMessageA would, with that pointer as
 * window, so the MimeWindow may sit at the start of a larger record.
 *
 * The file is new, in the directory named by TEMP, and its name (made by
 * the platform, beginning "zq") has no extension: a host that opens files
 * by their type must take the type or the file name from the label's text
 * (see the display tokens below). */
typedef intptr_t(MIME_CALL *MimeWindowSend)(void *window, uint32_t message,
                                             uintptr_t wParam,
                                             intptr_t lParam);
typedef struct MimeWindow {
  MimeWindowSend send;
} MimeWindow;

/* The decoder library's entry point ("munpkmain" in zqbase64): reads a base64
 * part from the stream's current position (its "Content-Type:" line), writes
 * the decoded bytes to the existing file at path and returns 0 on success. */
typedef int32_t(MIME_CALL *MimeUnpackMain)(MimeHostStream *stream,
                                            const char *path);

/* ---- Entry points -------------------------------------------------------- */

typedef MimeHandle(MIME_CALL *MimeAllocateContextFn)(uint32_t, MimeHostCallback,
                                                     int32_t *, MimeHostServices *,
                                                     uintptr_t);
typedef void(MIME_CALL *MimeFreeContextFn)(MimeHandle);
typedef int32_t(MIME_CALL *MimeInitDocFn)(MimeHandle, uintptr_t, int32_t,
                                          MimeHostStream *);
typedef int32_t(MIME_CALL *MimeFillBufferFn)(MimeHandle, unsigned char *,
                                             int32_t *, int32_t *, uintptr_t);
typedef void(MIME_CALL *MimeHotspotHitFn)(MimeHandle, int32_t, uintptr_t);

/* The reader interface table: eight pointer-sized slots. */
typedef struct MimeReaderInterface {
  MimeAllocateContextFn allocateContext; /* slot 0 */
  MimeFreeContextFn freeContext;         /* slot 1 */
  MimeInitDocFn initDoc;                 /* slot 2 */
  MimeFillBufferFn fillBuffer;           /* slot 3 */
  MimeHotspotHitFn hotspotHit;           /* slot 4 */
  void *slot5;                           /* left as the caller set it */
  void *slot6;                           /* set to 0 */
  void *slot7;                           /* set to 0 */
} MimeReaderInterface;

/* Fills the eight slots of table (a MimeReaderInterface seen as void*[8]).
 * A null table is ignored.  Ordinal 26. */
MIME_API void MIME_CALL mimeGetReaderInterface(void **table);

/* Creates a context.  On success sets *flag to 1 and returns the handle.
 * Returns 0 and sets *flag to 1 when there is no memory; returns 0 and
 * leaves *flag alone when the decoder library cannot be loaded through
 * services or lacks "munpkmain".  So *flag set to 0 before the call tells
 * the two failures apart; after a success it says nothing more.  flag and
 * callback may be null (nothing is written, nothing called); a null
 * services fails like a failed load.  Each context keeps the decoder module
 * it loaded and its "munpkmain": its clicks call that module, whatever other
 * contexts of the process loaded.  Ordinal 27. */
MIME_API MimeHandle MIME_CALL mimeAllocateContext(uint32_t cookie,
                                                  MimeHostCallback callback,
                                                  int32_t *flag,
                                                  MimeHostServices *services,
                                                  uintptr_t reserved);

/* Releases everything the context holds, then the handle.  An unknown or
 * already freed handle is ignored.  Ordinal 29. */
MIME_API void MIME_CALL mimeFreeContext(MimeHandle handle);

/* Binds the document stream and its size in bytes (the divisor of the
 * progress percentage).  Returns 1 when bound, 0 when the handle is not a
 * live context or stream is null.  The stream must stay valid until
 * mimeFreeContext, or until the next mimeInitDoc.
 *
 * A context may be bound again, to read another document: a second call
 * drops everything of the document before (its attachment rows, whose
 * labels no longer click, its line terminator, its position, its tail,
 * its mode) at any point of its reading, and the next fill calls show the
 * new document exactly as a new context would.  Before the first
 * mimeInitDoc a fill call returns 0, writes nothing (*outLen 0, *percent
 * untouched) and a click does nothing; the context can still be bound.
 * Ordinal 31. */
MIME_API int32_t MIME_CALL mimeInitDoc(MimeHandle handle, uintptr_t reserved,
                                       int32_t docSize, MimeHostStream *stream);

/* Largest number of bytes one mimeFillBuffer call can write.  No buffer
 * size is passed, so out must have room for this many bytes.  A call stops
 * after the chunk in which its output reached 1,024 bytes: fewer than 1,024
 * bytes, then the output of one chunk of at most 3,073 input bytes, which is
 * at most 19 bytes for every two input bytes (one-character grey header
 * lines), plus the separator line. */
#define MIME_FILL_BUFFER_BOUND 32768

/* The same bound for a host that asked for a text charset.  Converted
 * text grows by three output bytes at most for one input byte (a
 * windows-1252 byte, or an invalid one, becomes a three-byte UTF-8
 * character); decoded header words and label names do not grow more.  So:
 * fewer than 1,024 bytes, then the output of one chunk of at most 3,073
 * input bytes, which is at most 21 bytes for every two input bytes
 * (one-character grey header lines: colour, a run of three bytes, colour,
 * break), plus the separator line and the few bytes of a sequence carried
 * from the chunk before: 33,400 bytes and some room. */
#define MIME_FILL_BUFFER_BOUND_CONVERTED 36864

/* The same bound for a host that also asked for MIME_OPTION_HTML_TEXT.
 * html text costs less than the grey header lines the bound above is made
 * of: an output line needs a line-ending tag or a preformatted line end,
 * and it costs its run's head, at most 8 bytes of quote prefix, 6 of list
 * indent and 7 of bullet or number, and a break; so "<li>x" is at most 30
 * bytes for its 5 and a preformatted "x" and its line end at most 17 for
 * 2, a converted character at most three bytes for its one, a character
 * reference no more than its own bytes but for 6 bytes for 5 ("&nLt;"),
 * a link's address or an image's alt text no more than the bytes that
 * held it.  On top come an address or alt text kept from the chunk before
 * (1,024 bytes and its brackets), a run's head where a span ends inside a
 * line, and the html part's label after its text: 33,400 bytes as above,
 * then 1,200, and some room. */
#define MIME_FILL_BUFFER_BOUND_HTML_TEXT 40960

/* Converts the next portion of the document into display tokens at out.
 * Returns 1 when the host should call again and 0 when the document is
 * finished or cannot be continued: a 0 while the last percentage reported
 * is below 100 means the reading stopped early (the stream ended before
 * docSize bytes, or there was no memory for the attachment table).  Every later call returns 0
 * and writes nothing, until mimeInitDoc binds a document again.  After every call on a live context
 * *outLen holds the bytes written, which must be displayed even when the
 * result is 0; *percent is updated whenever a chunk was completed.  A call
 * writes at least 1,024 bytes except at the end of the document.  The bytes
 * of one call are whole tokens: a token never straddles two calls, so a
 * host may parse each buffer on its own.  Returns 0 and writes nothing when
 * the handle is not a live context or a pointer is null.  Ordinal 28. */
MIME_API int32_t MIME_CALL mimeFillBuffer(MimeHandle handle,
                                          unsigned char *out, int32_t *outLen,
                                          int32_t *percent,
                                          uintptr_t reserved);

/* The user clicked the label whose hotspot id is index: writes that
 * attachment to a new temporary file (in the directory named by TEMP, name
 * beginning "zq", no extension) and sends MIME_MSG_OPEN_ATTACHMENT to the
 * host window before returning.  There is no result: a click failed when
 * the window received no such message during the call, which happens when
 * the index names no attachment, or the file cannot be made or written, or
 * the stream cannot seek, or the decoder fails (no file is left then).  The
 * stream is left where the next fill call expects it, so clicks may come
 * between fill calls.  Ordinal 30. */
MIME_API void MIME_CALL mimeHotspotHit(MimeHandle handle, int32_t index,
                                       uintptr_t reserved);

/* ---- Display tokens ------------------------------------------------------ */
/*
 * One code byte, then operands; words are 32-bit little-endian at any byte
 * position (no alignment, no padding).  Operands listed as values are
 * always written so and carry nothing for a host to act on.
 *
 *   MIME_TK_TEXT      u32 n, n bytes
 *       a run of n characters, bytes as in the document (quoted-printable
 *       text and base64 plain text transfer-decoded); no charset conversion
 *       unless the host asked for a text charset (MIME_CHARSET_TAG_UTF8)
 *   MIME_TK_BREAK     -
 *       end of a paragraph line
 *   MIME_TK_TABSTOPS  u32 0, u32 12, u8 2, u32 count, count x (u8 kind, u32 twips)
 *       the tab stops of the whole document, in twips (1440 to the inch);
 *       kind is always 0, a left-aligned stop
 *   MIME_TK_PAGE      u8 2, u32 1, u32 2, u32 margin x4, u32 ~0, u32 ~0
 *       the margins in twips: left, right, top, bottom; the all-ones words
 *       leave the page size to the host
 *   MIME_TK_HOTSPOT   begin: u8 1, u32 id, u32 style, u32 cursor, u32 0
 *                     end:   u8 0
 *       the tokens between begin and end are a clickable region.  id: the
 *       index to pass to mimeHotspotHit.  style: 255, show it as the host
 *       shows links.  cursor: on Windows the library's hand cursor (an
 *       HCURSOR, valid while the library is loaded) to show over the
 *       region; elsewhere 0x43550001, a tag with no image: show a hand of
 *       the host's; 0 when it could not be loaded
 *   MIME_TK_COLOR     u8 0, u32 colour
 *       text colour of the runs that follow, 0xRRGGBB in the low three bytes
 *
 * Every document starts with a 93-byte prologue (MIME_TK_TABSTOPS with nine
 * stops, MIME_TK_PAGE with one-inch margins).  Each of the message's own header
 * lines stands between MIME_TK_COLOR grey (0x808080) and black (0); they are
 * followed by a separator of 60 "=".  An attachment label is a break, a
 * hotspot around its text runs (below) and a break.
 */
enum {
  MIME_TK_TEXT = 0x00,
  MIME_TK_BREAK = 0x0D,
  MIME_TK_TABSTOPS = 0x0F,
  MIME_TK_PAGE = 0x10,
  MIME_TK_HOTSPOT = 0x11,
  MIME_TK_COLOR = 0x13
};

/* The size in bytes of each token, its code byte included. */
#define MIME_TK_TEXT_SIZE(n) (5 + (n))           /* a run of n bytes */
#define MIME_TK_BREAK_SIZE 1
#define MIME_TK_TABSTOPS_SIZE(count) (14 + 5 * (count))
#define MIME_TK_PAGE_SIZE 34
#define MIME_TK_HOTSPOT_BEGIN_SIZE 18
#define MIME_TK_HOTSPOT_END_SIZE 2
#define MIME_TK_COLOR_SIZE 6
#define MIME_PROLOGUE_BYTES (MIME_TK_TABSTOPS_SIZE(9) + MIME_TK_PAGE_SIZE) /* 93 */

/* The text runs of an attachment label, between its hotspot's begin and
 * end, one run each:
 *
 *   label    = "ATTACHMENT " number ( uuencoded | typed )
 *   number   = the attachment's number, 1 for hotspot id 0, and one space
 *   uuencoded = "-- encoding is UUENCODED"         a uuencoded block
 *   typed    = [ " : " name ] " ( " type           the name, 63 bytes at
 *              ( "; encoding in " encoding " ) "   most, as the part's header
 *              | " )" )                           block writes it (RFC 2231
 *                                                  values too) -- decoded and
 *                                                  converted, 63 converted
 *                                                  bytes cut before a
 *                                                  character, for a host that
 *                                                  asked for a text charset;
 *                                                  the type as written, 63
 *                                                  bytes at most; BinHex ends
 *                                                  " )" in the type's own run
 *   encoding = "Unknown" | "7bit" | "8bit" | "base64" | "quoted-printable"
 *
 * For instance "ATTACHMENT ", "2 ", " : ", "a.pdf", " ( ",
 * "application/pdf", "; encoding in ", "base64", " ) ".  Only "base64" is
 * decoded by a click; every other file holds the part as it stands, its
 * header lines from the Content-Type line on included. */
#define MIME_LABEL_ATTACHMENT "ATTACHMENT "
#define MIME_LABEL_UUENCODED "-- encoding is UUENCODED"
#define MIME_LABEL_NAME " : "
#define MIME_LABEL_TYPE " ( "
#define MIME_LABEL_ENCODING "; encoding in "
#define MIME_LABEL_END " ) "
#define MIME_LABEL_BINHEX "application/mac-binhex40 )"

/* The earlier names of this header's types and token codes, for hosts
 * written against them: define MIME_LEGACY_NAMES to 1 before including
 * this header to have them.  They are left out by default, so that no
 * bare name reaches a host's own files. */
#ifndef MIME_LEGACY_NAMES
#define MIME_LEGACY_NAMES 0
#endif
#if MIME_LEGACY_NAMES
#define HostCallback MimeHostCallback
#define HostStream MimeHostStream
#define HostStreamRead MimeHostStreamRead
#define HostStreamSeek MimeHostStreamSeek
#define HostServices MimeHostServices
#define HostLoadLibrary MimeHostLoadLibrary
#define TK_TEXT MIME_TK_TEXT
#define TK_BREAK MIME_TK_BREAK
#define TK_TABSTOPS MIME_TK_TABSTOPS
#define TK_PAGE MIME_TK_PAGE
#define TK_HOTSPOT MIME_TK_HOTSPOT
#define TK_COLOR MIME_TK_COLOR
#endif

#ifdef __cplusplus
}
#endif

#endif /* MIMEREADER_H */
