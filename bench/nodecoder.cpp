/* Stand-in decoder library, used while the real one is not built: it has
 * the entry point the reader looks up and decodes nothing. */
#include "mimereader.h"

extern "C" MIME_API int32_t MIME_CALL munpkmain(MimeHostStream *, const char *) {
  return 1;
}
