/*
 * mime_bench_convert FILE -- writes everything the reader produces for one
 * message, for byte-for-byte comparisons of two builds: for each fill call
 * a line "fill RESULT LENGTH PERCENT" and the bytes written, then for each
 * attachment index a line "click INDEX SEEK" (or "click INDEX none" after
 * the last) and, when a file was sent, "file LENGTH" and its bytes.  The
 * stand-in decoder writes nothing for base64 attachments, so their lines
 * show where the decoder would have started.  With MIME_BENCH_CHARSET=utf8
 * in the environment the host asks for UTF-8 text when it binds the
 * document; MIME_BENCH_OPTIONS (a number, e.g. 0x4) then asks for those
 * MIME_OPTION_ flags too.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host.h"
#include "mimereader.h"

static std::string readAll(const char *path) {
  std::string bytes;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

static uint32_t askedOptions = 0;

/* Asks for UTF-8 text (and the options, if any) when the document is bound. */
static int32_t MIME_CALL askUtf8(uint32_t, uint32_t code, uintptr_t argument) {
  if (code != MIME_CALLBACK_BINDING) return 0;
  unsigned char *block = reinterpret_cast<unsigned char *>(argument);
  memcpy(block, MIME_CHARSET_TAG_UTF8, MIME_CHARSET_TAG_SIZE);
  if (askedOptions != 0) {
    memcpy(block + MIME_OPTIONS_TAG_OFFSET, MIME_OPTIONS_TAG, MIME_OPTIONS_TAG_SIZE);
    for (int i = 0; i < 4; ++i)
      block[MIME_OPTIONS_FLAGS_OFFSET + i] = (unsigned char)(askedOptions >> (8 * i));
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string message = readAll(argv[1]);
  bench::Services services;
  services.keepFiles = true;
  bench::Stream stream(message.data(), message.size());
  stream.logSeeks = true;
  int32_t flag = 0;
  const char *charset = getenv("MIME_BENCH_CHARSET");
  const bool utf8 = charset != nullptr && strcmp(charset, "utf8") == 0;
  const char *options = getenv("MIME_BENCH_OPTIONS");
  if (options != nullptr) askedOptions = (uint32_t)strtoul(options, nullptr, 0);
  MimeHandle h = mimeAllocateContext(7, utf8 ? askUtf8 : nullptr, &flag, services.get(), 0);
  if (h == 0) {
    fprintf(stderr, "no context\n");
    return 1;
  }
  mimeInitDoc(h, 0, (int32_t)message.size(), stream.get());
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND_HTML_TEXT);
  int32_t more = 1;
  for (long calls = 0; more && calls < 100000000; ++calls) {
    int32_t outLen = -1, percent = -1;
    more = mimeFillBuffer(h, out.data(), &outLen, &percent, 0);
    printf("fill %d %d %d\n", more, outLen, percent);
    if (outLen > 0) fwrite(out.data(), 1, (size_t)outLen, stdout);
  }
  for (int32_t index = 0; index < 100000; ++index) {
    size_t seeks = stream.seeks.size();
    int sent = services.messages;
    mimeHotspotHit(h, index, 0);
    if (stream.seeks.size() == seeks) {
      printf("click %d none\n", index);
      break;
    }
    printf("click %d %d\n", index, stream.seeks.back());
    if (services.messages != sent) {
      std::string file = readAll(services.lastPath.c_str());
      remove(services.lastPath.c_str());
      printf("file %zu\n", file.size());
      fwrite(file.data(), 1, file.size(), stdout);
    }
  }
  mimeFreeContext(h);
  return 0;
}
