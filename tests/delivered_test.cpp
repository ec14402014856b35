/*
 * Mail as delivered today, through the public entry points: header blocks
 * longer than a chunk, quoted-printable and base64 text shown decoded,
 * forwarded blocks at chunk ends (with an mbox "From " line in front), and
 * the labels of parts without a name and of hidden bodies without
 * Mime-Version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "reader/context.h"
#include "testhost.h"
#include "views.h"

namespace {

using th::Case;
using th::expectViews;
using th::row;
using th::rows;
using th::view;
using th::viewOf;

const std::string kSeparator(60, '=');

/* The message's header block as shown: the grey lines joined by "\n", or
 * "NOT GREY: " and the first line shown black before the separator. */
std::string greyHeader(const std::string &output) {
  std::string error;
  std::vector<th::Token> tokens = th::parseTokens(output, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::string shown;
  bool grey = false;
  for (const th::Token &t : tokens) {
    if (t.code == MIME_TK_COLOR) grey = t.value == 0x808080;
    if (t.code == MIME_TK_BREAK) shown += "\n";
    if (t.code != MIME_TK_TEXT) continue;
    if (t.text == kSeparator) return shown;
    if (!grey) return "NOT GREY: " + t.text;
    shown += t.text;
  }
  return shown + "(no separator)";
}

/* Trace fields of about `bytes` bytes, the last one ending the block's
 * lines before `tail`; each a few folded lines, as delivered mail has. */
std::string traceFields(size_t bytes, const std::string &eol = "\n") {
  std::string h;
  for (int i = 0; h.size() < bytes; ++i) {
    h += "Received: from relay" + std::to_string(i) + ".example.net (relay.example.net" + eol;
    h += "        [192.0.2." + std::to_string(i % 250) + "]) by mx.example.com with ESMTPS" + eol;
    h += "        id " + std::to_string(1000000 + i) + "; Mon, 4 Jan 2027 10:00:00 +0000" + eol;
  }
  return h;
}

/* A delivered message: `trace` bytes of trace fields, then its MIME lines
 * (the boundary on a continuation line), a text part and a PDF. */
std::string delivered(size_t trace, const std::string &eol = "\n") {
  std::string m = traceFields(trace, eol) + "Mime-Version: 1.0" + eol +
                  "Content-Type: multipart/mixed;" + eol + "\tboundary=\"b0\"" + eol + eol;
  m += "--b0" + eol + "Content-Type: text/plain" + eol + eol + "hello" + eol;
  m += "--b0" + eol + "Content-Type: application/pdf; name=\"a.pdf\"" + eol +
       "Content-Transfer-Encoding: base64" + eol + eol + "QUJD" + eol + "--b0--" + eol;
  return m;
}

const std::string kDeliveredView =
    "hello\n\n[ATTACHMENT 1  : a.pdf ( application/pdf; encoding in base64 ) ]\n";

/* The header lines of a message, as greyHeader shows them. */
std::string headerOf(const std::string &m, const std::string &eol = "\n") {
  std::string h = m.substr(0, m.find(eol + eol) + eol.size());
  std::string shown;
  for (size_t p = 0; p < h.size();) {
    size_t e = h.find(eol, p);
    shown += h.substr(p, e - p) + "\n";
    p = e + eol.size();
  }
  return shown;
}

/* ---- The message's own header block over several chunks ------------------ */

TEST(LongHeader, ReadWholeBelowTheLimit) {
  /* Before the first chunk end, just after it, and over many chunks: the
   * whole block is grey, the separator comes at its empty line, and the
   * boundary on its last line's continuation is the delimiter. */
  for (size_t trace : {2800, 3100, 8000, 20000, 60000}) {
    for (const std::string eol : {"\n", "\r\n"}) {
      std::string m = delivered(trace, eol);
      th::Doc doc(m);
      doc.fillAll();
      EXPECT_EQ(greyHeader(doc.output()), headerOf(m, eol)) << trace;
      EXPECT_EQ(view(doc.output()), kDeliveredView) << trace;
      size_t pdf = m.find("Content-Type: application/pdf");
      EXPECT_EQ(rows(doc), row(pdf, m.find("--b0--"))) << trace;
    }
  }
}

TEST(LongHeader, EveryFieldPositionAtTheCut) {
  /* Shifting the block a byte at a time puts every kind of line, and the
   * boundary's own continuation line, at the chunk ends. */
  for (size_t shift = 0; shift < 120; ++shift) {
    std::string m = "X-Shift: " + std::string(shift, 's') + "\n" + delivered(6000);
    EXPECT_EQ(viewOf(m), kDeliveredView) << shift;
  }
}

TEST(LongHeader, StopsAtTheLimitOrAtALineThatIsNotAHeader) {
  /* Past 65,536 bytes the block ends with the chunk that reaches it, as
   * the first chunk's block ends today: its separator after the chunk. */
  std::string m = delivered(70000);
  th::Doc doc(m);
  doc.fillAll();
  std::string header = greyHeader(doc.output());
  EXPECT_EQ(header.find("NOT GREY"), std::string::npos);
  EXPECT_GE(header.size(), 65536u);
  EXPECT_LT(header.size(), 65536u + 3073u);
  EXPECT_EQ(m.compare(0, header.size(), header), 0); /* LF lines, shown whole */
  /* A line that is not a header line ends the block at its chunk's end. */
  std::string broken = traceFields(12000);
  broken.insert(4000, "not a header line\n");
  broken += "Mime-Version: 1.0\nContent-Type: text/plain\n\nbody\n";
  th::Doc two(broken);
  two.fillAll();
  header = greyHeader(two.output());
  EXPECT_NE(header.find("not a header line"), std::string::npos);
  EXPECT_LT(header.size(), broken.find("Mime-Version"));
  /* The first chunk with such a line is read as before: it ends there. */
  std::string first = "From: a\nnot a header\n" + traceFields(5000) + "\nbody\n";
  th::Doc three(first);
  three.fillAll();
  EXPECT_LT(greyHeader(three.output()).size(), 3073u);
  /* An mbox "From " line as the document's first line does not stop it. */
  std::string mbox = "From someone@example.com Mon Jan  4 10:00:00 2027\n" + delivered(6000);
  EXPECT_EQ(viewOf(mbox), kDeliveredView);
}

TEST(LongHeader, EmptyLineAtAChunkStart) {
  /* One folded field fills the first chunk, so nothing moves, and the
   * chunk reader carries the empty line and the body's first line: the
   * next chunk begins with the empty line, which ends the block there. */
  std::string field = "X-Long: v\n";
  while (field.size() < 2900) field += "\t" + std::string(38, 'c') + "\n";
  field += "\t" + std::string(2972 - field.size() - 2, 'c') + "\n";
  ASSERT_EQ(field.size(), 2972u);
  std::string m = field + "\n" + std::string(300, 'b') + "\nnext\n";
  th::Doc doc(m);
  doc.fill(); /* the first chunk: the field, shown without a separator */
  MimeContext *ctx = th::lock(doc.handle);
  EXPECT_EQ(ctx->input.chunkPos, 2972);
  EXPECT_EQ(ctx->mode, MIME_MODE_HEADER); /* the block goes on */
  mimePlatformUnlockHandle(doc.handle);
  EXPECT_EQ(greyHeader(doc.output()), field + "(no separator)");
  doc.fillAll();
  EXPECT_EQ(greyHeader(doc.output()), field);
  EXPECT_EQ(view(doc.output()), std::string(300, 'b') + "\nnext\n");
}

TEST(LongHeader, AFieldTooLongToMoveGoesOnAsContinuationLines) {
  /* A signature field of 2,500 bytes at the chunk end cannot move: its
   * continuation lines begin the next chunk and are still the block. */
  std::string sig = "DKIM-Signature: v=1;\n";
  while (sig.size() < 2500) sig += "\tb=" + std::string(60, 'k') + "\n";
  std::string m = traceFields(2000) + sig + "Mime-Version: 1.0\n" +
                  "Content-Type: multipart/mixed; boundary=\"b0\"\n\n" +
                  delivered(0).substr(delivered(0).find("--b0"));
  th::Doc doc(m);
  doc.fillAll();
  EXPECT_EQ(greyHeader(doc.output()), headerOf(m));
  EXPECT_EQ(view(doc.output()), kDeliveredView);
}

TEST(LongHeader, ProgressAndCallsEndBetweenItsChunks) {
  std::string m = delivered(20000);
  th::Doc doc(m, (int32_t)m.size());
  th::FillCall first = doc.fill();
  EXPECT_EQ(first.result, 1);
  MimeContext *ctx = th::lock(doc.handle);
  int32_t read = ctx->input.chunkPos;
  mimePlatformUnlockHandle(doc.handle);
  /* The call ends after a chunk of the block, before a field's first line:
   * the last field moved to the next chunk. */
  EXPECT_EQ(first.percent, (int32_t)((int64_t)read * 100 / (int64_t)m.size()));
  EXPECT_EQ(greyHeader(first.bytes), m.substr(0, (size_t)read) + "(no separator)");
  EXPECT_EQ(m.compare((size_t)read, 9, "Received:"), 0);
  doc.fillAll();
  EXPECT_EQ(view(doc.output()), kDeliveredView);
}

TEST(LongHeader, NamesOnlyFromTheLastChunk) {
  /* Without Mime-Version the hidden body is one row from its Content-Type
   * line; its name is shown only when that line is in the block's last
   * chunk. */
  const std::string type = "Content-Type: image/png; name=\"shot.png\"\n"
                           "Content-Transfer-Encoding: base64\n";
  std::string early = type + traceFields(6000) + "\niVBORw0KGgo=\n";
  th::Doc doc(early);
  EXPECT_EQ(view(doc), "[ATTACHMENT 1  ( image/png; encoding in base64 ) ]\n");
  EXPECT_EQ(rows(doc), row(0, early.size()));
  std::string late = traceFields(6000) + type + "\niVBORw0KGgo=\n";
  th::Doc lateDoc(late);
  EXPECT_EQ(view(lateDoc), "[ATTACHMENT 1  : shot.png ( image/png; encoding in base64 ) ]\n");
  EXPECT_EQ(rows(lateDoc), row(late.find(type), late.size()));
}

TEST(LongHeader, BlocksThatNeverEnd) {
  /* A header block without an empty line ends with the document: its last
   * chunk (the carried lines) ends it with the separator. */
  std::string endless = traceFields(9000);
  th::Doc doc(endless);
  doc.fillAll();
  EXPECT_EQ(greyHeader(doc.output()), endless);
  /* Bad input: 1 MB of fields, one field of 100 KB, nothing but
   * continuation lines, NULs; all bounded (the host checks every call). */
  std::string big = traceFields(1 << 20), field = "X-Big: ", folded;
  while (field.size() < 100000) field += "\t" + std::string(70, 'f') + "\n";
  for (int i = 0; i < 3000; ++i) folded += "\tcontinued " + std::to_string(i) + "\n";
  std::string nul = traceFields(4000);
  nul[3500] = '\0';
  for (const std::string &m : {big, "A: b\n" + field + "\nbody\n", folded, nul}) {
    th::Doc bad(m);
    bad.fillAll();
    rows(bad);
  }
}

/* ---- Quoted-printable text shown decoded --------------------------------- */

const std::string kQp = "Mime-Version: 1.0\nContent-Type: text/plain\n"
                        "Content-Transfer-Encoding: quoted-printable\n\n";

TEST(QuotedPrintable, Decoded) {
  expectViews({
      {"=XX in either case", kQp + "caf=C3=A9 caf=c3=a9\n", "caf\xC3\xA9 caf\xC3\xA9\n"},
      {"soft line break", kQp + "one lo=\nng line\n", "one long line\n"},
      {"blanks and CR after a soft break", kQp + "a= \t\r\nb\n", "ab\n"},
      {"bytes that would end a line stay", kQp + "=0D=0A=00=1A\n", "=0D=0A=00=1A\n"},
      {"invalid hex and a lone =", kQp + "=G1 =4 = x=\t.\n", "=G1 =4 = x=\t.\n"},
      {"blanks at the end are kept", kQp + "a  \n", "a  \n"},
      {"a last line ending in a soft break", kQp + "end=\n", "end\n"},
      {"a 0x1A byte still splits the run", kQp + "a\x1A" "b\n", "ab\n"},
      {"only soft breaks", kQp + "=\n=\n\nx\n", "\nx\n"},
      {"CR LF", "Mime-Version: 1.0\r\nContent-Type: text/plain\r\n"
                "Content-Transfer-Encoding: Quoted-Printable\r\n\r\ncaf=C3=A9 so=\r\nft\r\n",
       "caf\xC3\xA9 soft\n"},
      {"a part, ended by its delimiter after a soft break",
       "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\npre=41\n--b\n"
       "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n"
       "x=3Dy\nend=\n--b\nContent-Type: text/plain\n\nraw=41\n--b--\n",
       "pre=41\nx=y\nend\nraw=41\n"},
      {"an = whose look-ahead meets a delimiter with the terminator in front",
       "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n"
       "x=\nbegin 644 f\n#86)C\n`\nend\ny=41\n",
       "x=\n[ATTACHMENT 1 -- encoding is UUENCODED]\ny" "A\n"},
  });
  /* The joined line is one run; header lines are never decoded. */
  std::string out = th::convert("Subject: =41\n" + kQp + "lo=\nng\n");
  EXPECT_NE(th::listing(out).find("TEXT \"long\""), std::string::npos);
  EXPECT_NE(th::listing(out).find("TEXT \"Subject: =41\""), std::string::npos);
}

/* A long body of the given lines, the message ahead of it shifted so that
 * the chunk ends fall on every kind of line. */
std::string shifted(const std::string &head, size_t shift, const std::string &body) {
  return "X-Shift: " + std::string(shift, 's') + "\n" + head + body;
}

TEST(QuotedPrintable, SoftBreaksAtChunkEnds) {
  std::string body, shown;
  for (int i = 0; i < 200; ++i) {
    body += "line " + std::to_string(i) + " caf=C3=A9 and a soft br=\neak\n";
    shown += "line " + std::to_string(i) + " caf\xC3\xA9 and a soft break\n";
  }
  body += "last=\n";
  shown += "last\n";
  for (size_t shift = 0; shift < 50; ++shift)
    EXPECT_EQ(viewOf(shifted(kQp, shift, body)), shown) << shift;
}

TEST(QuotedPrintable, NeverDecodedWhereNotText) {
  /* A container's preamble and a forwarded header block stay as written. */
  expectViews({
      {"preamble", "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n"
                   "Content-Transfer-Encoding: quoted-printable\n\npre=41\n--b--\n",
       "pre=41\n"},
      {"forwarded block", "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: message/rfc822\n\nSubject: =41\n"
                          "Content-Transfer-Encoding: quoted-printable\n\nbody=41\n--b--\n",
       "Subject: =41\nContent-Transfer-Encoding: quoted-printable\n\nbodyA\n"},
  });
}

/* ---- Base64 text shown decoded --------------------------------------------- */

/* A single-part message of plain text in base64, with its block's extra
 * lines. */
std::string base64Text(const std::string &body, const std::string &extra = "") {
  return "Mime-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n" + extra +
         "Content-Transfer-Encoding: base64\n\n" + body;
}

std::string encode(const std::string &bytes) {
  static const char *a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t)(unsigned char)bytes[i] << 16 |
                 (uint32_t)(unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += a[v >> k & 63];
    if (out.size() % 77 == 76) out += "\n";
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = (uint32_t)(unsigned char)bytes[i] << 16;
    out += std::string(1, a[v >> 18]) + a[v >> 12 & 63] + "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint32_t)(unsigned char)bytes[i] << 16 | (uint32_t)(unsigned char)bytes[i + 1] << 8;
    out += std::string(1, a[v >> 18]) + a[v >> 12 & 63] + a[v >> 6 & 63] + "=";
  }
  return out + "\n";
}

TEST(Base64Text, ShownDecodedUnlessAnotherLineHidesIt) {
  expectViews({
      {"plain text", base64Text("SGVsbG8sIHdvcmxkIQ==\n"), "Hello, world!\n"},
      {"inline", base64Text("SGk=\n", "Content-Disposition: inline\n"), "Hi\n"},
      {"no Content-Type line", "Mime-Version: 1.0\nContent-Transfer-Encoding: base64\n\nSGk=\n",
       "Hi\n"},
      {"no Mime-Version line either (uuencode mode)",
       "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nSGk=\n", "Hi\n"},
      {"attachment", base64Text("SGk=\n", "Content-Disposition: attachment; filename=a.txt\n"),
       "[ATTACHMENT 1  : a.txt ( plain/text; encoding in base64 ) ]\n"},
      {"html stays listed",
       "Mime-Version: 1.0\nContent-Type: text/html\nContent-Transfer-Encoding: base64\n\nSGk=\n",
       "[ATTACHMENT 1  ( text/html; encoding in base64 ) ]\n"},
      {"line ends CR LF, LF and CR", base64Text(encode("a\r\nb\nc\rd\r\n")), "a\nb\nc\nd\n"},
      {"junk, blanks and padding in the middle", base64Text("SG!!Vs *bG8=SGk=\n= =\n"),
       "HelloHi\n"},
      {"a group short at the end is dropped", base64Text("SGk=SGV\n"), "Hi\n"},
      {"empty part", base64Text(""), ""},
      {"a part, then the next", "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                                "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                                "SGk=\n--b\nContent-Type: text/plain\n\nraw\n--b--\n",
       "Hi\nraw\n"},
  });
  /* NUL and 0x1A are dropped without splitting the run. */
  std::string out = th::convert(base64Text(encode(std::string("a\0b\x1A" "c", 5))));
  EXPECT_NE(th::listing(out).find("TEXT \"abc\""), std::string::npos);
  /* ... and before the line rules: UTF-16 text's CR, NUL, LF is one line
   * end, and a NUL after the last line end opens no line. */
  expectViews({
      {"UTF-16 line ends", base64Text(encode(std::string("a\0\r\0\n\0b\0\r\0\n\0", 12))),
       "a\nb\n"},
      {"CR, 0x1A, LF", base64Text(encode("a\r\x1A\nb")), "a\nb\n"},
      {"CR, NUL, NUL, CR, LF", base64Text(encode(std::string("a\r\0\0\r\nb", 7))), "a\n\nb\n"},
  });
}

TEST(Base64Text, AContainerWhoseBlockEndsWithABase64Line) {
  /* A line of blanks where the empty line should be: the first part's
   * lines join the message's block.  Its multipart, text/plain and then
   * base64 lines count in their order, so the body is hidden and listed;
   * the other order shows it (as it stands: a container's preamble). */
  const std::string head = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n \n--b\n";
  expectViews({
      {"base64 line last",
       head + "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nSGk=\n--b--\n",
       "[ATTACHMENT 1  ( plain/text; encoding in base64 ) ]\n"},
      {"text/plain line last",
       head + "Content-Transfer-Encoding: base64\nContent-Type: text/plain\n\nSGk=\n--b--\n",
       "SGk=\n"},
      {"only a hiding line", head + "Content-Disposition: attachment\n\nSGk=\n--b--\n", "SGk=\n"},
  });
}

TEST(Base64Text, GroupsAndLineEndsCutByChunkEnds) {
  std::string text, shown;
  for (int i = 0; i < 300; ++i) {
    text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : i % 2 ? "\r" : "\n");
    shown += "line " + std::to_string(i) + "\n";
  }
  std::string head = base64Text("");
  for (size_t shift = 0; shift < 80; ++shift)
    EXPECT_EQ(viewOf(shifted(head, shift, encode(text))), shown) << shift;
}

/* ---- Forwarded blocks cut by the chunk end ------------------------------ */

/* A multipart message whose forwarded message, at about `at`, has a
 * header block of `size` bytes and a multipart body with a PDF. */
std::string forwarded(size_t at, size_t size, const std::string &from = "") {
  std::string m = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                  "Content-Type: text/plain\n\n";
  while (m.size() < at) m += "text line\n";
  m += "--b\nContent-Type: message/rfc822\n\n" + from + "From: x@example.com\n";
  size_t start = m.size();
  while (m.size() < start + size) m += "X-Pad: " + std::string(40, 'p') + "\n";
  m += "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=c\n\n--c\n"
       "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nQUJD\n--c--\n--b--\n";
  return m;
}

TEST(ForwardedCut, CarriedWholeWhenItFits) {
  for (size_t at : {2400, 2700, 2900, 3000}) {
    std::string shown = viewOf(forwarded(at, 800));
    EXPECT_NE(shown.find("[ATTACHMENT 1  ( application/pdf; encoding in base64 ) ]"),
              std::string::npos) << at;
    EXPECT_EQ(shown.find("QUJD"), std::string::npos) << at;
  }
  /* Every position of the forwarded block's end against the chunk end,
   * "ends exactly at the chunk's end" among them. */
  for (size_t shift = 0; shift < 60; ++shift) {
    std::string m = "X-Shift: " + std::string(shift, 's') + "\n" + forwarded(2950, 60);
    EXPECT_EQ(viewOf(m).find("QUJD"), std::string::npos) << shift;
  }
  /* Too long to carry (over 2,048 bytes): read from the chunk's lines. */
  EXPECT_NE(viewOf(forwarded(900, 2500)).find("QUJD"), std::string::npos);
}

TEST(ForwardedCut, MboxFromLineInFront) {
  const std::string b = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                        "Content-Type: message/rfc822\n\n";
  expectViews({
      {"From line then a header line",
       b + "From x@example.com Mon Jan  4 10:00:00 2027\nSubject: s\n"
           "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\nQUJD\n--b--\n",
       "From x@example.com Mon Jan  4 10:00:00 2027\nSubject: s\nContent-Type: image/png\n"
       "Content-Transfer-Encoding: base64\n\n\n[ATTACHMENT 1  ( image/png; encoding in base64 ) ]\n"},
      {"From line then text", b + "From here on\nit is text\n--b--\n",
       "From here on\nit is text\n"},
  });
  /* The From line as the chunk's last line: carried, then read. */
  for (size_t shift = 0; shift < 60; ++shift) {
    std::string m = "X-Shift: " + std::string(shift, 's') + "\n" +
                    forwarded(2950, 60, "From x@example.com Mon Jan  4 10:00:00 2027\n");
    EXPECT_EQ(viewOf(m).find("QUJD"), std::string::npos) << shift;
  }
}

/* ---- Labels ---------------------------------------------------------------- */

TEST(Labels, HiddenBodiesWithoutMimeVersionShowTheirType) {
  expectViews({
      {"html", "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n<p>x</p>\n",
       "[ATTACHMENT 1  ( text/html; encoding in quoted-printable ) ]\n"},
      {"an image with a name",
       "Content-Type: image/png; name=\"shot.png\"\nContent-Transfer-Encoding: base64\n\nQUJD\n",
       "[ATTACHMENT 1  : shot.png ( image/png; encoding in base64 ) ]\n"},
      {"octet-stream", "Content-Type: application/octet-stream\n\nbytes\n",
       "[ATTACHMENT 1  ( application/octet-stream; encoding in Unknown ) ]\n"},
      {"octet-stream with a begin line: the block keeps the uuencode label",
       "Content-Type: application/octet-stream\n\nbytes\nbegin 644 f\n#86)C\n`\nend\n",
       "[ATTACHMENT 1  ( application/octet-stream; encoding in Unknown ) ]\n\n"
       "[ATTACHMENT 1 -- encoding is UUENCODED]\n"},
      {"binhex", "Mime-Version: 1.0\nContent-Type: application/mac-binhex40\n\nx\n",
       "[ATTACHMENT 1  ( application/mac-binhex40 )]\n"},
  });
}

} // namespace
