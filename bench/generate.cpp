/*
 * The benchmark messages.  Text lines are words from a fixed vocabulary
 * (no word starts a line with "--", "begin" or "end", so no body line is
 * ever taken for a delimiter); attachments carry pseudo-random bytes,
 * properly base64- or uuencoded.
 */
#include "generate.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

#include "base64.h"

namespace bench {

namespace {

/* splitmix64: small, fast and the same everywhere. */
struct Rng {
  // Moves on by a fixed step at each draw, so a value depends only on the seed and on how many
  // draws came before it. One draw more or less anywhere in a message changes all the random
  // content after it.
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Takes a remainder, so n must not be 0. For a power of two such as 64 this is just the low
  // bits; for other values the small results come up very slightly more often, which does not
  // matter for test text.
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
};

// Words are picked by a remainder of kWordCount, so adding, removing or moving one changes the
// text made from the same seed. qpParagraph copies these words into quoted-printable text as they
// are, so a word containing "=" belongs in kEncodedWords, written as an escape.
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
    // Applies to "42,", "2023." and "(see", which may stand inside a line but not open one. The
    // word is replaced after the draw, so the sequence of random numbers stays the same.
    if (first && (word[0] < 'a' || word[0] > 'z')) word = "then";
    out += word;
    first = false;
  }
  // The loop stops at or past want, so the last word is usually cut: with want 20, "message
  // tomorrow morning" becomes "message tomorrow mor". Where the cut falls just behind a separating
  // blank, the blank turns into "s", which keeps the length and leaves no trailing blank.
  out.resize(start + want);
  if (out.back() == ' ') out.back() = 's';
}

// Appends whole lines until at least bytes have been added, terminators included, so the result
// can run over by less than one line. With bytes 0 it adds nothing and draws no random number.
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
  // The target is checked only between full lines, and the padded line at the end comes on top, so
  // the output runs past bytes by a little. Even bytes 0 yields that last line.
  size_t end = out.size() + bytes;
  // 57 bytes are 19 groups of three, which encode to 19 * 4 = 76 characters: exactly one full line
  // per pass, with no padding inside the data.
  std::string raw(57, '\0');
  while (out.size() < end) {
    for (int group = 0; group < 19; ++group) {
      uint64_t v = rng.next();
      uint32_t chars = 0;
      // The sextet taken first ends up highest. If the low 24 bits of v are 000001 in hex, chars
      // becomes 0x040000, the raw bytes are 04 00 00 and the encoder writes "BAAA".
      for (int k = 0; k < 4; ++k) chars = chars << 6 | (uint32_t)(v >> (6 * k) & 63);
      raw[group * 3] = (char)(chars >> 16);
      raw[group * 3 + 1] = (char)(chars >> 8);
      raw[group * 3 + 2] = (char)chars;
    }
    out += th::base64Encode(raw, 76, eol);
  }
  /* A short last line with padding, as an encoder ends a file. */
  out += th::base64Encode("ABCD", 76, eol);
}

/* A uuencoded block of about bytes of encoded text. */
void uuBlock(Rng &rng, std::string &out, const char *eol, size_t bytes,
             const std::string &name) {
  line(out, "begin 644 " + name, eol);
  size_t end = out.size() + bytes;
  unsigned char raw[45];
  while (out.size() < end) {
    // One draw per byte, of which the low eight bits are kept.
    for (unsigned char &b : raw) b = (unsigned char)rng.next();
    // The length character of a uuencoded line: 32 + 45 = 77, which is "M". As each data line
    // starts with it, none can be taken for a "begin" or "end" line.
    out += 'M';
    for (int i = 0; i < 45; i += 3) {
      uint32_t v = (uint32_t)raw[i] << 16 | (uint32_t)raw[i + 1] << 8 | raw[i + 2];
      // Highest sextet first, the order uuencode prescribes: the raw bytes 00 00 01 give three
      // zero sextets and then 1, written "```!".
      for (int k = 3; k >= 0; --k) {
        unsigned c = (v >> (6 * k)) & 63;
        // A zero sextet would be a blank under the plain c + 32 rule. The backquote is the usual
        // substitute and keeps blanks out of the data, at line ends too.
        out += c ? (char)(c + 32) : '`';
      }
    }
    out += eol;
  }
  // A line of length zero, which ends the data before the "end" line.
  line(out, "`", eol);
  line(out, "end", eol);
}

// Writes the fields common to the simpler messages, but no MIME fields and no closing empty line.
// Callers add both, because the MIME fields decide how the message is read: uuMessage depends on
// Mime-Version being absent.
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

// Contains "_", which is not in the standard base64 alphabet, and "=_", which is no valid
// quoted-printable escape, so encoded content cannot imitate a delimiter. generateLooped searches
// for this same boundary to split a message.
const char kBoundary[] = "=_bench_boundary_4711";

void textMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0001);
  std::string &out = m.bytes;
  messageHeader(out, eol, "A long plain text letter");
  line(out, "Mime-Version: 1.0", eol);
  line(out, "Content-Type: text/plain; charset=us-ascii", eol);
  line(out, "Content-Transfer-Encoding: 7bit", eol);
  out += eol;
  // size is meant for the whole message, so the header's bytes are taken off first. A size smaller
  // than the header gives an empty body instead of wrapping around to a huge unsigned count.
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
  // Shares what is left after the text part equally among the attachments. count must be above
  // zero here, as it is the divisor, and types must not be empty, as the loop below takes a
  // remainder by its size.
  size_t per = size > out.size() ? (size - out.size()) / (size_t)count : 0;
  for (int i = 0; i < count; ++i) {
    const auto &type = types[(size_t)i % types.size()];
    char name[64];
    snprintf(name, sizeof name, "file%02d.%s", i + 1, type.second);
    line(out, delim, eol);
    // Recorded only for a message with a single attachment: the offset just behind the delimiter
    // line, where the part's own header lines begin.
    if (i == 0 && count == 1) m.partStart = out.size();
    line(out, std::string("Content-Type: ") + type.first + "; name=\"" + name + "\"", eol);
    line(out, "Content-Transfer-Encoding: base64", eol);
    line(out, std::string("Content-Disposition: attachment; filename=\"") + name + "\"",
         eol);
    out += eol;
    size_t body = out.size();
    // 300 bytes of the share are set aside for the delimiter, the part's header and the lines
    // around the data. A share of 300 or less still gets one full line of 76 characters and the
    // padded one.
    base64Lines(rng, out, eol, per > 300 ? per - 300 : 76);
    // Must be taken before the empty line below is added, so that the copy holds just the encoded
    // lines, the padded last one included.
    if (count == 1) m.base64Body = out.substr(body);
    out += eol;
  }
  line(out, delim + "--", eol);
}

void uuMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0005);
  std::string &out = m.bytes;
  messageHeader(out, eol, "Some files, uuencoded");
  // One Content-Type field and no Mime-Version: this is the combination for which chooseMode in
  // floor.cpp selects uuencode mode. Adding a Mime-Version line here would turn the blocks into
  // ordinary text for it.
  line(out, "Content-Type: text/plain", eol);
  out += eol;
  const int blocks = 8;
  // 4,000 bytes are kept back for the header and the text between blocks. A size of 84,000 gives
  // per = 10,000 and asks uuBlock for 9,500 bytes, which become 154 lines of 62 bytes with LF
  // ends.
  size_t per = size > 4000 ? (size - 4000) / blocks : 200;
  for (int i = 0; i < blocks; ++i) {
    textLines(rng, out, eol, 400);
    out += eol;
    char name[32];
    snprintf(name, sizeof name, "part%02d.dat", i + 1);
    // With an LF terminator 62 is the length of one encoded line ("M", 60 characters, the
    // terminator), so a small message still gets one data line per block.
    uuBlock(rng, out, eol, per > 500 ? per - 500 : 62, name);
    out += eol;
  }
  textLines(rng, out, eol, 300);
}

/* ---- Quoted-printable text ------------------------------------------------ */

/* Words with UTF-8 letters, already encoded, and one "=" written =3D. */
const char *const kEncodedWords[] = {
    "caf=C3=A9",  "r=C3=A9sum=C3=A9", "na=C3=AFve",  "=C3=BCber",
    "gr=C3=B6=C3=9Fe", "d=C3=A9j=C3=A0", "se=C3=B1or", "fa=C3=A7ade",
    "Z=C3=BCrich", "=E2=82=AC42",     "x=3D1",       "=C3=A9t=C3=A9",
};
// Counted from the table, so a new entry is picked up at once, but it also changes which words a
// given seed selects.
constexpr uint32_t kEncodedWordCount = sizeof kEncodedWords / sizeof kEncodedWords[0];

/* One paragraph of 60 to 400 bytes of encoded text, words from both lists,
 * never ending in a blank. */
std::string qpParagraph(Rng &rng) {
  std::string text;
  // below(341) gives 0 to 340. The word that reaches want is kept whole, unlike in textLine,
  // because cutting the text could split an escape.
  size_t want = 60 + rng.below(341);
  while (text.size() < want) {
    if (!text.empty()) text += ' ';
    // About one word in six comes from the encoded list. The choice costs one draw and the word a
    // second one.
    text += rng.below(6) == 0 ? kEncodedWords[rng.below(kEncodedWordCount)]
                              : kWords[rng.below(kWordCount)];
  }
  return text;
}

/* encoded cut into lines of at most 76 bytes: each full one ends in a soft
 * break ("=" before the terminator), an escape never cut; the last one ends
 * the paragraph with a hard line end. */
void qpLines(const std::string &encoded, std::string &out, const char *eol) {
  size_t col = 0;
  for (size_t i = 0; i < encoded.size();) {
    // Takes every "=" as the start of a three-byte escape, so callers must pass text that is
    // already encoded. Only single escapes are kept whole: the two escapes of one UTF-8 letter,
    // such as =C3=A9, may land on different lines.
    size_t atom = encoded[i] == '=' ? 3 : 1;
    // Column 76 is reserved for the soft break's "=". At col 75 a plain byte no longer fits and
    // the line ends at 76 bytes; at col 73 an escape would reach 76, so the line is closed at 74.
    if (col + atom > 75) {
      out += '=';
      out += eol;
      col = 0;
    }
    out.append(encoded, i, atom);
    col += atom;
    i += atom;
  }
  out += eol;
}

/* bytes of quoted-printable text: paragraphs, an empty line after some. */
void qpText(Rng &rng, std::string &out, const char *eol, size_t bytes) {
  // Stops only between paragraphs, so the text can exceed bytes by most of a paragraph and an
  // empty line.
  size_t end = out.size() + bytes;
  while (out.size() < end) {
    qpLines(qpParagraph(rng), out, eol);
    if (rng.below(3) == 0) out += eol;
  }
}

/* The same as HTML: styled paragraphs, their "=" written =3D. */
void qpHtml(Rng &rng, std::string &out, const char *eol, size_t bytes) {
  // The "=" at the end is a soft break: decoded, this line and the next are one, and the meta
  // tag's content attribute runs across the cut. The fixed lines at both ends are not counted in
  // bytes.
  line(out, "<html><head><meta http-equiv=3D\"Content-Type\" content=3D\"text/html; =", eol);
  line(out, "charset=3Dutf-8\"></head><body>", eol);
  size_t end = out.size() + bytes;
  while (out.size() < end)
    qpLines("<p style=3D\"margin:0;font-family:Arial\">" + qpParagraph(rng) + "</p>", out,
            eol);
  line(out, "</body></html>", eol);
}

void qpMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0006);
  std::string &out = m.bytes;
  messageHeader(out, eol, "A long letter, quoted-printable");
  line(out, "Mime-Version: 1.0", eol);
  line(out, "Content-Type: text/plain; charset=utf-8", eol);
  line(out, "Content-Transfer-Encoding: quoted-printable", eol);
  out += eol;
  qpText(rng, out, eol, size > out.size() ? size - out.size() : 0);
}

/* ---- A message as a mailbox holds it ------------------------------------- */

/* n characters of base64 alphabet, as in a signature's value. */
std::string base64Chars(Rng &rng, size_t n) {
  std::string s;
  // One draw per character. The result only looks like base64; it is not made by encoding any
  // bytes.
  for (size_t i = 0; i < n; ++i) s += th::kBase64Alphabet[rng.below(64)];
  return s;
}

/* A field whose value goes on in continuation lines: first, then the
 * signature b= in lines of 72 characters behind a tab. */
void signedField(Rng &rng, std::string &out, const char *eol, const std::string &first) {
  // first may itself be a continuation line, as with the "\tbh=" callers, whose field name is
  // already written. All lines added here start with a tab and so stay in the same field; the
  // signature comes to 70 + 4 * 72 + 28 + 2 = 388 characters.
  line(out, first, eol);
  out += "\tb=";
  line(out, base64Chars(rng, 70), eol);
  for (int i = 0; i < 4; ++i) {
    out += '\t';
    line(out, base64Chars(rng, 72), eol);
  }
  out += '\t';
  line(out, base64Chars(rng, 28) + "==", eol);
}

void relayHeader(Rng &rng, std::string &out, const char *eol) {
  // Reused for line after line; snprintf cuts anything beyond 255 characters, so a longer format
  // needs a larger buffer.
  char text[256];
  line(out, "Return-Path: <sender@example.org>", eol);
  line(out, "Delivered-To: reader@example.net", eol);
  for (int hop = 0; hop < 6; ++hop) {
    snprintf(text, sizeof text,
             "Received: from relay%d.example.org (relay%d.example.org [192.0.2.%d])", hop,
             hop, 10 + hop);
    line(out, text, eol);
    snprintf(text, sizeof text,
             "\tby mx%d.example.net (Postfix) with ESMTPS id %08X%04X", hop,
             (unsigned)rng.next(), (unsigned)rng.below(65536));
    line(out, text, eol);
    // The minute is a literal 0 followed by hop, which makes a valid time only while hop is a
    // single digit.
    snprintf(text, sizeof text, "\tfor <reader@example.net>; Mon, 2 Jan 2023 10:0%d:%02d +0000",
             hop, (int)rng.below(60));
    line(out, text, eol);
  }
  // Counts down because each relay puts its set on top of the earlier ones. Instance 1 has no
  // chain before it to validate, hence cv=none there and cv=pass in the later ones.
  for (int i = 3; i >= 1; --i) {
    snprintf(text, sizeof text,
             "ARC-Seal: i=%d; a=rsa-sha256; t=1672653600; cv=%s; d=example.net; s=arc-2023;", i,
             i == 1 ? "none" : "pass");
    signedField(rng, out, eol, text);
    snprintf(text, sizeof text,
             "ARC-Message-Signature: i=%d; a=rsa-sha256; c=relaxed/relaxed; d=example.net;", i);
    line(out, text, eol);
    line(out, "\ts=arc-2023; h=to:subject:message-id:date:from:mime-version", eol);
    line(out, "\t :dkim-signature;", eol);
    // 43 characters and one "=" are the base64 length of a 32-byte SHA-256 hash, matching the
    // algorithm named in the field.
    signedField(rng, out, eol, "\tbh=" + base64Chars(rng, 43) + "=;");
    snprintf(text, sizeof text, "ARC-Authentication-Results: i=%d; mx.example.net;", i);
    line(out, text, eol);
    line(out, "\tdkim=pass header.i=@example.org header.s=sel1 header.b=" + base64Chars(rng, 8) + ";",
         eol);
    line(out, "\tspf=pass (example.net: domain of sender@example.org designates 192.0.2.1", eol);
    line(out, "\tas permitted sender) smtp.mailfrom=sender@example.org;", eol);
    line(out, "\tdmarc=pass (p=NONE sp=NONE dis=NONE) header.from=example.org", eol);
  }
  line(out, "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=sel1;", eol);
  line(out, "\tt=1672653600; h=from:to:subject:date:message-id:mime-version;", eol);
  signedField(rng, out, eol, "\tbh=" + base64Chars(rng, 43) + "=;");
  line(out, "Authentication-Results: mx.example.net; dkim=pass header.d=example.org;", eol);
  line(out, "\tspf=pass smtp.mailfrom=sender@example.org; dmarc=pass header.from=example.org",
       eol);
  line(out, "From: Benchmark Sender <sender@example.org>", eol);
  line(out, "To: Benchmark Reader <reader@example.net>", eol);
  line(out, "Subject: Fwd: the reports and the pictures", eol);
  line(out, "Date: Mon, 2 Jan 2023 10:00:00 +0000", eol);
  line(out, "Message-ID: <delivered.4711@example.org>", eol);
  /* X- lines up to 8 KB, the two MIME lines last. */
  for (int i = 0; out.size() < 8192 - 200; ++i) {
    // The loop compares the size of all of out with 7,992, so the filling comes out right only if
    // out was empty when relayHeader was called. The roughly 200 bytes below 8,192 are for the
    // MIME lines the caller adds.
    snprintf(text, sizeof text, "X-Relay-Trace-%02d: %s", i, base64Chars(rng, 56).c_str());
    line(out, text, eol);
    if (i % 4 == 0) {
      line(out, "X-Spam-Status: No, score=-2.1 required=5.0 tests=ARC_SIGNED,ARC_VALID,", eol);
      line(out, "\tDKIM_SIGNED,DKIM_VALID,SPF_PASS autolearn=ham", eol);
    }
  }
}

// Shares the start "=_delivered_" with the inner boundaries, then differs. The floor's setLevels
// therefore searches for "--=_delivered_" and finds both levels in one pass, while matchedLevel
// can still tell them apart.
const char kMixed[] = "=_delivered_mixed_4711";

// Builds nested multiparts: each group is a multipart/alternative letter followed by three
// attachments at the outer level. The number of groups is size / 1,875,000 held between 1 and 16,
// so 30,000,000 bytes give 16 groups and 10,000,000 give 5.
void deliveredMessage(Message &m, size_t size, const char *eol) {
  Rng rng(0x5eed0007);
  std::string &out = m.bytes;
  relayHeader(rng, out, eol);
  line(out, "Mime-Version: 1.0", eol);
  line(out, std::string("Content-Type: multipart/mixed; boundary=\"") + kMixed + "\"", eol);
  out += eol;
  line(out, "This is a multi-part message in MIME format.", eol);
  out += eol;
  const std::string outer = std::string("--") + kMixed;
  const size_t head = out.size();
  /* Each group: the letter as text and HTML, then a PDF, a PNG, a PDF;
   * 16 groups at full size, fewer (at least one) in a smaller message. */
  const int groups = (int)std::min<size_t>(16, std::max<size_t>(1, size / 1875000));
  const int perGroup = 3;
  const char *const types[perGroup][2] = {
      {"application/pdf", "pdf"}, {"image/png", "png"}, {"application/pdf", "pdf"}};
  // Set once, in the first group after its letter and before its attachments, and then used by all
  // groups.
  size_t per = 0;
  for (int g = 0; g < groups; ++g) {
    char inner[64];
    snprintf(inner, sizeof inner, "=_delivered_alt_4711_%02d", g);
    line(out, outer, eol);
    line(out, std::string("Content-Type: multipart/alternative; boundary=\"") + inner + "\"",
         eol);
    out += eol;
    line(out, std::string("--") + inner, eol);
    line(out, "Content-Type: text/plain; charset=utf-8", eol);
    line(out, "Content-Transfer-Encoding: quoted-printable", eol);
    out += eol;
    qpText(rng, out, eol, 3000);
    line(out, std::string("--") + inner, eol);
    line(out, "Content-Type: text/html; charset=utf-8", eol);
    line(out, "Content-Transfer-Encoding: quoted-printable", eol);
    out += eol;
    qpHtml(rng, out, eol, 4000);
    // Closes the inner level before the attachments, which belong to the outer one. Without it a
    // reader could leave the inner level only on meeting the next outer delimiter.
    line(out, std::string("--") + inner + "--", eol);
    out += eol;
    /* The attachments share what the header and the letters leave, the
     * letters measured by the first group's. */
    if (g == 0) {
      // At this point out holds the head and exactly one letter. With a head of 8,400 bytes, a
      // letter of 9,000 and 16 groups, letters is 152,400, and a size of 30,000,000 leaves 621,825
      // for each of the 48 attachments. Later letters differ in length, so the final size is
      // approximate.
      size_t letters = head + (out.size() - head) * (size_t)groups;
      per = size > letters ? (size - letters) / (size_t)(groups * perGroup) : 0;
    }
    for (int a = 0; a < perGroup; ++a) {
      char name[64];
      snprintf(name, sizeof name, "report-%02d-%d.%s", g + 1, a + 1, types[a][1]);
      line(out, outer, eol);
      line(out, std::string("Content-Type: ") + types[a][0] + "; name=\"" + name + "\"", eol);
      line(out, "Content-Transfer-Encoding: base64", eol);
      line(out, std::string("Content-Disposition: attachment; filename=\"") + name + "\"",
           eol);
      out += eol;
      base64Lines(rng, out, eol, per > 300 ? per - 300 : 76);
      out += eol;
    }
  }
  line(out, outer + "--", eol);
}

} // namespace

// Cuts a generated message into head, loop and tail, which joined in this order give it back
// unchanged. The loop is made of whole lines or whole parts, so repeating it between head and tail
// gives a longer message of the same form. Kinds other than Octet are split at the first "\n\n"
// and so need LF line ends; their tail is empty.
Looped generateLooped(Kind kind, size_t period) {
  Message m = generate(kind, period);
  Looped l;
  size_t from, to = m.bytes.size();
  if (kind == Kind::Octet) {
    /* From the first attachment's delimiter line to the closing one. */
    std::string delim = std::string("--") + kBoundary;
    // The Content-Type is part of the search because the text part opens with the same delimiter.
    // The "\r\n" matches the line ends generate uses for Octet.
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

// Kept by hand: a new Kind must be added here as well as in kindName and generate.
std::vector<Kind> allKinds() {
  return {Kind::TextLf, Kind::TextCrlf, Kind::QpText,    Kind::Typed,
          Kind::Octet,  Kind::Huge,     Kind::Uuencoded, Kind::Delivered};
}

const char *kindName(Kind kind) {
  // Has no default case, so compilers that check switches over enumerations can point out a Kind
  // left unnamed. The "?" below is reached only by a value outside the cases.
  switch (kind) {
  case Kind::TextLf: return "text-lf";
  case Kind::TextCrlf: return "text-crlf";
  case Kind::Octet: return "octet-parts";
  case Kind::Typed: return "jpeg-pdf-parts";
  case Kind::Huge: return "huge-part";
  case Kind::Uuencoded: return "uuencoded";
  case Kind::QpText: return "qp-text";
  case Kind::Delivered: return "delivered";
  }
  return "?";
}

Message generate(Kind kind, size_t size) {
  Message m;
  m.kind = kind;
  m.name = kindName(kind);
  // True for the kinds that consist of a single text body. The others carry attachments and count
  // as not shown, although they contain some text too.
  m.shown = kind == Kind::TextLf || kind == Kind::TextCrlf || kind == Kind::QpText;
  // The extra 4,096 bytes cover the usual overrun of the last line or paragraph. This only saves
  // reallocations; the string may still grow beyond it.
  m.bytes.reserve(size + 4096);
  switch (kind) {
  case Kind::TextLf: textMessage(m, size, "\n"); break;
  case Kind::TextCrlf: textMessage(m, size, "\r\n"); break;
  case Kind::Octet:
    multipartMessage(m, size, "\r\n", 48, {{"application/octet-stream", "bin"}},
                     0x5eed0003);
    break;
  case Kind::Typed:
    multipartMessage(m, size, "\r\n", 48,
                     {{"image/jpeg", "jpg"}, {"application/pdf", "pdf"}}, 0x5eed0004);
    break;
  case Kind::Huge:
    // The count of 1 is what makes multipartMessage fill in partStart and base64Body. The latter
    // is a second copy of nearly the whole message, so this kind needs about twice its size in
    // memory.
    multipartMessage(m, size, "\n", 1, {{"application/octet-stream", "bin"}},
                     0x5eed0002);
    break;
  case Kind::Uuencoded: uuMessage(m, size, "\n"); break;
  case Kind::QpText: qpMessage(m, size, "\n"); break;
  case Kind::Delivered: deliveredMessage(m, size, "\n"); break;
  }
  return m;
}

Message generateAttachments(size_t size, int count) {
  Message m;
  m.kind = Kind::Octet;
  m.name = kindName(Kind::Octet);
  m.shown = false;
  m.bytes.reserve(size + 4096);
  // Uses the same seed, type and line ends as Kind::Octet, so a count of 48 gives the same bytes
  // as generate. count must be positive; with 1, partStart and base64Body are set as well.
  multipartMessage(m, size, "\r\n", count, {{"application/octet-stream", "bin"}},
                   0x5eed0003);
  return m;
}

} // namespace bench
