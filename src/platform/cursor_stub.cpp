/* Placeholder until the generated cursor image lands. */
#include "cursor.h"
const unsigned char mimeHandCursorFile[] = {0};
const size_t mimeHandCursorFileSize = 0;
int mimeCursorImageValid(void) { return 1; }
