/*
 * munpkmain, the decoder library's entry point, on arbitrary streams: the
 * file it writes must hold exactly what the reference decoder makes of the
 * same bytes, however the stream cuts its reads; a stream that fails, a
 * host that claims more than it was asked for, or a file that cannot be
 * written must give a non-zero result.
 *
 * Input: 4 control bytes, then the stream.
 *   0  bit 0 the host claims one byte more than asked; bit 1 read number
 *      (byte 3) fails; bit 2 the file cannot be created (missing
 *      directory); bit 3 the file is /dev/full, where every write fails
 *   1  which reads are short (bit k: read k mod 8)     2  how short
 *   3  the failing read
 */
#include <unistd.h>

#include <string>

#include "fuzzhost.h"
#include "mimereader.h"

extern "C" int32_t MIME_CALL munpkmain(MimeHostStream *stream, const char *path);

extern "C" const size_t mimeFuzzControlBytes = 4;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fz::tempDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t mode = c.next();
  uint8_t shortMask = c.next(), shortLen = c.next(), failAt = c.next();
  fz::Input input(c.rest(), c.restSize());

  th::Stream s(std::string(input.bytes, input.size));
  s.shortMask = shortMask;
  s.shortLen = shortLen;
  s.claimPastAsked = mode & 1;
  if (mode & 2) s.failReadAt = failAt % 8;
  std::string path = fz::tempDir() + "/zqunpack";
  if (mode & 4) path = fz::tempDir() + "/missing/zqunpack";
  bool full = (mode & 8) && access("/dev/full", W_OK) == 0 && !(mode & 4);
  if (full) path = "/dev/full";

  int32_t result = munpkmain(s.get(), path.c_str());
  std::string expected = th::base64ReferenceUnpack(input.bytes, input.size);
  if (mode & 4) {
    FZ_CHECK(result != 0, "no file, yet success");
  } else if (s.overclaims() > 0) {
    FZ_CHECK(result != 0, "a host that claims more than it was asked for");
  } else if (s.failedReads() > 0) {
    FZ_CHECK(result != 0, "a failing stream, yet success");
  } else if (full) {
    FZ_CHECK((result != 0) == !expected.empty(), "writes to a full disk: result " +
                                                     std::to_string(result));
  } else {
    FZ_CHECK(result == 0, "result " + std::to_string(result));
    std::string written = th::readFile(path);
    FZ_CHECK(written == expected, "decoded " + std::to_string(written.size()) +
                                      " bytes, expected " + std::to_string(expected.size()));
  }
  if (!full) unlink(path.c_str());
  return 0;
}
