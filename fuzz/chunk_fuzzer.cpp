/*
 * The chunk reader with arbitrary carried tails, terminators, delimiters
 * and read patterns, compared chunk by chunk with a plain statement of the
 * cutting rule:
 *   i: the last line end's first byte at or before total - eolLen - 1
 *      (position 0 never counts): the terminator's first byte, or in a CR
 *      LF document also an LF that no CR precedes; none: the read is used
 *      whole.  A cut after it passes its line end.
 *   j: the one before i; when the delimiter occurs in the chunk text from j
 *      on (an empty one always does) and the tail from j fits the carry,
 *      cut after j; otherwise after i if that tail fits, else use it whole.
 * Only a full read is cut.  Nothing is lost or repeated: the chunks put
 * together are the first carry and the stream, and the reader stops only at
 * the end of the stream.
 *
 * Input: 6 control bytes, the carry, the delimiter, then the stream.
 *   0  bits 0-1 terminator already known: 0 none, 1 LF, 2 CR LF, 3 CR;
 *      bit 2 the host claims one byte more than asked; bit 3 read number
 *      (byte 5) fails
 *   1  carry length (0 to 255)       2  delimiter length (0 to 127)
 *   3  which reads are short          4  how short
 *   5  the failing read
 */
#include <string.h>

#include <string>
#include <string_view>

#include "fuzzhost.h"
#include "input/chunk.h"
#include "input/lineend.h"
#include "mime/boundary.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 6;

namespace {

/* The length of the line end at raw[k]: the terminator's; in a CR LF
 * document whose lines also end at LF, an LF that no CR precedes (1). */
long lineEndAt(const std::string &raw, long k, const MimeContext *ctx) {
  if (raw[(size_t)k] == ctx->input.eol[0]) return ctx->input.eolLen;
  if (ctx->input.lineEnds == MIME_ENDS_CRLF && raw[(size_t)k] == '\n' && raw[(size_t)k - 1] != '\r')
    return 1;
  return 0;
}

/* The last line end in raw[1..from], or 0. */
long lastEol(const std::string &raw, long from, const MimeContext *ctx) {
  for (long k = from; k >= 1; --k)
    if (lineEndAt(raw, k, ctx) != 0) return k;
  return 0;
}

size_t expectedCut(const std::string &raw, const MimeContext *ctx) {
  long total = (long)raw.size();
  long eolLen = ctx->input.eolLen;
  long i = lastEol(raw, total - eolLen - 1, ctx);
  if (i == 0) return (size_t)total;
  long j = lastEol(raw, i - 1, ctx);
  size_t textLen = strnlen(raw.data(), raw.size());
  long afterI = i + lineEndAt(raw, i, ctx);
  long afterJ = j > 0 ? j + lineEndAt(raw, j, ctx) : 0;
  if (j > 0 && total - afterJ <= MIME_CARRY_MAX) {
    std::string_view delimiter(ctx->levels.stack[ctx->levels.level].delimiter);
    bool occurs = delimiter.empty() ||
                  ((size_t)j < textLen &&
                   std::string_view(raw.data() + j, textLen - (size_t)j).find(delimiter) !=
                       std::string_view::npos);
    if (occurs) return (size_t)afterJ;
  }
  if (total - afterI > MIME_CARRY_MAX) return (size_t)total;
  return (size_t)afterI;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t mode = c.next();
  size_t carryLen = c.next();
  size_t delimiterLen = c.next() % (MIME_DELIMITER_MAX + 1);
  uint8_t shortMask = c.next(), shortLen = c.next(), failAt = c.next();
  fz::Controls body{c.rest(), c.restSize()};
  std::string carry, delimiter;
  while (carry.size() < carryLen && body.used < body.size) carry += (char)body.next();
  while (delimiter.size() < delimiterLen && body.used < body.size) delimiter += (char)body.next();
  fz::Input stream(body.rest(), body.restSize());

  MimeContext *ctx = fz::newContext();
  static const char *const eols[] = {"", "\n", "\r\n", "\r"};
  ctx->input.eolLen = (int32_t)strlen(eols[mode & 3]);
  memcpy(ctx->input.eol, eols[mode & 3], (size_t)ctx->input.eolLen);
  memcpy(ctx->input.carry, carry.data(), carry.size());
  ctx->input.carryLen = (int32_t)carry.size();
  mimeBoundarySet(ctx, delimiter.data(), delimiter.size(), 0); /* cut at a NUL in it */

  th::Stream s(std::string(stream.bytes, stream.size));
  s.shortMask = shortMask;
  s.shortLen = shortLen;
  s.claimPastAsked = mode & 4;
  if (mode & 8) s.failReadAt = failAt % 8;
  fz::poisonReads(s, ctx);
  ctx->binding.stream = s.get();

  std::string joined, expectedAll = carry + std::string(stream.bytes, stream.size);
  for (int calls = 0;; ++calls) {
    FZ_CHECK(calls <= (int)stream.size + 2, "the reader never reaches the end");
    std::string raw(ctx->input.carry, (size_t)ctx->input.carryLen);
    size_t pos = s.pos;
    size_t readsBefore = s.reads.size();
    int32_t want = MIME_CHUNK_TEXT - ctx->input.carryLen;
    int32_t eolLenBefore = ctx->input.eolLen;
    int32_t chunkLen = -1;
    int result = mimeReadChunk(ctx, &chunkLen);
    FZ_CHECK(ctx->input.carryLen >= 0 && ctx->input.carryLen <= MIME_CARRY_MAX);
    if (result == 1) {
      FZ_CHECK(raw.empty(), "a carried tail was dropped");
      FZ_CHECK(s.pos == s.data.size() || s.failedReads(readsBefore) != 0 || s.claimPastAsked,
               "stopped before the end of the stream");
      FZ_CHECK(ctx->input.carryLen == 0);
      break;
    }
    FZ_CHECK(result == 0);
    FZ_CHECK(chunkLen >= 1 && chunkLen <= MIME_CHUNK_TEXT, std::to_string(chunkLen));
    FZ_CHECK(ctx->input.chunk[chunkLen] == '\0', "chunk text without its NUL");
    size_t got = s.pos - pos;
    raw.append(stream.bytes + pos, got);
    bool failed = s.failedReads(readsBefore) != 0;
    if (got > 0 && !failed)
      FZ_CHECK(ctx->input.eolLen == 1 || ctx->input.eolLen == 2, "no terminator after a read");
    if (eolLenBefore == 0 && got > 0 && !s.claimPastAsked) {
      /* Detected from the first read: the first CR or LF within the chunk
       * text (CR LF when an LF follows that CR), else LF. */
      size_t textLen = strnlen(raw.data(), raw.size());
      size_t first = std::string_view(raw.data(), textLen).find_first_of("\r\n");
      bool cr = first != std::string_view::npos && raw[first] == '\r';
      bool crlf = cr && first + 1 < textLen && raw[first + 1] == '\n';
      FZ_CHECK(ctx->input.eol[0] == (cr ? '\r' : '\n'), "terminator detected");
      FZ_CHECK(ctx->input.eolLen == (crlf ? 2 : 1), "terminator length detected");
      /* A CR LF or LF found there makes every LF a line end. */
      int32_t ends = crlf ? MIME_ENDS_CRLF : first != std::string_view::npos && !cr ? MIME_ENDS_LF
                                                                            : MIME_ENDS_TERMINATOR;
      FZ_CHECK(ctx->input.lineEnds == ends, "line ends detected");
    }
    if (!s.claimPastAsked) {
      size_t cut = raw.size();
      if (got == (size_t)want && !failed) cut = expectedCut(raw, ctx);
      FZ_CHECK((size_t)chunkLen == cut,
               "chunk of " + std::to_string(chunkLen) + " bytes, expected " + std::to_string(cut));
      FZ_CHECK(memcmp(ctx->input.chunk, raw.data(), cut) == 0, "chunk bytes");
      FZ_CHECK(std::string(ctx->input.carry, (size_t)ctx->input.carryLen) == raw.substr(cut), "carried tail");
      joined.append(ctx->input.chunk, (size_t)chunkLen);
    }
    fz::unpoisonChunk(ctx);
    fz::poisonChunkAfter(ctx, (size_t)chunkLen);
  }
  if (!s.claimPastAsked && s.failedReads() == 0) FZ_CHECK(joined == expectedAll, "bytes lost or repeated");
  fz::deleteContext(ctx);
  return 0;
}
