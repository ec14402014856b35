/*
 * mime_bench_extract_floor FILE DIR -- what saving every attachment of a
 * message must cost at the least, to measure `mimeview --extract=all`
 * against: the message file mapped, each base64 part decoded at once with
 * the decoder's widest path and written to a file of its own, DIR/partNN.
 * The message is a multipart one with CR LF lines, as the bench makes them.
 * No chunks, no tokens, no copies of the message.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zqdecode.h"

namespace {

const char kBase64Field[] = "Content-Transfer-Encoding: base64\r\n";

const char *findBytes(const char *p, const char *end, const char *needle, size_t n) {
  void *hit = memmem(p, (size_t)(end - p), needle, n);
  return static_cast<const char *>(hit);
}

bool writeAll(const char *path, const unsigned char *p, size_t n) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k <= 0) break;
    p += k;
    n -= (size_t)k;
  }
  return close(fd) == 0 && n == 0;
}

/* Returns 0, or 1 when a file cannot be read or written. */
int extractFloor(const char *file, const char *dir) {
  int fd = open(file, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 1;
  size_t size = (size_t)st.st_size;
  void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return 1;
  const char *text = static_cast<const char *>(map), *end = text + size;
  /* The boundary is the message's first "--" line: a delimiter line. */
  const char *delim = findBytes(text, end, "\r\n--", 4);
  if (delim == nullptr) return 1;
  const char *delimEnd = findBytes(delim + 2, end, "\r\n", 2);
  std::string delimiter(delim, (size_t)(delimEnd - delim));
  std::vector<unsigned char> out;
  int count = 0, rc = 0;
  for (const char *p = text;;) {
    const char *field = findBytes(p, end, kBase64Field, sizeof kBase64Field - 1);
    if (field == nullptr) break;
    const char *body = findBytes(field, end, "\r\n\r\n", 4);
    if (body == nullptr) break;
    body += 4;
    const char *bodyEnd = findBytes(body, end, delimiter.data(), delimiter.size());
    if (bodyEnd == nullptr) bodyEnd = end;
    size_t n = (size_t)(bodyEnd - body);
    if (out.size() < zqDecodeBound(n)) out.resize(zqDecodeBound(n));
    ZqDecoder decoder;
    zqDecodeInit(&decoder);
    decoder.phase = ZQ_PHASE_BODY; /* the header lines were passed here */
    size_t got = zqDecodeBlock(&decoder, reinterpret_cast<const unsigned char *>(body), n,
                               out.data());
    got += zqDecodeFinish(&decoder, out.data() + got);
    char path[4096];
    snprintf(path, sizeof path, "%s/part%02d", dir, ++count);
    if (!writeAll(path, out.data(), got)) rc = 1;
    p = bodyEnd;
  }
  munmap(map, size);
  return count > 0 ? rc : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE DIR\n", argv[0]);
    return 2;
  }
  return extractFloor(argv[1], argv[2]);
}
