/*
 * Whole messages through the public entry points: structure, progress,
 * portions, the output bound, failures.
 */
#include "fixture.h"

#include "live.h"
#include "platform/hooks.h"
#include "platform/platform.h"

namespace {

using conv::L;
using conv::lines;
using conv::crlf;
using th::Tokens;

// Converts whole documents and checks the tokens that come out. Short messages go through
// th::convert or a th::Doc and are compared with an expected token list, mostly after th::body has
// dropped the prologue. Long ones are filled call by call, and the recorded calls are checked for
// result, percentage, length and whole tokens. The remaining tests give wrong sizes, streams that
// end early, a failing allocation and very large inputs. A document ends with a call whose result
// is 0, so loops over the recorded calls often treat the last one apart.
TEST(Convert, TypicalMultipartWithBase64Attachment) {
  std::string msg = crlf(
      "From: a@b\n"
      "Mime-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"XX\"\n"
      "\n"
      "preamble\n"
      "--XX\n"
      "Content-Type: text/plain\n"
      "\n"
      "Hello\n"
      "--XX\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "AAEC\n"
      "--XX--\n"
      "epilogue\n");
  th::Doc doc(msg);
  ASSERT_NE(doc.handle, 0u);
  th::FillCall first = doc.fill();
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.percent, 100);
  // The end takes a call of its own: the first one returned 1 although it had already delivered
  // the whole message.
  th::FillCall second = doc.fill();
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.outLen, 0);
  EXPECT_EQ(second.percent, -1); /* no chunk completed: left alone */
  // The cursor value is not known beforehand, so it is read from the output, 10 bytes after the
  // hotspot token's start, and then put into the expected tokens.
  std::string cursorWord = first.bytes.substr(first.bytes.find("\x11\x01") + 10, 4);
  // Low byte first: 34 12 00 00 in hex gives 0x1234. The uint8_t casts stop a char of 0x80 or more
  // from spreading its sign over the upper bits, and the top byte is widened to uint32_t before
  // its shift so that it cannot land in an int's sign bit.
  uint32_t cursor = (uint8_t)cursorWord[0] | (uint8_t)cursorWord[1] << 8 |
                    (uint8_t)cursorWord[2] << 16 | (uint32_t)(uint8_t)cursorWord[3] << 24;
  EXPECT_NE(cursor, 0u);
  // Only the message's own header lines appear in grey. The parts' header lines, the delimiter
  // lines and the base64 data leave no text of their own.
  Tokens expected;
  expected.prologue()
      .grey("From: a@b").brk()
      .grey("Mime-Version: 1.0").brk()
      .grey("Content-Type: multipart/mixed; boundary=\"XX\"").brk()
      .separator().brk()
      .text("preamble").brk()
      .text("Hello").brk()
      .brk().hot(0, cursor).text("ATTACHMENT ").text("1 ").text(" : ").text("a.bin")
      .text(" ( ").text("application/octet-stream").text("; encoding in ").text("base64")
      .text(" ) ").end().brk()
      .text("epilogue").brk(); /* not a header line: the closing line is its block */
  EXPECT_EQ(th::listing(first.bytes), L(expected));
  // The listing prints a hotspot's id but not its cursor, so the bytes are compared as well.
  EXPECT_EQ(first.bytes, expected.bytes);
}

TEST(Convert, UuencodedMail) {
  std::string msg =
      "From: x\n"
      "Content-Type: text/plain\n"
      "\n"
      "Hi\n"
      "begin 644 f.txt\n"
      "M86)C\n"
      "`\n"
      "end\n"
      "after\n";
  // Everything from the begin line to the end line collapses into one label, and plain text goes
  // on after it.
  EXPECT_EQ(th::listing(th::body(th::convert(msg))),
            "GREY\nTEXT \"From: x\"\nBLACK\nBREAK\n"
            "GREY\nTEXT \"Content-Type: text/plain\"\nBLACK\nBREAK\n"
            "TEXT \"============================================================\"\nBREAK\n"
            "BREAK\nTEXT \"Hi\"\n"
            "BREAK\nHOT 0\nTEXT \"ATTACHMENT \"\nTEXT \"1 \"\n"
            "TEXT \"-- encoding is UUENCODED\"\nEND\nBREAK\n"
            "TEXT \"after\"\nBREAK\n");
}

// No boundary is declared here. The line --abc, with a Content-Type line right behind it, is taken
// for a delimiter, while "--not a part", followed by an ordinary line, stays text.
TEST(Convert, SniffedBoundary) {
  std::string msg =
      "From: x\n"
      "\n"
      "text\n"
      "--not a part\n"
      "plain\n"
      "--abc\n"
      "Content-Type: application/octet-stream\n"
      "\n"
      "data\n"
      "--abc\n"
      "Content-Type: text/plain\n"
      "\n"
      "shown\n";
  EXPECT_EQ(th::listing(th::body(th::convert(msg))),
            "GREY\nTEXT \"From: x\"\nBLACK\nBREAK\n"
            "TEXT \"============================================================\"\nBREAK\n"
            "BREAK\nTEXT \"text\"\nBREAK\nTEXT \"--not a part\"\nBREAK\nTEXT \"plain\"\n"
            "BREAK\nHOT 0\nTEXT \"ATTACHMENT \"\nTEXT \"1 \"\nTEXT \" ( \"\nTEXT \"application/octet-stream\"\n"
            "TEXT \"; encoding in \"\nTEXT \"Unknown\"\nTEXT \" ) \"\nEND\nBREAK\n"
            "TEXT \"shown\"\nBREAK\n");
}

// The first lines need no colon to count as header: everything up to the blank line is grey.
TEST(Convert, PlainTextFileShowsItsFirstLinesAsHeader) {
  EXPECT_EQ(th::body(th::convert("line one\nline two\n\nbody\n")),
            Tokens()
                .grey("line one").brk()
                .grey("line two").brk()
                .separator().brk()
                .text("body").brk()
                .bytes);
}

TEST(Convert, HiddenMessageBodyIsOneAttachment) {
  /* No Mime-Version and one Content-Type line: uuencode mode.  The body
   * has no begin line, so its label gives its type, not uuencode. */
  std::string out = th::body(th::convert(
      "Content-Type: application/octet-stream\n\nbinary\n"));
  EXPECT_NE(th::listing(out).find("TEXT \"application/octet-stream\""), std::string::npos);
  EXPECT_EQ(th::listing(out).find("UUENCODED"), std::string::npos);
  EXPECT_EQ(th::listing(out).find("binary"), std::string::npos);
}

// The hidden body opens row 1, and the begin line inside it writes a second label before that row
// is closed, so both carry the number 1.
TEST(Convert, RowOpenedWhileOneIsOpenRepeatsTheNumber) {
  std::string msg =
      "Content-Type: application/octet-stream\n\n"
      "x\nbegin 644 a\n\nend\n";
  std::string list = th::listing(th::body(th::convert(msg)));
  size_t first = list.find("TEXT \"1 \"");
  // Must stop the test here: npos + 1 is 0, and the second search would then start from the
  // beginning.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(list.find("TEXT \"1 \"", first + 1), std::string::npos);
}

// A multipart type that declares no boundary leaves nothing to split on, so the body is shown as
// plain text.
TEST(Convert, MultipartWithoutBoundaryIsShown) {
  th::Doc doc("Mime-Version: 1.0\nContent-Type: multipart/mixed\n\nbody\n");
  th::FillCall call = doc.fill();
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(th::body(call.bytes), Tokens()
                                      .grey("Mime-Version: 1.0").brk()
                                      .grey("Content-Type: multipart/mixed").brk()
                                      .separator().brk()
                                      .text("body").brk()
                                      .bytes);
}

TEST(Convert, EmptyStreamGivesNoPrologue) {
  th::Doc doc("");
  th::FillCall call = doc.fill();
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.outLen, 0);
}

TEST(Convert, ProgressAndPortions) {
  std::string text = "Subject: big\n\n";
  for (int i = 0; text.size() < 30000000; ++i)
    text += "line " + std::to_string(i) + " of a text-heavy message body here\n";
  // Cuts the text to a round size, in which one percent is 300,000 bytes, or close to 98 chunks of
  // 3073.
  text.resize(30000000);
  th::Doc doc(text);
  doc.fillAll();
  int32_t last = 0;
  size_t total = 0;
  // Leaves out the last call, which only reports the end with result 0.
  for (size_t i = 0; i + 1 < doc.calls.size(); ++i) {
    const th::FillCall &c = doc.calls[i];
    EXPECT_EQ(c.result, 1);
    EXPECT_GE(c.percent, last);
    // No call may move the progress by more than one percent, so a host sees each step.
    EXPECT_LE(c.percent - last, 1);
    last = c.percent;
    // The last call that delivers text may be short, as it writes whatever is left; the ones
    // before it must give at least 1024 bytes.
    if (i + 2 < doc.calls.size()) {
      EXPECT_GE(c.outLen, 1024);
    }
    total += (size_t)c.outLen;
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(doc.calls.back().result, 0);
  EXPECT_GT(total, text.size());
}

TEST(Convert, DocSizeErrors) {
  const std::string msg = "A: b\n\n" + lines(20000, 40);
  /* Size 0 reports 100 percent after the first chunk and returns 1. */
  th::Doc zero(msg, 0);
  th::FillCall c = zero.fill();
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.percent, 100);
  // The message is 20006 bytes long, so these sizes are negative, far too small, slightly too
  // small and far too large. The size given serves for progress; the text must come through to its
  // end regardless.
  for (int32_t size : {-5, 100, 19000, 1 << 30}) {
    th::Doc doc(msg, size);
    doc.fillAll();
    std::string text;
    for (const th::Token &t : th::parseTokens(doc.output(), nullptr)) text += t.text;
    // Looks for 28 characters that end two before the message's end, since a line end becomes a
    // break token and would be missing from the joined text.
    EXPECT_NE(text.find(msg.substr(msg.size() - 30, 28)), std::string::npos) << size;
  }
  /* A stream that ends before docSize: the call that meets the end returns
   * 0 but counts the chunks it converted (a hidden body writes little). */
  std::string hidden = "Mime-Version: 1.0\nContent-Type: application/octet-stream\n\n" +
                       lines(20000, 40);
  th::Doc early(hidden, (int32_t)hidden.size() * 2);
  th::FillCall last = early.fill();
  EXPECT_EQ(last.result, 0);
  EXPECT_GT(last.outLen, 93);
  // The stream holds 20058 bytes and 40116 were announced, so it ends at exactly half.
  EXPECT_EQ(last.percent, 50);
}

TEST(Convert, ExactlyOneChunk) {
  // The header and blank line take 6 bytes, so with 3067 of body the document fills one chunk of
  // 3073 exactly.
  std::string doc = "A: b\n\n" + lines(3073 - 6, 30);
  th::Doc d(doc);
  d.fillAll();
  // A full first read does not show that the stream is over, so it takes a second call to reach
  // 100 percent and a third to report the end.
  ASSERT_EQ(d.calls.size(), 3u);
  EXPECT_LT(d.calls[0].percent, 100);
  EXPECT_EQ(d.calls[1].percent, 100);
  EXPECT_EQ(d.calls[1].result, 1);
  EXPECT_EQ(d.calls[2].result, 0);
  EXPECT_EQ(d.stream.reads[0].delivered, 3073);
}

TEST(Convert, LongLinesAtChunkEndsAreShownWhole) {
  /* Every line is longer than the carry; nothing is dropped. */
  std::string bodyText = lines(3073 * 5, 299);
  std::string out = th::convert("A: b\n\n" + bodyText);
  std::string shown;
  // Skips the prologue and the grey header; the run of 60 equals signs marks where the body
  // begins.
  bool afterSeparator = false;
  for (const th::Token &t : th::parseTokens(out, nullptr)) {
    if (t.code == MIME_TK_TEXT && t.text == std::string(60, '=')) {
      afterSeparator = true;
      continue;
    }
    if (!afterSeparator) continue;
    // A line may arrive as several text runs. They join up again here because only a break token
    // adds a line end.
    if (t.code == MIME_TK_TEXT) shown += t.text;
    if (t.code == MIME_TK_BREAK) shown += "\n";
  }
  EXPECT_TRUE(shown == "\n\n" + bodyText); /* the separator's break, the blank line's */
}

// A declared boundary that is too long is cut, but a sniffed line that is too long is not taken at
// all. The octet-stream header behind it then opens no part, and the text that follows stays
// visible.
TEST(Convert, OverlongSniffedDelimiterStaysText) {
  std::string dash = "--" + std::string(130, 'd');
  std::string out = th::listing(th::body(th::convert(
      "A: b\n\nx\n" + dash + "\nContent-Type: application/octet-stream\n\nhidden?\n")));
  EXPECT_EQ(out.find("ATTACHMENT"), std::string::npos);
  EXPECT_NE(out.find("hidden?"), std::string::npos);
  /* One character shorter fits: the line becomes the delimiter. */
  std::string fits = "--" + std::string(124, 'd');
  out = th::listing(th::body(th::convert(
      "A: b\n\nx\n" + fits + "\nContent-Type: application/octet-stream\n\nhidden\n")));
  EXPECT_NE(out.find("ATTACHMENT"), std::string::npos);
  EXPECT_EQ(out.find("hidden"), std::string::npos);
}

// Each input is built to give as much output per byte read as it can, so that the largest call
// comes close to the promised buffer size.
TEST(Convert, OutputBoundHoldsForWorstInputs) {
  std::string greyLines, stops, labels, others, typed;
  // Two bytes in give four tokens out: grey, the text, black and a break. Without a blank line the
  // whole document stays header.
  for (int i = 0; i < 20000; ++i) greyLines += "a\n";
  // The byte 0x1A ends a text run as a line end does, so every second byte closes a run of one
  // letter.
  for (int i = 0; i < 20000; ++i) stops += "a\x1A";
  // An empty boundary makes the delimiter just --, the shortest there is, which leaves more of
  // each chunk for labels.
  labels = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"\"\n\n";
  // Copies the multipart header before any part is added, so all three documents start alike and
  // then get parts of their own.
  others = typed = labels;
  for (int i = 0; i < 2000; ++i)
    labels += "--\nContent-Type:mime/tiff;name=\"" + std::string(63, 'n') + "\"\n\n";
  /* Labels of other types: the shortest block, and the longest type text
   * and name; neither writes more per input byte than grey lines. */
  for (int i = 0; i < 4000; ++i) others += "--\nContent-Type:a\n\n";
  // 63 characters is where a name is cut, so longer ones would cost input without adding output.
  for (int i = 0; i < 1000; ++i)
    typed += "--\nContent-Type:" + std::string(63, 't') + ";name=" + std::string(63, 'n') + "\n\n";
  /* Header lines the block reads on over chunks, and decoded text: base64
   * of one-byte lines ended by CR, quoted-printable of one escape a line. */
  std::string longHeader, base64Lines = "Content-Transfer-Encoding: base64\n\n", qpLines =
      "Content-Transfer-Encoding: quoted-printable\n\n";
  for (int i = 0; i < 20000; ++i) longHeader += "a:\n";
  for (int i = 0; i < 20000; ++i) base64Lines += "YQ1hDWEN\n"; /* "a\ra\ra\r" */
  // Four bytes decode to the single letter A and its line end.
  for (int i = 0; i < 20000; ++i) qpLines += "=41\n";
  int32_t most = 0;
  for (const std::string &msg :
       {greyLines, stops, labels, others, typed, longHeader, base64Lines, qpLines}) {
    th::Doc doc(msg);
    doc.fillAll(); /* every call is checked against the bound */
    for (const th::FillCall &c : doc.calls) most = std::max(most, c.outLen);
  }
  // Also requires the largest call to pass 85 percent of the bound; otherwise the inputs would be
  // too mild to test it, or the bound far too generous.
  EXPECT_GT(most, MIME_FILL_BUFFER_BOUND * 85 / 100);
}

/* The header promises that every call holds whole tokens, so that a host
 * can parse each buffer on its own: each call parses alone, and the calls'
 * tokens are the whole stream's.  Documents of many calls, ending them in
 * runs, breaks, colours and hotspots, read whole and in short reads. */
TEST(Convert, NoTokenStraddlesTwoFillCalls) {
  std::string labels = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  for (int i = 0; i < 3000; ++i)
    labels += "--b\nContent-Type: application/octet-stream; name=\"part" + std::to_string(i) + ".pdf\"\n\nx\n";
  std::string uuencoded = "Content-Type: text/plain\n\n";
  for (int i = 0; i < 3000; ++i) uuencoded += "text\nbegin 644 f" + std::to_string(i) + "\nM86)C\nend\n";
  std::string greyLines;
  for (int i = 0; i < 20000; ++i) greyLines += "h: " + std::to_string(i) + "\n";
  // The last document has CR LF lines of 2999, nearly a chunk each, so that calls also end around
  // very long runs.
  const std::string messages[] = {"A: b\n\n" + lines(300000, 7), greyLines, labels, uuencoded,
                                  "A: b\n\n" + lines(3073 * 30, 2999, "\r\n")};
  for (const std::string &message : messages) {
    // Reads of at most 700 bytes mean that a chunk of 3073 has to be gathered from several.
    for (int32_t maxRead : {INT32_MAX, 700}) {
      th::Doc doc(message);
      doc.stream.maxRead = maxRead;
      doc.fillAll();
      // With only a few calls there would be hardly any buffer ends at which a token could be
      // split.
      ASSERT_GT(doc.calls.size(), 3u);
      std::string joined;
      for (const th::FillCall &call : doc.calls) {
        std::string error;
        th::parseTokens(call.bytes, &error);
        EXPECT_EQ(error, "") << message.substr(0, 40);
        joined += th::listing(call.bytes);
      }
      // A token split into two valid halves would pass each call's own parse, but would then
      // differ here from the listing of the joined bytes.
      EXPECT_TRUE(joined == th::listing(doc.output())) << message.substr(0, 40);
    }
  }
}

TEST(Convert, RowTableThatCannotGrowEndsTheDocumentWithoutLeaking) {
  std::string msg = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  for (int i = 0; i < 5; ++i) msg += "--b\nContent-Type: mime/tiff\n\nx\n";
  // Starts before the document exists and is checked after the inner block has destroyed it, so
  // whatever the document still held would show up.
  th::Live live;
  {
    th::Doc doc(msg);
    // Set only once the document is open, so that opening it does not use up the one allocation
    // allowed.
    mimePlatformHooks.allocFailAfter = 1; /* the first growth works */
    th::FillCall c = doc.fill();
    // Turns the failure off before the checks, which allocate memory themselves.
    mimePlatformHooks.allocFailAfter = -1;
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(th::listing(c.bytes).find("TEXT \"3 \""), std::string::npos);
    // Empties the list first, so that anything found in it afterwards must come from the click.
    doc.services.messages.clear();
    doc.click(0);
    EXPECT_TRUE(doc.services.messages.empty());
  }
  live.expectAllFreed();
}

// Grows the row table to 10000 entries, then sends a header block that spans several chunks.
TEST(Convert, ManyPartsAndHugeHeaderBlocks) {
  std::string many = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"p\"\n\n";
  for (int i = 0; i < 10000; ++i)
    many += "--p\nContent-Type: application/octet-stream\n\n" + std::to_string(i) + "\n";
  std::string list = th::listing(th::convert(many));
  EXPECT_NE(list.find("TEXT \"10000 \""), std::string::npos);
  std::string header;
  // 500 lines of 16 to 18 bytes make 8890, close to three chunks of 3073, so the last header line
  // is far from the first chunk.
  for (int i = 0; i < 500; ++i) header += "X-Long-" + std::to_string(i) + ": value\n";
  list = th::listing(th::convert(header + "\nbody\n"));
  EXPECT_NE(list.find("TEXT \"X-Long-499: value\""), std::string::npos);
  EXPECT_NE(list.find("TEXT \"body\""), std::string::npos);
}

} // namespace
