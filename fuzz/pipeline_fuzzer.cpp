/*
 * The whole reader through its entry points.
 *
 * Input: kControlBytes control bytes, then the message.
 *   0  bits 0-2 docSize: 0 exact, 1 zero, 2 smaller, 3 larger, 4 negative,
 *      5 INT32_MAX, 6 INT32_MIN, 7 exact; bit 3 the read pattern applies to
 *      the reads of an extraction too; bit 4 the host claims one byte more
 *      than asked; bit 5 every seek fails; bit 6 read number (byte 6) fails;
 *      bit 7 allocation number (byte 7) fails
 *   1  how far docSize is off (modes 2 to 4)
 *   2  which reads are short (bit k: read k mod 8)
 *   3  how short they are
 *   4  clicks: bit 0 before the first fill, bit k after fill call k (1-6),
 *      bit 7 after every fill call; every row and a few indices that name no
 *      row are clicked after the last call in any case
 *   5  bits 0-3: file write number (bits 4-7) fails, when bit 0 is set
 *   6  the failing read
 *   7  the failing allocation
 * All zero: the message as a host would give it, clicked at the end.
 *
 * Every fill call writes into a fresh buffer of exactly
 * MIME_FILL_BUFFER_BOUND bytes; its output must parse as tokens and say
 * nothing beyond *outLen.  Progress stays within 0 to 100 and never falls;
 * a call that returns 1 with less than 1,024 bytes has reached 100 percent.
 * Every closed row lies inside the document.
 * Clicks send the open-attachment message only for a row that is closed,
 * or still open and base64, with a file in TEMP whose bytes are the row's
 * (raw, or decoded like the reference);
 * when they happen between fill calls the document's output is compared
 * with a second conversion without them.  At the end every block, handle
 * and temporary file is gone.
 *
 * The checks cost time linear in what the reader reads and writes: tokens
 * are read where they stand in the host's buffer, and a base64 row's
 * reference decoding is made once however often the row is clicked.
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzhost.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "reader/context.h"
#include "testhost.h"

extern "C" const size_t mimeFuzzControlBytes = 8;

namespace {

int32_t MIME_CALL ignoreCallback(uint32_t, uint32_t, uintptr_t) { return 0; }

struct Setup {
  uint8_t mode, delta, shortMask, shortLen, clicks, writeFail, failRead, failAlloc;
};

int32_t docSizeFor(const Setup &s, size_t size) {
  int32_t exact = size > INT32_MAX ? INT32_MAX : (int32_t)size;
  switch (s.mode & 7) {
  case 1: return 0;
  case 2: return exact > (int32_t)s.delta ? exact - (int32_t)s.delta - 1 : 1;
  case 3: return exact > INT32_MAX - 256 ? INT32_MAX : exact + s.delta + 1;
  case 4: return -1 - (int32_t)s.delta * 977;
  case 5: return INT32_MAX;
  case 6: return INT32_MIN;
  default: return exact;
  }
}

struct Run {
  std::string output;           /* all fill output */
  std::vector<int32_t> results; /* per call */
  std::vector<int32_t> percents;
};

struct Conversion {
  const Setup &setup;
  const fz::Input &message;
  bool withClicks;
  th::Services services;
  th::Stream stream;
  MimeHandle handle = 0;
  uint32_t cursor = 0;
  Run run;
  std::map<size_t, std::string> decoded; /* by where the part starts */
  /* The host's buffer: exactly the published bound, so that writing past
   * it is an AddressSanitizer report; 0xA5 wherever no call has written. */
  unsigned char *buffer;

  Conversion(const Setup &s, const fz::Input &m, bool clicks)
      : setup(s), message(m), withClicks(clicks), stream(std::string(m.bytes, m.size)),
        buffer(static_cast<unsigned char *>(malloc(MIME_FILL_BUFFER_BOUND))) {
    if (buffer == nullptr) abort();
    services.removeFiles = false; /* looked at, then removed, by click() */
    memset(buffer, 0xA5, MIME_FILL_BUFFER_BOUND);
    stream.shortMask = s.shortMask;
    stream.shortLen = s.shortLen;
    stream.claimPastAsked = s.mode & 0x10;
    stream.failSeek = s.mode & 0x20;
    if (s.mode & 0x40) stream.failReadAt = s.failRead % 16;
  }

  MimeContext *context() {
    return static_cast<MimeContext *>(mimePlatformLockHandle(handle));
  }

  /* What a click on index must give, from the row the reader keeps. */
  void click(int32_t index) {
    MimeContext *ctx = context();
    FZ_CHECK(ctx != nullptr);
    bool isRow = ctx->rows.entries != nullptr && index >= 0 &&
                 (index < ctx->rows.entryCount || (index == ctx->rows.entryCount && ctx->rows.entryOpen));
    AttachmentEntry row{};
    if (isRow) {
      FZ_CHECK(index < ctx->rows.entryCapacity, "a row beyond the table");
      row = ctx->rows.entries[index];
    }
    /* An open row's end is not known yet: only the decoder can take it. */
    bool clickable = isRow && (index < ctx->rows.entryCount || row.encoding == ENC_BASE64);
    int32_t resume = (int32_t)((uint32_t)ctx->input.chunkPos + (uint32_t)ctx->input.carryLen);
    mimePlatformUnlockHandle(handle);

    size_t sent = services.messages.size();
    int32_t writeCountdown = mimePlatformHooks.writeFailAfter;
    size_t posBefore = stream.pos;
    size_t readsBefore = stream.reads.size();
    stream.counted = (setup.mode & 0x08) != 0;
    mimeHotspotHit(handle, index, 0);
    stream.counted = true;
    bool readFaults = stream.failedReads(readsBefore) != 0 ||
                      stream.shortReads(readsBefore) != 0 || stream.claimPastAsked;
    bool writeFailed = writeCountdown >= 0 && mimePlatformHooks.writeFailAfter < 0;

    size_t got = services.messages.size() - sent;
    FZ_CHECK(got <= 1, "more than one message for a click");
    if (!clickable || stream.failSeek || writeFailed) {
      FZ_CHECK(got == 0, "a message for a click that cannot succeed, index " +
                             std::to_string(index));
    }
    /* The stream is put back where the next chunk is read from. */
    if (!stream.failSeek && clickable)
      FZ_CHECK(stream.pos == (size_t)resume || (size_t)resume > stream.data.size(),
               "stream left at " + std::to_string(stream.pos) + ", not " +
                   std::to_string(resume));
    if (!clickable || stream.failSeek)
      FZ_CHECK(stream.pos == posBefore, "a failed click moved the stream");
    if (got == 0) return;

    const th::Message &m = services.messages.back();
    FZ_CHECK(m.message == MIME_MSG_OPEN_ATTACHMENT && m.wParam == MIME_OPEN_ATTACHMENT_WPARAM);
    FZ_CHECK(m.existed, "the file announced does not exist");
    FZ_CHECK(m.path.size() <= 255);
    FZ_CHECK(m.path.compare(0, fz::tempDir().size() + 3, fz::tempDir() + "/zq") == 0,
             "path " + m.path);
    /* Only the platform's temporary name, nothing of the message. */
    for (size_t i = fz::tempDir().size() + 3; i < m.path.size(); ++i)
      FZ_CHECK(isalnum((unsigned char)m.path[i]) || m.path[i] == '.' || m.path[i] == '_',
               "path " + m.path);
    struct stat st;
    FZ_CHECK(stat(m.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600,
             "the file is not a private regular file");
    unlink(m.path.c_str());
    if (readFaults) return; /* short or failed reads may leave less */
    size_t start = row.start < 0 ? message.size
                   : (size_t)row.start > message.size ? message.size
                                                      : (size_t)row.start;
    std::string_view expected;
    if (row.encoding == ENC_BASE64) {
      expected = decodedFrom(start);
    } else if (row.length > 0) {
      expected = std::string_view(message.bytes + start,
                                  std::min((size_t)row.length, message.size - start));
      if ((size_t)row.length < 1024 && expected.size() < (size_t)row.length)
        expected = {}; /* one read that came up short: nothing written */
    }
    FZ_CHECK(m.contents == expected,
             "row " + std::to_string(index) + " file of " + std::to_string(m.contents.size()) +
                 " bytes, expected " + std::to_string(expected.size()));
  }

  /* What the decoder must write for a part at start; decoded once. */
  const std::string &decodedFrom(size_t start) {
    auto found = decoded.find(start);
    if (found == decoded.end())
      found = decoded.emplace(start, th::base64ReferenceUnpack(message.bytes + start,
                                                               message.size - start))
                  .first;
    return found->second;
  }

  /* The newest rows and one index past them. */
  void clickNewest() {
    MimeContext *ctx = context();
    int32_t count = ctx->rows.entryCount;
    mimePlatformUnlockHandle(handle);
    for (int32_t i = count > 1 ? count - 1 : 0; i <= count + 1; ++i) click(i);
  }

  void clickAll() {
    MimeContext *ctx = context();
    int32_t count = ctx->rows.entryCount, capacity = ctx->rows.entryCapacity;
    /* Every closed row lies inside the document (unless the host lied
     * about its reads, so that the reader counted bytes it never got). */
    for (int32_t i = 0; i < count && ctx->rows.entries != nullptr && !(setup.mode & 0x10); ++i) {
      const AttachmentEntry &row = ctx->rows.entries[i];
      FZ_CHECK(row.start >= 0 && row.length >= 0 &&
                   (size_t)row.start + (size_t)row.length <= message.size,
               "row " + std::to_string(i) + " at " + std::to_string(row.start) + "+" +
                   std::to_string(row.length) + " of " + std::to_string(message.size));
    }
    mimePlatformUnlockHandle(handle);
    for (int32_t i = 0; i <= count + 1; ++i) click(i);
    for (int32_t i : {-1, INT32_MIN, INT32_MAX, capacity, capacity + 1}) click(i);
  }

  bool clickAfter(size_t call) const {
    if (!withClicks) return false;
    return (setup.clicks & 0x80) || (call >= 1 && call <= 6 && (setup.clicks >> call & 1));
  }

  void fillCall(size_t call) {
    unsigned char *out = buffer;
    int32_t outLen = -7;
    int32_t percent = run.percents.empty() ? -7 : run.percents.back();
    int32_t before = percent;
    MimeContext *ctx = context();
    int32_t chunkPosBefore = ctx->input.chunkPos;
    mimePlatformUnlockHandle(handle);
    int32_t result = mimeFillBuffer(handle, out, &outLen, &percent, 0);
    ctx = context();
    int32_t chunkPos = ctx->input.chunkPos, docSize = ctx->binding.docSize;
    mimePlatformUnlockHandle(handle);
    if (chunkPos == chunkPosBefore) {
      FZ_CHECK(percent == before, "progress changed without a chunk");
    } else {
      int64_t expected = chunkPos >= docSize ? 100 : (int64_t)chunkPos * 100 / docSize;
      FZ_CHECK(percent == expected, "progress " + std::to_string(percent) + ", expected " +
                                        std::to_string(expected));
    }
    FZ_CHECK(result == 0 || result == 1);
    FZ_CHECK(outLen >= 0 && outLen <= MIME_FILL_BUFFER_BOUND, std::to_string(outLen));
    static const std::string untouched(MIME_FILL_BUFFER_BOUND, '\xA5');
    FZ_CHECK(memcmp(out + outLen, untouched.data(), (size_t)(MIME_FILL_BUFFER_BOUND - outLen)) == 0,
             "a byte written past *outLen");
    std::string_view bytes(reinterpret_cast<char *>(out), (size_t)outLen);
    std::string error;
    bool parsed = th::scanTokens(
        bytes,
        [](const th::TokenView &t, void *user) {
          if (t.code == MIME_TK_HOTSPOT && t.begin)
            FZ_CHECK(t.style == 255 && t.cursor == *static_cast<uint32_t *>(user),
                     "hotspot operands");
        },
        &cursor, &error);
    FZ_CHECK(parsed, "call " + std::to_string(call) + ": " + error);
    if (percent != before || before != -7) {
      FZ_CHECK(percent >= 0 && percent <= 100, std::to_string(percent));
      FZ_CHECK(before == -7 || percent >= before, "progress fell");
    }
    if (result == 1 && outLen < 1024)
      FZ_CHECK(percent == 100, "returned early at " + std::to_string(percent) + "%");
    run.output += bytes;
    memset(out, 0xA5, (size_t)outLen);
    run.results.push_back(result);
    run.percents.push_back(percent);
  }

  /* Returns false when no context could be made (no decoder library). */
  bool convert() {
    int32_t flag = 0;
    handle = mimeAllocateContext(3, ignoreCallback, &flag, services.get(), 0);
    if (handle == 0) return false;
    FZ_CHECK(flag == 1);
    FZ_CHECK(mimeInitDoc(handle, 0, docSizeFor(setup, message.size), stream.get()) == 1);
    MimeContext *ctx = context();
    cursor = ctx->host.hotspotCursor;
    fz::poisonReads(stream, ctx); /* a locked record stays where it is on POSIX */
    mimePlatformUnlockHandle(handle);

    if (withClicks && (setup.clicks & 1)) clickNewest();
    /* Every call takes at least one byte or the carried tail. */
    size_t limit = 2 * message.size + 16;
    for (size_t call = 1;; ++call) {
      FZ_CHECK(call <= limit, "the reader never finishes");
      fillCall(call);
      if (run.results.back() == 0) break;
      if (clickAfter(call)) clickNewest();
    }
    if (withClicks) clickAll();
    if (!run.output.empty()) {
      std::string prologue = th::Tokens().prologue().bytes;
      FZ_CHECK(run.output.compare(0, prologue.size(), prologue) == 0, "no prologue");
    }
    unpoisonChunk();
    mimeFreeContext(handle);
    staleHandle(handle);
    handle = 0;
    return true;
  }

  /* A freed handle is no context: every entry point ignores it. */
  void staleHandle(MimeHandle stale) {
    int32_t outLen = -7, percent = -7;
    FZ_CHECK(mimeFillBuffer(stale, buffer, &outLen, &percent, 0) == 0);
    FZ_CHECK(outLen == -7 && percent == -7 && buffer[0] == 0xA5, "a freed handle wrote");
    size_t sent = services.messages.size();
    mimeHotspotHit(stale, 0, 0);
    FZ_CHECK(services.messages.size() == sent);
    FZ_CHECK(mimeInitDoc(stale, 0, 1, stream.get()) == 0);
    mimeFreeContext(stale);
  }

  void unpoisonChunk() {
    if (MimeContext *ctx = context()) {
      fz::unpoisonChunk(ctx);
      mimePlatformUnlockHandle(handle);
    }
  }

  ~Conversion() {
    if (handle != 0) {
      unpoisonChunk();
      mimeFreeContext(handle);
    }
    free(buffer);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
};

void armHooks(const Setup &s) {
  mimePlatformHooks.allocFailAfter = (s.mode & 0x80) ? s.failAlloc % 32 : -1;
  mimePlatformHooks.writeFailAfter = (s.writeFail & 1) ? s.writeFail >> 4 : -1;
  mimePlatformHooks.failSticky = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fz::tempDir();
  fz::holdDecoder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  Setup s{c.next(), c.next(), c.next(), c.next(), c.next(), c.next(), c.next(), c.next()};
  fz::Input message(c.rest(), c.restSize());

  int32_t blocks = mimePlatformHooks.liveBlocks;
  int32_t handles = mimePlatformHooks.liveHandles;
  Run clicked;
  bool converted;
  {
    armHooks(s);
    Conversion conversion(s, message, true);
    converted = conversion.convert();
    clicked = conversion.run;
  }
  mimePlatformHooks.allocFailAfter = mimePlatformHooks.writeFailAfter = -1;
  FZ_CHECK(mimePlatformHooks.liveBlocks == blocks, "leaked heap blocks");
  FZ_CHECK(mimePlatformHooks.liveHandles == handles, "leaked handles");
  std::string left = fz::leftoverFiles();
  fz::removeLeftovers();
  FZ_CHECK(left.empty(), "files left in TEMP: " + left);
  if (!converted) return 0;

  /* Clicks between fill calls must not change what the document shows
   * (unless their reads were counted in the read pattern, or the host lied
   * about its reads, so that the reader's idea of where the stream stands
   * is not the stream's). */
  if (s.clicks != 0 && !(s.mode & 0x08) && !(s.mode & 0x10)) {
    armHooks(s);
    mimePlatformHooks.writeFailAfter = -1;
    Conversion plain(s, message, false);
    FZ_CHECK(plain.convert());
    mimePlatformHooks.allocFailAfter = -1;
    FZ_CHECK(plain.run.results == clicked.results, "clicks changed the fill results");
    FZ_CHECK(plain.run.percents == clicked.percents, "clicks changed the progress");
    FZ_CHECK(plain.run.output == clicked.output, "clicks changed the output");
  }
  return 0;
}
