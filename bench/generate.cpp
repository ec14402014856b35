/*
 * The benchmark messages.  Text lines are words from a fixed vocabulary
 * (no word starts a line with "--", "begin" or "end", so no body line is
 * ever taken for a delimiter); attachments carry pseudo-random bytes,
 * properly base64- or uuencoded.
 */
#include "generate.h"

#include <stdint.h>
#include <stdio.h>

#include "base64.h"

namespace bench {

namespace {

/* splitmix64: small, fast and the same everywhere. */
struct Rng {
  // Advanced by a fixed odd constant on each call, so a seed alone fixes the whole sequence and
  // two runs build the same bytes.
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces by remainder, giving 0 to n - 1; n must not be 0.
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
};

// Lines draw from this table by index, so adding, removing or reordering words changes the text of
// the generated messages. A new word must not begin with "--", "begin" or "end".
const char *const kWords[] = {
    "the",     "quick",    "brown",   "fox",     "jumps",    "over",
    "lazy",    "dog",      "message", "reader",  "viewer",   "attached",
    "please",  "find",     "report",  "meeting", "tomorrow", "morning",
    "regards", "thanks",   "budget",  "draft",   "review",   "comments",
    "project", "schedule", "update",  "release", "version",  "number",
    "with",    "from",     "about",   "which",   "would",    "could",
    "should",  "their",    "there",   "these",   "those",    "other",
    "again",   "after",    "before",  "while",   "until",    "since",
    "mail",    "letter",   "note",    "minutes", "agenda",   "office",
    "a",       "an",       "of",      "to",      "in",       "on",
    "and",     "or",       "but",     "is",      "was",      "are",
    "42,",     "2023.",    "(see",    "below)",  "it's",     "ok;",
};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

/* One text line of 20 to 78 bytes, without its terminator. */
void textLine(Rng &rng, std::string &out) {
  // below(59) gives 0 to 58, hence 20 to 78 bytes.
  size_t want = 20 + rng.below(59);
  size_t start = out.size();
  bool first = true;
  while (out.size() - start < want) {
    if (!first) out += ' ';
    const char *word = kWords[rng.below(kWordCount)];
    // An opening word such as "42," or "(see" is replaced by "then", so a line starts with a
    // lowercase letter.
    if (first && (word[0] < 'a' || word[0] > 'z')) word = "then";
    out += word;
    first = false;
  }
  // The loop stops at or past want, so the last word may be cut short to hit the length exactly.
  out.resize(start + want);
  // The cut can fall just after a separating space; overwriting that space keeps the length and
  // leaves no trailing blank.
  if (out.back() == ' ') out.back() = 's';
}

// Appends whole lines until at least bytes have been added, so the result can run over by part of
// a line; 0 adds nothing.
void textLines(Rng &rng, std::string &out, const char *eol, size_t bytes) {
  size_t end = out.size() + bytes;
  while (out.size() < end) {
    textLine(rng, out);
    out += eol;
  }
}

void line(std::string &out, const std::string &text, const char *eol) {
  out += text;
  out += eol;
}

/* bytes of base64 text (76 characters a line) encoding random data: each
 * line's 19 groups take their four characters from the low 24 bits of one
 * random number, lowest sextet first. */
void base64Lines(Rng &rng, std::string &out, const char *eol, size_t bytes) {
  // Counts encoded text, not raw bytes; the short padded line at the end comes on top of it.
  size_t end = out.size() + bytes;
  std::string raw(57, '\0');
  while (out.size() < end) {
    for (int group = 0; group < 19; ++group) {
      uint64_t v = rng.next();
      uint32_t chars = 0;
      // The lowest sextet ends up highest. If the low 24 bits of v are 1, chars becomes 0x040000,
      // the raw bytes are 04 00 00, and they encode as "BAAA".
      for (int k = 0; k < 4; ++k) chars = chars << 6 | (uint32_t)(v >> (6 * k) & 63);
      raw[group * 3] = (char)(chars >> 16);
      raw[group * 3 + 1] = (char)(chars >> 8);
      raw[group * 3 + 2] = (char)chars;
    }
    // 57 raw bytes make exactly 76 characters, so these lines carry no padding.
    out += th::base64Encode(raw, 76, eol);
  }
  /* A short last line with padding, as an encoder ends a file. */
  out += th::base64Encode("ABCD", 76, eol);
}

/* A uuencoded block of about bytes of encoded text. */
void uuBlock(Rng &rng, std::string &out, const char *eol, size_t bytes,
             const std::string &name) {
  line(out, "begin 644 " + name, eol);
  // Taken after the "begin" line, so bytes covers the data lines alone.
  size_t end = out.size() + bytes;
  unsigned char raw[45];
  while (out.size() < end) {
    for (unsigned char &b : raw) b = (unsigned char)rng.next();
    // The length character of a full line: 32 + 45 = 77, which is 'M'. It also keeps a data line
    // from looking like "begin" or "end".
    out += 'M';
    for (int i = 0; i < 45; i += 3) {
      uint32_t v = (uint32_t)raw[i] << 16 | (uint32_t)raw[i + 1] << 8 | raw[i + 2];
      for (int k = 3; k >= 0; --k) {
        unsigned c = (v >> (6 * k)) & 63;
        // Zero is written as a backquote instead of a space, so no line holds blanks that could be
        // stripped; 1 becomes '!' and 63 becomes '_'.
        out += c ? (char)(c + 32) : '`';
      }
    }
    out += eol;
  }
  // A line of length zero closes the data before "end".
  line(out, "`", eol);
  line(out, "end", eol);
}

// Leaves the header block open: the caller adds its content fields and then the empty line that
// ends it.
void messageHeader(std::string &out, const char *eol, const char *subject) {
  line(out, "Return-Path: <sender@example.org>", eol);
  line(out, "Received: from mail.example.org (mail.example.org [192.0.2.1])", eol);
  line(out, "\tby mx.example.net with ESMTP id 4711; Mon, 2 Jan 2023 10:00:00 +0000",
       eol);
  line(out, "From: Benchmark Sender <sender@example.org>", eol);
  line(out, "To: Benchmark Reader <reader@example.net>", eol);
  line(out, std::string("Subject: ") + subject, eol);
  line(out, "Date: Mon, 2 Jan 2023 10:00:00 +0000", eol);
  line(out, "Message-ID: <bench.4711@example.org>", eol);
}

// Shared with generateLooped, which finds the parts by it. Base64 text has no '-' or '_', so an
// attachment body cannot contain the delimiter.
const char kBoundary[] = "=_bench_boundary_4711";

void textMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0001);
  std::string &out = m.bytes;
  messageHeader(out, eol, "A long plain text letter");
  line(out, "Mime-Version: 1.0", eol);
  line(out, "Content-Type: text/plain; charset=us-ascii", eol);
  line(out, "Content-Transfer-Encoding: 7bit", eol);
  out += eol;
  // The test keeps the unsigned subtraction from wrapping when size is smaller than the headers;
  // the body is then empty.
  textLines(rng, out, eol, size > out.size() ? size - out.size() : 0);
}

/* multipart/mixed with a short text part and count attachments whose
 * types cycle through types. */
void multipartMessage(Message &m, size_t size, const char *eol, int count,
                      const std::vector<std::pair<const char *, const char *>> &types,
                      uint64_t seed) {
  Rng rng(seed);
  std::string &out = m.bytes;
  std::string delim = std::string("--") + kBoundary;
  messageHeader(out, eol, "Files");
  line(out, "Mime-Version: 1.0", eol);
  line(out, std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"",
       eol);
  out += eol;
  line(out, "This is a multi-part message in MIME format.", eol);
  out += eol;
  line(out, delim, eol);
  line(out, "Content-Type: text/plain; charset=us-ascii", eol);
  line(out, "Content-Transfer-Encoding: 7bit", eol);
  out += eol;
  textLines(rng, out, eol, 1500);
  out += eol;
  // An equal share of what is left for each attachment; count must not be 0.
  size_t per = size > out.size() ? (size - out.size()) / (size_t)count : 0;
  for (int i = 0; i < count; ++i) {
    const auto &type = types[(size_t)i % types.size()];
    char name[64];
    snprintf(name, sizeof name, "file%02d.%s", i + 1, type.second);
    line(out, delim, eol);
    // Recorded for a single attachment: the offset of its first header line, just after the
    // delimiter line.
    if (i == 0 && count == 1) m.partStart = out.size();
    line(out, std::string("Content-Type: ") + type.first + "; name=\"" + name + "\"", eol);
    line(out, "Content-Transfer-Encoding: base64", eol);
    line(out, std::string("Content-Disposition: attachment; filename=\"") + name + "\"",
         eol);
    out += eol;
    size_t body = out.size();
    // About 300 bytes of the share are set aside for the part's delimiter and headers. A small
    // share still gets one full line.
    base64Lines(rng, out, eol, per > 300 ? per - 300 : 76);
    // Line ends and the padded last line are included, the empty line after them is not.
    if (count == 1) m.base64Body = out.substr(body);
    out += eol;
  }
  line(out, delim + "--", eol);
}

void uuMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0005);
  std::string &out = m.bytes;
  messageHeader(out, eol, "Some files, uuencoded");
  // One Content-Type and no Mime-Version: the combination that chooseMode in floor.cpp takes for
  // uuencode mode. Adding a Mime-Version line would turn that off.
  line(out, "Content-Type: text/plain", eol);
  out += eol;
  const int blocks = 8;
  // The 4000 bytes cover the headers and the text around the blocks. For size 100000 each block
  // gets 12000, less 500 below, so 11500 bytes, which 186 lines of 62 bytes reach.
  size_t per = size > 4000 ? (size - 4000) / blocks : 200;
  for (int i = 0; i < blocks; ++i) {
    textLines(rng, out, eol, 400);
    out += eol;
    char name[32];
    snprintf(name, sizeof name, "part%02d.dat", i + 1);
    uuBlock(rng, out, eol, per > 500 ? per - 500 : 62, name);
    out += eol;
  }
  textLines(rng, out, eol, 300);
}

} // namespace

// Splits a generated message so that head, loop and tail joined give it back unchanged; repeating
// loop lengthens it.
Looped generateLooped(Kind kind, size_t period) {
  Message m = generate(kind, period);
  Looped l;
  size_t from, to = m.bytes.size();
  if (kind == Kind::Octet) {
    /* From the first attachment's delimiter line to the closing one. */
    std::string delim = std::string("--") + kBoundary;
    // Matching the type as well skips the text part's delimiter, so the loop starts at an
    // attachment and holds whole parts.
    from = m.bytes.find(delim + "\r\nContent-Type: application/octet-stream");
    to = m.bytes.rfind(delim + "--");
  } else {
    /* The body lines, after the header block's empty line. */
    from = m.bytes.find("\n\n") + 2;
  }
  l.head = m.bytes.substr(0, from);
  l.loop = m.bytes.substr(from, to - from);
  l.tail = m.bytes.substr(to);
  return l;
}

std::vector<Kind> allKinds() {
  return {Kind::TextLf, Kind::TextCrlf, Kind::Typed,
          Kind::Octet,  Kind::Huge,     Kind::Uuencoded};
}

const char *kindName(Kind kind) {
  switch (kind) {
  case Kind::TextLf: return "text-lf";
  case Kind::TextCrlf: return "text-crlf";
  case Kind::Octet: return "octet-parts";
  case Kind::Typed: return "jpeg-pdf-parts";
  case Kind::Huge: return "huge-part";
  case Kind::Uuencoded: return "uuencoded";
  }
  return "?";
}

Message generate(Kind kind, size_t size) {
  Message m;
  m.kind = kind;
  m.name = kindName(kind);
  m.shown = kind == Kind::TextLf || kind == Kind::TextCrlf;
  // The slack leaves room for lines that run past size.
  m.bytes.reserve(size + 4096);
  switch (kind) {
  case Kind::TextLf: textMessage(m, size, "\n"); break;
  case Kind::TextCrlf: textMessage(m, size, "\r\n"); break;
  case Kind::Octet:
    multipartMessage(m, size, "\r\n", 48, {{"application/octet-stream", "bin"}},
                     0x5eed0003);
    break;
  case Kind::Typed:
    // Types alternate: file01.jpg, file02.pdf, file03.jpg and so on.
    multipartMessage(m, size, "\r\n", 48,
                     {{"image/jpeg", "jpg"}, {"application/pdf", "pdf"}}, 0x5eed0004);
    break;
  case Kind::Huge:
    // With a count of 1, this kind also fills partStart and base64Body.
    multipartMessage(m, size, "\n", 1, {{"application/octet-stream", "bin"}},
                     0x5eed0002);
    break;
  case Kind::Uuencoded: uuMessage(m, size, "\n"); break;
  }
  return m;
}

Message generateAttachments(size_t size, int count) {
  Message m;
  m.kind = Kind::Octet;
  m.name = kindName(Kind::Octet);
  m.shown = false;
  m.bytes.reserve(size + 4096);
  // Same seed, type and line ends as Kind::Octet in generate, so a count of 48 yields the same
  // bytes for the same size.
  multipartMessage(m, size, "\r\n", count, {{"application/octet-stream", "bin"}},
                   0x5eed0003);
  return m;
}

} // namespace bench
