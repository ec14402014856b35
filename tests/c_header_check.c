/* The public header compiles as C, and its records have the slot layout
 * hosts rely on. */
#include <stddef.h>

#define MIME_LEGACY_NAMES 1 /* the earlier names, asked for */
#include "mimereader.h"

_Static_assert(offsetof(MimeHostStream, read) == 9 * sizeof(void *), "read in slot 9");
_Static_assert(offsetof(MimeHostStream, seek) == 11 * sizeof(void *), "seek in slot 11");
_Static_assert(offsetof(MimeHostServices, window) == 0, "window in slot 0");
_Static_assert(offsetof(MimeHostServices, loadLibrary) == 3 * sizeof(void *),
               "loadLibrary in slot 3");
_Static_assert(sizeof(MimeReaderInterface) == 8 * sizeof(void *), "eight slots");
_Static_assert(offsetof(MimeReaderInterface, hotspotHit) == 4 * sizeof(void *),
               "hotspot in slot 4");
_Static_assert(sizeof(MimeHandle) == sizeof(void *), "pointer-sized handle");
_Static_assert(offsetof(MimeWindow, send) == 0, "send in the first slot");
/* The token sizes a host parses by, and the earlier names, which a host
 * may still ask for. */
_Static_assert(MIME_PROLOGUE_BYTES == 93, "the prologue");
_Static_assert(MIME_TK_TEXT_SIZE(3) == 8 && MIME_TK_COLOR_SIZE == 6, "runs and colours");
_Static_assert(sizeof(HostStream) == sizeof(MimeHostStream) && TK_COLOR == MIME_TK_COLOR,
               "the earlier names");

/* Called from the C++ tests so that this file is linked and run. */
int mimeCHeaderTableSize(void) {
  MimeReaderInterface table = {0};
  mimeGetReaderInterface((void **)&table);
  return table.fillBuffer == mimeFillBuffer && table.slot6 == NULL ? 8 : 0;
}
