/*
 * host.c -- a host written from include/mimereader.h alone and built
 * against an installed mimereader (with find_package, with pkg-config, or
 * on Windows with an import library).  It links the reader, converts a
 * message, prints its text (a label as "[hotspot N] ..."), clicks the first
 * label and copies the file the reader sends to SAVEAS.
 *
 *   host DECODER MESSAGE SAVEAS
 *
 * DECODER is the file the host loads when the reader asks for
 * "zqbase64.dll".  Exits 0 when the whole message was converted and the
 * click delivered a file.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "mimereader.h"

/* ---- The message: a MimeHostStream at the start of a record of the host's --- */

typedef struct Message {
  MimeHostStream host;
  unsigned char *data;
  int32_t size, pos;
} Message;

static int32_t MIME_CALL messageRead(MimeHostStream *stream, void *buffer,
                                     int32_t count) {
  Message *m = (Message *)stream;
  if (count < 0) return -1;
  if (count > m->size - m->pos) count = m->size - m->pos;
  memcpy(buffer, m->data + m->pos, (size_t)count);
  m->pos += count;
  return count;
}

static int32_t MIME_CALL messageSeek(MimeHostStream *stream, int32_t offset,
                                     int32_t origin) {
  Message *m = (Message *)stream;
  if (origin != 0 || offset < 0 || offset > m->size) return 0;
  m->pos = offset;
  return 1;
}

/* ---- Services and the window ------------------------------------------- */

static const char *decoderFile;
static const char *saveAs;
static int filesSaved;

static int32_t MIME_CALL loadLibrary(MimeHostServices *services,
                                     const char *name, void **module) {
  (void)services;
  if (strcmp(name, "zqbase64.dll") != 0) return 0;
#ifdef _WIN32
  *module = (void *)LoadLibraryA(decoderFile);
#else
  *module = dlopen(decoderFile, RTLD_NOW | RTLD_LOCAL);
#endif
  return *module != NULL;
}

/* The file is the host's once it is sent: copied, then removed. */
static void openAttachment(const char *path) {
  FILE *in = fopen(path, "rb");
  FILE *out = fopen(saveAs, "wb");
  char block[4096];
  size_t n;
  int ok = in != NULL && out != NULL;
  while (ok && (n = fread(block, 1, sizeof block, in)) > 0)
    ok = fwrite(block, 1, n, out) == n;
  if (in != NULL) fclose(in);
  if (out != NULL && fclose(out) != 0) ok = 0;
  remove(path);
  filesSaved += ok;
}

#ifdef _WIN32
static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  if (message == MIME_MSG_OPEN_ATTACHMENT &&
      wParam == MIME_OPEN_ATTACHMENT_WPARAM) {
    openAttachment((const char *)lParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static void *createWindow(void) {
  WNDCLASSA type;
  memset(&type, 0, sizeof type);
  type.lpfnWndProc = windowProc;
  type.lpszClassName = "mimereader package host";
  RegisterClassA(&type);
  return CreateWindowExA(0, type.lpszClassName, "", 0, 0, 0, 0, 0,
                         HWND_MESSAGE, NULL, NULL, NULL);
}
#else
static intptr_t MIME_CALL windowSend(void *window, uint32_t message,
                                     uintptr_t wParam, intptr_t lParam) {
  (void)window;
  if (message == MIME_MSG_OPEN_ATTACHMENT &&
      wParam == MIME_OPEN_ATTACHMENT_WPARAM)
    openAttachment((const char *)lParam);
  return 0;
}

static MimeWindow window = {windowSend};
static void *createWindow(void) { return &window; }
#endif

/* ---- Tokens ------------------------------------------------------------- */

static uint32_t word(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

/* Prints one fill call's tokens; a call holds whole tokens only.  Returns 0
 * on a token it does not know or one cut short. */
static int show(const unsigned char *p, int32_t length, int32_t *firstLabel) {
  const unsigned char *end = p + length;
  while (p < end) {
    size_t left = (size_t)(end - p), size;
    switch (p[0]) {
    case MIME_TK_TEXT:
      size = left >= 5 ? 5 + (size_t)word(p + 1) : 5;
      if (size <= left) fwrite(p + 5, 1, size - 5, stdout);
      break;
    case MIME_TK_BREAK: size = 1; putchar('\n'); break;
    case MIME_TK_TABSTOPS: size = left >= 14 ? 14 + 5 * (size_t)word(p + 10) : 14; break;
    case MIME_TK_PAGE: size = 34; break;
    case MIME_TK_COLOR: size = 6; break;
    case MIME_TK_HOTSPOT:
      size = left >= 2 && p[1] == 1 ? 18 : 2;
      if (size == 18 && size <= left) {
        printf("[hotspot %u] ", (unsigned)word(p + 2));
        if (*firstLabel < 0) *firstLabel = (int32_t)word(p + 2);
      }
      break;
    default: return 0;
    }
    if (size > left) return 0;
    p += size;
  }
  return 1;
}

/* ---- Main --------------------------------------------------------------- */

static unsigned char out[MIME_FILL_BUFFER_BOUND];

static int fail(const char *what) {
  fprintf(stderr, "host: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 4) return fail("usage: host DECODER MESSAGE SAVEAS");
  decoderFile = argv[1];
  saveAs = argv[3];

  Message message;
  memset(&message, 0, sizeof message);
  FILE *file = fopen(argv[2], "rb");
  if (file == NULL) return fail("cannot open the message");
  message.data = malloc(1 << 24);
  if (message.data == NULL) return fail("no memory");
  message.size = (int32_t)fread(message.data, 1, 1 << 24, file);
  fclose(file);
  message.host.read = messageRead;
  message.host.seek = messageSeek;

  void *table[8];
  memset(table, 0, sizeof table);
  mimeGetReaderInterface(table);
  for (int i = 0; i < 5; ++i)
    if (table[i] == NULL) return fail("an empty slot in the interface table");

  MimeHostServices services;
  memset(&services, 0, sizeof services);
  services.window = createWindow();
  services.loadLibrary = loadLibrary;
  int32_t flag = 0;
  MimeHandle handle = mimeAllocateContext(7, NULL, &flag, &services, 0);
  if (handle == 0 || flag != 1) return fail("no context (is DECODER right?)");
  if (!mimeInitDoc(handle, 0, message.size, &message.host))
    return fail("the document was not bound");

  int32_t length, percent = 0, more, firstLabel = -1;
  do {
    more = mimeFillBuffer(handle, out, &length, &percent, 0);
    if (!show(out, length, &firstLabel)) return fail("a malformed fill call");
  } while (more);
  if (percent != 100) return fail("the reader stopped before the end");
  if (firstLabel >= 0) mimeHotspotHit(handle, firstLabel, 0);
  mimeFreeContext(handle);
  free(message.data);
  if (firstLabel < 0) return fail("no label to click");
  return filesSaved == 1 ? 0 : fail("the click delivered no file");
}
