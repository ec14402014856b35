/*
 * Real mail: boundaries, nested multiparts, other media types, names,
 * signature lines, uuencode tails and header blocks cut by a chunk end,
 * through the public entry points.  Last, the messages of the shared corpus
 * that none of this touches keep their token bytes exactly.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "platform/platform.h"
#include "reader/context.h"
#include "tempdir.h"
#include "testhost.h"
#include "views.h"

namespace {

using th::Case;
using th::expectViews;
using th::lock;
using th::row;
using th::rows;
using th::view;
using th::viewOf;

// Most messages below begin with this field, and its 18 bytes are part of every row offset worked
// out from them. The Uuencode and NoMimeVersion tests leave it out on purpose: without it, a plain
// message or a multipart without a boundary is read in uuencode mode.
const std::string kMime = "Mime-Version: 1.0\n";

/* ---- Boundaries -------------------------------------------------------- */

/* A multipart message: its own Content-Type field, a text part and a
 * base64 attachment, then the closing delimiter. */
std::string twoParts(const std::string &field, const std::string &b = "b") {
  // The delimiter lines take `b` separately from the field, so a case can make the two disagree.
  // That is how a truncated value is tested: 130 characters in the field against 125 in the lines.
  // "pre" stands before the first delimiter and shows up in the view, so the preamble is checked
  // too.
  return kMime + "Content-Type: " + field + "\n\npre\n--" + b +
         "\nContent-Type: text/plain\n\none\n--" + b +
         "\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
         "Content-Transfer-Encoding: base64\n\nQUJD\n--" + b + "--\n";
}

// Here the newline after "one" survives and the label adds its own, which gives the empty line. In
// the string after this one those newlines belong to the matched "--" lines, so "pre" and "one"
// run together. That difference is what lets one comparison tell a boundary that was found from
// one that was not.
const std::string kSplit =
    "pre\none\n\n[ATTACHMENT 1  : a.bin ( application/octet-stream; encoding in base64 ) ]\n";
/* Without a boundary, "--" lines followed by a Content-Type line still
 * split the body: the terminators in front of them belong to the match. */
const std::string kUnsplit =
    "preone\n[ATTACHMENT 1  : a.bin ( application/octet-stream; encoding in base64 ) ]\n";

// Each case must give exactly one of the two strings above, so a wrong reading of the parameter
// turns one into the other. The three kUnsplit cases contain the text "boundary" but must not
// count: inside a longer name, with a blank before '=', or in a different field, because a line
// that does not start with a blank ends the folded one.
TEST(Boundary, TheParameterAnywhereInTheField) {
  // Each row holds a case name, the message and the view expected from it. In the last row the
  // field carries 130 letters and the lines only 125, so it splits only if the stored value is cut
  // to 125; a longer or shorter cut fails to match or leaves letters over.
  expectViews({
      {"quoted", twoParts("multipart/mixed; boundary=\"b\""), kSplit},
      {"unquoted", twoParts("multipart/mixed; boundary=b"), kSplit},
      {"unquoted, ends at ';'", twoParts("multipart/mixed; boundary=b;x=1"), kSplit},
      {"unquoted, ends at a blank", twoParts("multipart/mixed; boundary=b (comment)"), kSplit},
      {"after another parameter", twoParts("multipart/mixed; charset=x; boundary=b"), kSplit},
      {"on a folded line", twoParts("multipart/mixed;\n\tcharset=x;\n boundary=\"b\""), kSplit},
      {"name in capitals", twoParts("multipart/mixed; BOUNDARY=b"), kSplit},
      {"right after ';'", twoParts("multipart/mixed;boundary=b"), kSplit},
      {"part of a longer name", twoParts("multipart/mixed; xboundary=b"), kUnsplit},
      {"blank before '='", twoParts("multipart/mixed; boundary =b"), kUnsplit},
      {"on the next field", twoParts("multipart/mixed;\nX-Note: ; boundary=b"), kUnsplit},
      {"long value cut to 125",
       twoParts("multipart/mixed; boundary=" + std::string(130, 'q'), std::string(125, 'q')),
       kSplit},
  });
}

// An unquoted empty value counts as no boundary at all, while a quoted empty one is a boundary of
// length zero. The expected strings therefore differ between `boundary=` and `boundary=""`.
TEST(Boundary, MissingOrEmptyIsNoFailure) {
  expectViews({
      {"no boundary", twoParts("multipart/mixed"), kUnsplit},
      {"empty unquoted", twoParts("multipart/mixed; boundary=;"), kUnsplit},
      {"empty unquoted at the end", twoParts("multipart/mixed; boundary="), kUnsplit},
      /* "--" alone is the delimiter: every "--b" line matches it. */
      {"empty quoted", twoParts("multipart/mixed; boundary=\"\""), kSplit},
  });
  /* A part's multipart without a boundary is shown and the document goes on. */
  th::Doc doc(kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
              "Content-Type: multipart/alternative\n\ninner\n--b\n"
              "Content-Type: text/plain\n\nlast\n--b--\n");
  // The inner multipart names no boundary, so the enclosing `b` stays in force: its next line ends
  // "inner" and starts the part with "last".
  EXPECT_EQ(view(doc), "inner\nlast\n");
  // The count is asserted, not merely expected, because the next lines index into `calls`. The
  // first call already takes in the whole document, hence 100 percent with result 1; a second call
  // is still made before the conversion is over.
  ASSERT_EQ(doc.calls.size(), 2u);
  EXPECT_EQ(doc.calls[0].result, 1);
  EXPECT_EQ(doc.calls[0].percent, 100);
}

// Two rules are checked together. Spelling in capitals must not change which type or encoding is
// recognised, and the labels of the types tested here print a fixed lower-case text instead of the
// message's own spelling. Compare `Application/PDF` in OtherTypes, which is printed as written.
TEST(Values, ComparedIgnoringCase) {
  const std::string b = "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // In the last case a type without '/' is treated as plain text, so `boundary=b` is not used. The
  // "--b" line is still taken with the newline before it because a Content-Type line follows,
  // giving "prein"; "--b--" has no such line after it and stays visible.
  expectViews({
      {"TEXT/PLAIN is shown", kMime + b + "Content-Type: TEXT/Plain\n\nshown\n", "shown\n"},
      {"Application/Octet-Stream, BASE64",
       kMime + b + "Content-Type: Application/Octet-Stream\nContent-Transfer-Encoding: BASE64\n\nQQ==\n",
       "\n[ATTACHMENT 1  ( application/octet-stream; encoding in base64 ) ]\n"},
      {"Mime/TIFF, 7Bit", kMime + b + "Content-Type: Mime/TIFF\nContent-Transfer-Encoding: 7Bit\n\nx\n",
       "\n[ATTACHMENT 1  ( mime/tiff; encoding in 7bit ) ]\n"},
      {"TEXT/HTML, Quoted-Printable",
       kMime + b + "Content-Type: TEXT/HTML\nContent-Transfer-Encoding: Quoted-Printable\n\nx\n",
       "\n[ATTACHMENT 1  ( text/html; encoding in quoted-printable ) ]\n"},
      {"8BIT", kMime + b + "Content-Type: application/Mac-BinHex40\nContent-Transfer-Encoding: 8BIT\n\nx\n",
       "\n[ATTACHMENT 1  ( application/mac-binhex40 )]\n"},
      {"MULTIPART/RELATED is a container",
       kMime + "Content-Type: MULTIPART/RELATED; boundary=b\n\npre\n--b\nContent-Type: text/plain\n\nin\n--b--\n",
       "pre\nin\n"},
      {"multipart/report is a container",
       kMime + "Content-Type: multipart/report; boundary=b\n\npre\n--b\nContent-Type: text/plain\n\nin\n--b--\n",
       "pre\nin\n"},
      {"multipart without '/' is text/plain",
       kMime + "Content-Type: multipart; boundary=b\n\npre\n--b\nContent-Type: text/plain\n\nin\n--b--\n",
       "prein\n--b--\n"},
  });
}

/* ---- Other media types -------------------------------------------------- */

TEST(OtherTypes, ListedWithTheirOwnTypeText) {
  // The preamble is empty here: the first delimiter directly follows the header block, so each
  // expected view starts with the part itself.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // What decides between showing and listing is the type first, then the encoding and disposition:
  // text and message types are shown unless base64 or an attachment line hides them. In the
  // 63-character case, "application/" takes 12 characters, which leaves 51 of the 70 letters. A
  // message that is itself an attachment has a label without the leading newline that a part's
  // label carries.
  expectViews({
      {"image", b + "Content-Type: image/png\n\nPNG\n--b--\n",
       "\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"image, base64, named", b + "Content-Type: image/png; name=\"p.png\"\n"
                                   "Content-Transfer-Encoding: base64\n\nUE5H\n--b--\n",
       "\n[ATTACHMENT 1  : p.png ( image/png; encoding in base64 ) ]\n"},
      {"type text as written, up to a blank", b + "Content-Type: Application/PDF ;x\n\n%PDF\n--b--\n",
       "\n[ATTACHMENT 1  ( Application/PDF; encoding in Unknown ) ]\n"},
      {"type text cut to 63", b + "Content-Type: application/" + std::string(70, 'z') + "\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( application/" + std::string(51, 'z') + "; encoding in Unknown ) ]\n"},
      {"other text type is shown", b + "Content-Type: text/enriched\n\nrich\n--b--\n", "rich\n"},
      {"other text type in base64 is listed",
       b + "Content-Type: text/enriched\nContent-Transfer-Encoding: base64\n\ncmljaA==\n--b--\n",
       "\n[ATTACHMENT 1  ( text/enriched; encoding in base64 ) ]\n"},
      {"other text type as an attachment is listed",
       b + "Content-Type: text/calendar\nContent-Disposition: attachment\n\nBEGIN\n--b--\n",
       "\n[ATTACHMENT 1  ( text/calendar; encoding in Unknown ) ]\n"},
      {"message type is shown", b + "Content-Type: message/delivery-status\n\nstatus\n--b--\n",
       "status\n"},
      {"message type in base64 is listed",
       b + "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nRnJvbQ==\n--b--\n",
       "\n[ATTACHMENT 1  ( message/rfc822; encoding in base64 ) ]\n"},
      {"no Content-Type line: shown", b + "Content-Transfer-Encoding: 7bit\n\nplain\n--b--\n",
       "plain\n"},
      {"the message itself", kMime + "Content-Type: image/gif\n\nGIF89a\n",
       "[ATTACHMENT 1  ( image/gif; encoding in Unknown ) ]\n"},
  });
}

TEST(Disposition, InlineChangesNothing) {
  // All cases use a single part in `b`, so the only thing that varies is the disposition line and
  // the type it is combined with.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // An inline value leaves the decision to the type: text stays visible and an image stays listed.
  // The value is compared by its beginning, after blanks and without regard to case, which is why
  // "inlined" passes as well. An empty value is not inline and hides the part just as "attachment"
  // does.
  expectViews({
      {"inline text", b + "Content-Type: text/plain\nContent-Disposition: inline\n\nshown\n--b--\n",
       "shown\n"},
      {"INLINE after blanks, with a name",
       b + "Content-Type: text/plain\nContent-Disposition: \t INLINE; filename=a.txt\n\nshown\n--b--\n",
       "shown\n"},
      {"attachment hides", b + "Content-Type: text/plain\nContent-Disposition: attachment\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( plain/text; encoding in Unknown ) ]\n"},
      {"inlined is no inline? it begins with inline",
       b + "Content-Type: text/plain\nContent-Disposition: inlined\n\nshown\n--b--\n", "shown\n"},
      {"an empty value hides", b + "Content-Type: text/plain\nContent-Disposition:\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( plain/text; encoding in Unknown ) ]\n"},
      {"inline image is still listed", b + "Content-Type: image/jpeg\nContent-Disposition: inline\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( image/jpeg; encoding in Unknown ) ]\n"},
  });
}

/* ---- Nested multiparts --------------------------------------------------- */

/* Levels 1 to depth, each a multipart part of the one before with its own
 * text part; the innermost holds an attachment; then every level closes
 * and its outer level goes on with a last text part.  The text after an
 * inner closing line is hidden; after the outermost one it is shown. */
std::string nested(int depth) {
  // Only level 1 is named in the message's own header. Every deeper boundary is introduced by a
  // part header that the loop below writes.
  std::string m = kMime + "Content-Type: multipart/mixed; boundary=L1\n\n";
  // Each pass writes the text part of level i and then opens level i + 1. For depth 1 the loop
  // does nothing, and the attachment lands directly in L1.
  for (int i = 1; i < depth; ++i) {
    std::string b = "L" + std::to_string(i), inner = "L" + std::to_string(i + 1);
    m += "--" + b + "\nContent-Type: text/plain\n\nt" + std::to_string(i) + "\n--" + b +
         "\nContent-Type: multipart/alternative; boundary=\"" + inner + "\"\n\n";
  }
  std::string last = "L" + std::to_string(depth);
  // With depth 1 this closing line is the outermost one, so the text after it is expected in the
  // view. "epilogue" holds no colon and so is not taken for a header line, which would hide it.
  m += "--" + last + "\nContent-Type: application/pdf\n\n%PDF\n--" + last + "--\n" +
       (depth == 1 ? "epilogue\n" : "hidden\n");
  // Levels close from the inside out, so each "after" text sits in the level that has just become
  // current again. For depth 2 the order is t1, the PDF in L2, "--L2--", "hidden", after1,
  // "--L1--", epilogue.
  for (int i = depth - 1; i >= 1; --i) {
    std::string b = "L" + std::to_string(i);
    m += "--" + b + "\nContent-Type: text/plain\n\nafter" + std::to_string(i) + "\n--" + b +
         "--\n" + (i == 1 ? "epilogue\n" : "hidden\n");
  }
  return m;
}

// The number is 1 at every depth, because nested() writes one attachment however deep it goes. The
// leading newline belongs to the label, so it follows the newline of the text before it as an
// empty line.
const std::string kPdf = "\n[ATTACHMENT 1  ( application/pdf; encoding in Unknown ) ]\n";

TEST(Nesting, InnerMultipartsCloseAndTheOuterOneGoesOn) {
  std::string two = "t1\n" + kPdf + "after1\nepilogue\n";
  std::string eight = "t1\nt2\nt3\nt4\nt5\nt6\nt7\n" + kPdf +
                      "after7\nafter6\nafter5\nafter4\nafter3\nafter2\nafter1\nepilogue\n";
  // Eight levels is the deepest nesting that comes back complete. At nine, t8 is still shown but
  // after8 is missing from the expected text, and from after7 on the view is the same as for
  // eight.
  expectViews({
      {"one level", nested(1), kPdf + "epilogue\n"},
      {"two levels", nested(2), two},
      {"eight levels", nested(8), eight},
      /* The ninth boundary replaces the eighth: its closing line closes the
       * eighth level, whose last part is hidden up to the seventh's next
       * delimiter. */
      {"nine levels", nested(9),
       "t1\nt2\nt3\nt4\nt5\nt6\nt7\nt8\n" + kPdf +
           "after7\nafter6\nafter5\nafter4\nafter3\nafter2\nafter1\nepilogue\n"},
      /* At the outermost level a closing line is followed by a header block,
       * as ever: its lines up to the empty line are not shown. */
      {"outermost close", kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                                  "Content-Type: text/plain\n\nin\n--b--\nX: hidden\n\nepilogue\n",
       "in\nepilogue\n"},
      /* A closing line of the current level without an enclosing one. */
      {"close without an opening", kMime + "Content-Type: text/plain\n\nbody\n--b--\nshown\n",
       "body\n--b--\nshown\n"},
  });
  /* The row that was open closes at the inner closing line. */
  th::Doc doc(nested(2));
  view(doc);
  // nested() gives the same text for the same depth, so offsets found in this copy are valid for
  // the document converted above.
  std::string m = nested(2);
  size_t start = m.find("Content-Type: application/pdf");
  // The row has to end at the start of "--L2--" and leave out "hidden" and all that follows,
  // although the outer level goes on.
  EXPECT_EQ(rows(doc), row(start, m.find("--L2--")));
}

TEST(Nesting, InnerCloseAtTheEndOfAChunk) {
  /* The inner closing line ends a chunk; the outer delimiter opens the
   * next one. */
  for (size_t pad : {2900u, 2950u, 3000u, 3020u, 3040u}) {
    // The text part sits in the inner level, so both lines after it matter: "--in--" must drop
    // back to `out`, and "--out" must then be recognised with that level current again.
    std::string m = kMime + "Content-Type: multipart/mixed; boundary=out\n\n--out\n"
                    "Content-Type: multipart/alternative; boundary=in\n\n--in\n"
                    "Content-Type: text/plain\n\n";
    // The filler brings the message to exactly `pad` bytes, so with pad 3000 the newline is at
    // 3000, "--in--" at 3001 and "--out" at 3008. Stepping the pad moves these lines across the
    // chunk's end. The pad must stay above the length of the headers, since the subtraction is
    // unsigned and would wrap.
    m += std::string(pad - m.size(), 'x') + "\n--in--\n--out\nContent-Type: text/plain\n\nlast\n--out--\n";
    // `m` has grown by now, so the number of filler letters is worked out again: it is the pad
    // less the offset just past the empty line that ends the text part's header. The 2 stands for
    // the two newlines found by the search.
    EXPECT_EQ(viewOf(m), std::string(pad - m.find("\n\n", m.find("--in\n")) - 2, 'x') + "\nlast\n")
        << pad;
  }
}

/* ---- Names ------------------------------------------------------------- */

TEST(Names, OnlyInThePartsOwnBlock) {
  // Each part lacks an encoding line, so all labels end the same way and differ only in the name.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // "-" stands for a part without a name and an empty string for a name that is present but empty.
  // The two give different labels: the second still has the colon.
  auto label = [](const std::string &name) {
    return "\n[ATTACHMENT 1 " + (name == "-" ? " ( " : " : " + name + " ( ") +
           "application/octet-stream; encoding in Unknown ) ]\n";
  };
  // The search covers the whole header block of the part, not just its Content-Type line, and ends
  // where the block ends. So an unclosed quote is not completed by a quote in the body, and names
  // in the body or in the next part are ignored. A "name" not followed by '=' does not stop the
  // search: in `x-name: y; name="z"` it goes on to "z".
  expectViews({
      {"quoted", b + "Content-Type: application/octet-stream; name=\"a b.txt\"\n\nx\n--b--\n",
       label("a b.txt")},
      {"filename on a later line", b + "Content-Type: application/octet-stream\n"
                                       "Content-Disposition: attachment; filename=\"f.pdf\"\n\nx\n--b--\n",
       label("f.pdf")},
      {"unquoted with spaces, trailing blanks dropped",
       b + "Content-Type: application/octet-stream; name=my file.txt \t\n\nx\n--b--\n",
       label("my file.txt")},
      {"unquoted, up to ';'", b + "Content-Type: application/octet-stream; NAME=a.txt; x=y\n\nx\n--b--\n",
       label("a.txt")},
      {"RFC 2231 as written", b + "Content-Type: application/octet-stream; name*=utf-8''a%20b\n\nx\n--b--\n",
       label("utf-8''a%20b")},
      {"\"name\" without '=' is passed over",
       b + "Content-Type: application/octet-stream; x-name: y; name=\"z\"\n\nx\n--b--\n", label("z")},
      {"continued RFC 2231 parameters are not names",
       b + "Content-Type: application/octet-stream; name*0=a\n\nx\n--b--\n", label("-")},
      {"name at the block's end", b + "Content-Type: application/octet-stream\nX: name=\n\nx\n--b--\n",
       label("")},
      {"unclosed quote in the block: no name",
       b + "Content-Type: application/octet-stream; name=\"a\n\n\"b\"\n--b--\n", label("-")},
      {"the next part's name is not taken",
       b + "Content-Type: application/octet-stream\n\nx\n--b\n"
           "Content-Type: text/plain; name=\"next.txt\"\n\nshown\n--b--\n",
       label("-") + "shown\n"},
      {"a name in the body is not taken",
       b + "Content-Type: application/octet-stream\n\nname=\"body\"\n--b--\n", label("-")},
  });
}

/* ---- "--" lines without a boundary ------------------------------------- */

TEST(DashLines, OnlyBeforeAContentTypeLine) {
  // The type is plain text and no boundary is given, so any split in these cases comes from the
  // "--" line and the line after it alone.
  const std::string head = kMime + "Content-Type: text/plain\n\n";
  // Ordinary signatures depend on this rule: a "--" line stays text unless the very next line is a
  // Content-Type line. With two dash lines in a row only the second qualifies, so the first
  // remains visible while the newline before the second is taken with the match.
  expectViews({
      {"signature", head + "Hello\n-- \nSig\n", "Hello\n-- \nSig\n"},
      {"dash line then text", head + "a\n--\nb\n--x\nc\n", "a\n--\nb\n--x\nc\n"},
      {"dash line before a Content-Type line",
       head + "a\n--x\nContent-Type: application/octet-stream\n\ndata\n",
       "a\n[ATTACHMENT 1  ( application/octet-stream; encoding in Unknown ) ]\n"},
      {"content-type in lower case", head + "a\n--\ncontent-type: image/png\n\ndata\n",
       "a\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"a dash line right after another",
       head + "a\n--\n--\nContent-Type: application/octet-stream\n\ndata\n",
       "a\n--\n[ATTACHMENT 1  ( application/octet-stream; encoding in Unknown ) ]\n"},
      {"dash line as the last line", head + "a\n--", "a\n--"},
  });
}

/* ---- Rows still open ------------------------------------------------------ */

TEST(OpenRows, CloseAtTheEndOfTheStream) {
  // 5,000 letters are more than one chunk holds, and no delimiter ever follows, so only the end of
  // the stream can close the row.
  std::string m = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                  "Content-Type: application/octet-stream\n\n" + std::string(5000, 'z') + "\n";
  th::Doc doc(m);
  view(doc);
  size_t start = m.find("Content-Type: application/octet-stream");
  // The end of the row is the length of the document itself, the final newline included.
  EXPECT_EQ(rows(doc), row(start, m.size()));
}

TEST(OpenRows, ClickWhileOpenNeedsBase64) {
  th::TempDir temp;
  /* Grey header lines fill the first call, which ends inside the part. */
  std::string head = kMime;
  // Each line is 49 bytes long, so the 25 lines come to 1,225 bytes of header text that is shown.
  for (int i = 0; i < 25; ++i) head += "X-Line: " + std::string(40, 'h') + "\n";
  for (const char *encoding : {"7bit", "base64"}) {
    std::string m = head + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                    "Content-Type: application/octet-stream\nContent-Transfer-Encoding: " +
                    encoding + "\n\n";
    // A line is 37 bytes with its newline, so the body has 7,400 bytes and cannot be finished by
    // the first call.
    for (int i = 0; i < 200; ++i) m += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\n";
    th::Doc doc(m + "--b--\n");
    // A single call is made on purpose; running to the end would close the row and the case under
    // test would be gone.
    doc.fill();
    // Without an open row the clicks below would test nothing, so the test stops here instead of
    // reporting misleading counts.
    ASSERT_EQ(rows(doc).find("(open)") != std::string::npos, true) << encoding;
    doc.click(0);
    bool base64 = std::string(encoding) == "base64";
    // While the row is open, the click on the base64 part delivers a file and the click on the
    // 7bit part delivers nothing.
    EXPECT_EQ(doc.services.messages.size(), base64 ? 1u : 0u) << encoding;
    doc.fillAll();
    doc.click(0);
    // Messages add up over both clicks. Once the row is closed either encoding delivers, so base64
    // reaches 2 and 7bit reaches 1.
    EXPECT_EQ(doc.services.messages.size(), base64 ? 2u : 1u) << encoding;
  }
  /* The host removes the files it is sent. */
  EXPECT_TRUE(temp.empty()) << "a file was left behind";
}

/* ---- Text after uuencoded blocks ------------------------------------------ */

TEST(Uuencode, TextBetweenAndAfterBlocksIsShown) {
  // The block is a complete one, from its begin line to its end line, and its last newline belongs
  // to it. Text placed after it therefore starts on a fresh line.
  std::string block = "begin 644 f.txt\nM86)C\n`\nend\n";
  std::string label = "\n[ATTACHMENT 1 -- encoding is UUENCODED]\n";
  // The newline in front of a begin line is part of the match, which is why "Hi" and "middle" lose
  // theirs and the label supplies one. The counter goes up with every block, and text after an end
  // line is shown again until the next begin line.
  expectViews({
      {"after the last block", "Content-Type: text/plain\n\nHi\n" + block + "after\n",
       "Hi" + label + "after\n"},
      {"between blocks", "Content-Type: text/plain\n\nfirst\n" + block + "middle\n" + block + "tail\n",
       "first" + label + "middle" + "\n[ATTACHMENT 2 -- encoding is UUENCODED]\n" + "tail\n"},
  });
  /* Text after the block fills chunks of its own. */
  std::string tail;
  for (int i = 0; i < 300; ++i) tail += "line " + std::to_string(i) + "\n";
  // The same string is put in and expected back, so a line lost, doubled or cut anywhere after the
  // block shows up as a difference.
  std::string shown = viewOf("Content-Type: text/plain\n\nfirst\n" + block + tail);
  EXPECT_EQ(shown, "first" + label + tail);
}

/* ---- Header blocks cut by the chunk end ------------------------------------ */

TEST(CutBlocks, CarriedWholeToTheNextChunkWhenTheyFit) {
  /* A part's delimiter at offset `at` of the first chunk, its header block
   * of `size` bytes running past the chunk's end, its encoding line last.
   * The bytes from the delimiter to the chunk's end (and the carried tail)
   * fit in 2,048 bytes unless the delimiter comes early. */
  const struct {
    // `at` is where the "--b" line starts, `size` is the least length of what follows up to the
    // encoding line, and `fits` says whether that line is expected to be seen.
    size_t at, size;
    bool fits;
  } cases[] = {{2900, 300, true}, {1100, 2200, true}, {800, 2600, false}};
  // A delimiter at 1,100 still leaves little enough to carry over, while one at 800 leaves more
  // than 2,048 bytes and its block is read in pieces. The encoding line, lying in the later piece,
  // then goes unseen.
  for (const auto &k : cases) {
    std::string m = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                    "Content-Type: text/plain\n\n";
    // One letter fewer leaves room for the newline, so the message is exactly `at` bytes long and
    // the delimiter comes next.
    m += std::string(k.at - m.size() - 1, 'x') + "\n";
    // The 4 skips "--b" and its newline, which puts `start` on the part's Content-Type line.
    size_t start = m.size() + 4;
    m += "--b\nContent-Type: application/octet-stream\n";
    while (m.size() < k.at + k.size) m += "X-Pad: " + std::string(42, 'p') + "\n";
    // The encoding comes after all the padding lines, past the chunk's end, so the label shows
    // whether the block was read whole.
    m += "Content-Transfer-Encoding: base64\n\nQUJD\n--b--\n";
    th::Doc doc(m);
    std::string shown = view(doc);
    // Both outcomes are valid displays; a block too long to carry only loses its encoding in the
    // label.
    EXPECT_NE(shown.find(k.fits ? "encoding in base64" : "encoding in Unknown"), std::string::npos)
        << k.at;
    /* The row starts at its Content-Type line and ends at the closing line. */
    EXPECT_EQ(rows(doc), row(start, m.find("--b--")))
        << k.at;
  }
}

TEST(CutBlocks, ProgressCountsOnlyWhatWasRead) {
  /* The first chunk ends at the delimiter of the cut block: a header block,
   * or the body of a part without header lines that has no empty line
   * before the chunk's end either. */
  for (const std::string part : {"Content-Type: image/png\nContent-Transfer-Encoding: base64\n\n",
                                 "no header here\n"}) {
    // The open text part fills the first chunk, so the delimiter of interest is the second one in
    // the message.
    std::string m = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                    "Content-Type: text/plain\n\n";
    // The message is brought to 3,000 bytes before the newline, so the delimiter stands at offset
    // 3,001.
    m += std::string(3000 - m.size(), 'x') + "\n--b\n" + part;
    // These 4,100 bytes contain no empty line, so in the second case nothing that looks like the
    // end of a header block turns up before the chunk runs out.
    for (int i = 0; i < 100; ++i) m += std::string(40, 'A') + "\n";
    m += "--b--\n";
    th::Doc doc(m, (int32_t)m.size());
    th::FillCall first = doc.fill(); /* the shown text fills this call */
    // The part's text is included in the search because "--b" alone would find the first delimiter
    // of the message.
    size_t cut = m.find("--b\n" + part);
    // For the image part the message has 7,170 bytes, so 3,001 * 100 / 7,170 gives 41; for the
    // other it has 7,126 and gives 42. Counting the bytes that were read but held back for the
    // next chunk would report more than was converted.
    EXPECT_EQ(first.percent, (int32_t)(cut * 100 / m.size())) << part;
    // The next chunk has to begin at the delimiter itself, so that the block is seen from its
    // first byte.
    EXPECT_EQ(lock(doc.handle)->input.chunkPos, (int32_t)cut) << part;
    // The lock taken in the line before is released here, ahead of the calls that view() makes on
    // the same document.
    mimePlatformUnlockHandle(doc.handle);
    view(doc);
  }
}

/* ---- A multipart message without Mime-Version ------------------------------ */

TEST(NoMimeVersion, MultipartIsReadByItsBoundary) {
  // A boundary is enough to have the message split into parts even without the version field. When
  // there is none, or the type is plain text, uuencode mode applies: begin lines are looked for,
  // and a "--b" line followed by a Content-Type line stays ordinary text, unlike in DashLines.
  expectViews({
      {"multipart", "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                    "in\n--b\nContent-Type: image/png\n\nx\n--b--\n",
       "in\n\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"multipart without a boundary is uuencode mode",
       "Content-Type: multipart/mixed\n\ntext\nbegin 644 a\nM\nend\n",
       "text\n[ATTACHMENT 1 -- encoding is UUENCODED]\n"},
      {"one plain line is uuencode mode", "Content-Type: text/plain\n\n--b\nContent-Type: image/png\n\nx\n",
       "--b\nContent-Type: image/png\n\nx\n"},
  });
}

/* ---- Hiding lines in any order -------------------------------------------- */

TEST(HidingLines, HideWhereverTheyStand) {
  // Each case puts its header lines in an unusual order or leaves out the type, so a decision made
  // as soon as the Content-Type line is read would be too early.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // Base64 does not hide plain text; it is decoded and shown, "SGk=" as "Hi". An attachment line
  // outweighs that and the part is listed. The label differs with the header: a hidden part with a
  // text/plain line is labelled "plain/text", one without a Content-Type line "text/plain".
  expectViews({
      {"base64 before text/plain: shown, decoded",
       b + "Content-Transfer-Encoding: base64\nContent-Type: text/plain\n\nSGk=\n--b--\n", "Hi\n"},
      {"attachment before text/plain", b + "Content-Disposition: attachment\nContent-Type: text/plain\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( plain/text; encoding in Unknown ) ]\n"},
      {"inline before text/plain", b + "Content-Disposition: inline\nContent-Type: text/plain\n\nshown\n--b--\n",
       "shown\n"},
      {"7bit alone is shown", b + "Content-Transfer-Encoding: 7bit\n\nshown\n--b--\n", "shown\n"},
      {"base64 alone: text/plain, shown decoded",
       b + "Content-Transfer-Encoding: base64\n\nSGk=\n--b--\n", "Hi\n"},
      {"base64 and an attachment line: text/plain, listed",
       b + "Content-Transfer-Encoding: base64\nContent-Disposition: attachment\n\nSGk=\n--b--\n",
       "\n[ATTACHMENT 1  ( text/plain; encoding in base64 ) ]\n"},
      {"attachment alone, named",
       b + "Content-Disposition: attachment; filename=\"a.txt\"\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  : a.txt ( text/plain; encoding in Unknown ) ]\n"},
  });
  /* Without a Content-Type line the row starts at the first hiding line. */
  std::string m = b + "X-Note: y\nContent-Disposition: attachment\nContent-Transfer-Encoding: base64\n\nSGk=\n--b--\n";
  th::Doc doc(m);
  view(doc);
  size_t start = m.find("Content-Disposition");
  EXPECT_EQ(rows(doc), row(start, m.find("--b--")));
}

/* ---- Delimiters at line starts ---------------------------------------------- */

TEST(LineStarts, BoundaryDelimitersOnlyBeginLines) {
  // The text part is already open in all cases, so every "--b" in them is met while body text is
  // being shown.
  const std::string head = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n";
  // A match in the middle of a line must be passed over without ending the search, as "x--b"
  // followed by a true delimiter shows. A lone CR ends a line here, so the delimiter after it
  // counts, and the CR itself stays in the view.
  expectViews({
      {"in the middle of a line", head + "see --b here\nand a--b\n--b--\n", "see --b here\nand a--b\n"},
      {"at a line start", head + "one\n--b\nContent-Type: text/plain\n\ntwo\n--b--\n", "one\ntwo\n"},
      {"after a CR", head + "one\r--b\nContent-Type: text/plain\n\ntwo\n--b--\n", "one\rtwo\n"},
      {"a match mid-line, then one at a line start", head + "x--b\n--b\nContent-Type: text/plain\n\ntwo\n--b--\n",
       "x--b\ntwo\n"},
  });
  /* A delimiter at the chunk's start counts. */
  std::string m = head;
  // After 3,040 bytes and the newline, the delimiter stands at offset 3,041.
  m += std::string(3040 - m.size(), 'x') + "\n--b\nContent-Type: image/png\n\nPNG\n--b--\n";
  EXPECT_NE(viewOf(m).find("[ATTACHMENT 1  ( image/png"), std::string::npos);
}

/* ---- Outer delimiter lines close inner levels -------------------------------- */

TEST(OuterLines, CloseEveryLevelInsideThem) {
  // Two levels are open and the inner text part is being shown when the cases begin, so each added
  // line is judged against `in` as the current boundary and `out` as an enclosing one.
  const std::string head = kMime + "Content-Type: multipart/mixed; boundary=out\n\n--out\n"
                           "Content-Type: multipart/alternative; boundary=in\n\n--in\n"
                           "Content-Type: text/plain\n\nA\n";
  // A line of an enclosing level ends all the levels inside it: one "--L1" leaves both L3 and L2.
  // To count, it must begin a line and have nothing but blanks after the boundary, so "--out x" is
  // text and `in` stays current. The same rule settles the prefix case: after "--a" in "--ab"
  // comes a 'b', so the line is not the outer delimiter.
  expectViews({
      {"inner never closed", head + "--out\nContent-Type: image/png\n\nx\n--out--\n",
       "A\n\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"outer closing line", head + "--out--\nepilogue\n", "A\nepilogue\n"},
      {"blanks after it", head + "--out \t\nContent-Type: image/png\n\nx\n--out--\n",
       "A\n\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"text after it: no delimiter line",
       head + "--out x\nContent-Type: image/png\n\nx\n--in--\n--out--\n",
       "A\n--out x\nContent-Type: image/png\n\nx\n"},
      {"not at a line start", head + "a --out\n--in--\n--out--\n", "A\na --out\n"},
      {"two levels at once",
       kMime + "Content-Type: multipart/mixed; boundary=L1\n\n--L1\n"
               "Content-Type: multipart/mixed; boundary=L2\n\n--L2\n"
               "Content-Type: multipart/mixed; boundary=L3\n\n--L3\nContent-Type: text/plain\n\ndeep\n"
               "--L1\nContent-Type: text/plain\n\nouter\n--L1--\n",
       "deep\nouter\n"},
      /* A delimiter that begins like an enclosing one is the current one. */
      {"prefixes", kMime + "Content-Type: multipart/mixed; boundary=a\n\n--a\n"
                           "Content-Type: multipart/mixed; boundary=ab\n\n--ab\n"
                           "Content-Type: text/plain\n\nin\n--ab--\n--a\nContent-Type: text/plain\n\nout\n--a--\n",
       "in\nout\n"},
  });
  /* The row open in the inner level closes at the outer line. */
  std::string m = head + "--in\nContent-Type: image/png\n\nPNG\n--out\nContent-Type: text/plain\n\nB\n--out--\n";
  th::Doc doc(m);
  EXPECT_EQ(view(doc), "A\n\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\nB\n");
  size_t start = m.find("Content-Type: image/png");
  // Searching from the back finds the delimiter that follows "PNG". The first "--out" line opens
  // the outer part, and the closing one does not match because of its extra dashes.
  EXPECT_EQ(rows(doc), row(start, m.rfind("--out\n")));
}

/* ---- Parts without header lines ---------------------------------------------- */

TEST(HeaderlessParts, TheDelimiterLineIsTheBlock) {
  // The first line after this delimiter decides everything in the cases that follow.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // If that line is not a header line, the block is over at once and a Content-Type line further
  // down is mere text. A header line needs a name before the colon with no blank in it, so ": x"
  // and "Dear Bob: hi" are body. An empty line or a line starting with a blank keeps the block
  // reading: after " folded" the Content-Type line still takes effect.
  expectViews({
      {"a body line", b + "Hello\nthere\n--b--\n", "Hello\nthere\n"},
      {"a Content-Type line after it is body", b + "no colon here\nContent-Type: image/png\n\nx\n--b--\n",
       "no colon here\nContent-Type: image/png\n\nx\n"},
      {"':' first is no header line", b + ": x\n\ny\n--b--\n", ": x\n\ny\n"},
      {"a blank in the name is no header line", b + "Dear Bob: hi\n\ny\n--b--\n", "Dear Bob: hi\n\ny\n"},
      {"a header line", b + "X-A: 1\n\nbody\n--b--\n", "body\n"},
      {"an empty line", b + "\nbody\n--b--\n", "body\n"},
      {"a continuation line", b + " folded\nContent-Type: image/png\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"after the outermost closing line", kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                                                   "Content-Type: image/png\n\nx\n--b--\nthe end\n",
       "\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\nthe end\n"},
  });
}

/* ---- Types without a subtype; other encodings ---------------------------------- */

TEST(TypesAndEncodings, NoSubtypeIsTextAndOtherEncodingsAreListed) {
  // One part per case, with only its type and encoding lines varied.
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  // A type without '/' is shown as text whatever the word is, "image" included, but an empty value
  // is listed with an empty type. Encodings starting with "x-", in either case, and uuencode cause
  // the part to be listed with encoding Unknown, even for plain text. The hyphen matters: "xbit"
  // leaves the part visible.
  expectViews({
      {"text", b + "Content-Type: text\n\nshown\n--b--\n", "shown\n"},
      {"no subtype, parameters", b + "Content-Type: image; name=x\n\nshown\n--b--\n", "shown\n"},
      {"no subtype, base64: shown decoded",
       b + "Content-Type: text\nContent-Transfer-Encoding: base64\n\nSGk=\n--b--\n", "Hi\n"},
      {"empty value is listed", b + "Content-Type: \n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( ; encoding in Unknown ) ]\n"},
      {"x-uuencode", b + "Content-Type: text/plain\nContent-Transfer-Encoding: x-uuencode\n\nbegin\n--b--\n",
       "\n[ATTACHMENT 1  ( plain/text; encoding in Unknown ) ]\n"},
      {"UUENCODE", b + "Content-Type: application/octet-stream\nContent-Transfer-Encoding: UUENCODE\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( application/octet-stream; encoding in Unknown ) ]\n"},
      {"X-custom on another type", b + "Content-Type: image/png\nContent-Transfer-Encoding: X-Custom\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"x- alone", b + "Content-Transfer-Encoding: x-gzip64\n\nx\n--b--\n",
       "\n[ATTACHMENT 1  ( text/plain; encoding in Unknown ) ]\n"},
      {"xbit is no x- encoding", b + "Content-Type: text/plain\nContent-Transfer-Encoding: xbit\n\nshown\n--b--\n",
       "shown\n"},
  });
  /* A click copies such a part raw. */
  th::TempDir temp;
  // This string serves as both the input and the expected file, so the copy must include the
  // header lines and stop right before the closing delimiter.
  std::string part = "Content-Type: text/plain\nContent-Transfer-Encoding: x-uuencode\n\nbegin 644 a\nM\nend\n";
  th::Doc doc(b + part + "--b--\n");
  view(doc);
  doc.click(0);
  // Asserted because the next line reads the first message.
  ASSERT_EQ(doc.services.messages.size(), 1u);
  EXPECT_EQ(doc.services.messages[0].contents, part);
  EXPECT_TRUE(temp.empty()) << "a file was left behind";
}

/* ---- Forwarded messages ----------------------------------------------------- */

TEST(Forwarded, TheForwardedHeaderIsShownAndRead) {
  const std::string b = kMime + "Content-Type: multipart/mixed; boundary=out\n\n--out\n";
  // There is no empty line at the end, so a case can add more fields to the forwarded header or
  // close it itself.
  const std::string fwd = "From: a@b\nSubject: fwd\n";
  // The forwarded header is displayed as text and also obeyed: its Content-Type decides how the
  // body after it is treated, at more than one depth. This holds for message/rfc822 only;
  // message/partial shows the same lines without acting on them. Base64 or an attachment line
  // lists the part before its content is looked at.
  expectViews({
      {"a forwarded multipart",
       b + "Content-Type: message/rfc822\n\n" + fwd +
           "Content-Type: multipart/mixed; boundary=in\n\npre\n--in\nContent-Type: text/plain\n\nbody\n"
           "--in\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\nUE5H\n--in--\n--out--\n",
       fwd + "Content-Type: multipart/mixed; boundary=in\n\npre\nbody\n\n"
             "[ATTACHMENT 1  ( image/png; encoding in base64 ) ]\n"},
      {"a forwarded message with a hidden body",
       b + "Content-Type: Message/RFC822; name=x\n\n" + fwd + "Content-Type: application/pdf\n\n%PDF\n--out--\n",
       fwd + "Content-Type: application/pdf\n\n\n[ATTACHMENT 1  ( application/pdf; encoding in Unknown ) ]\n"},
      {"a plain forwarded message", b + "Content-Type: message/rfc822\n\n" + fwd + "\nhello\n--out--\n",
       fwd + "\nhello\n"},
      {"forwarded in a forwarded message",
       b + "Content-Type: message/rfc822\n\nFrom: one\nContent-Type: message/rfc822\n\n"
           "From: two\nContent-Type: image/gif\n\nGIF\n--out--\n",
       "From: one\nContent-Type: message/rfc822\n\nFrom: two\nContent-Type: image/gif\n\n\n"
       "[ATTACHMENT 1  ( image/gif; encoding in Unknown ) ]\n"},
      /* Its block runs, like any header block, to an empty line. */
      {"a header line, no empty line", b + "Content-Type: message/rfc822\n\nHello: \nworld\n--out--\n",
       "Hello: \nworld\n--out--\n"},
      {"body without a header line", b + "Content-Type: message/rfc822\n\nDear Bob,\nContent-Type: image/gif\n\nx\n--out--\n",
       "Dear Bob,\nContent-Type: image/gif\n\nx\n"},
      {"in base64: listed", b + "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nRnJvbQ==\n--out--\n",
       "\n[ATTACHMENT 1  ( message/rfc822; encoding in base64 ) ]\n"},
      {"as an attachment: listed",
       b + "Content-Type: message/rfc822\nContent-Disposition: attachment\n\n" + fwd + "\nx\n--out--\n",
       "\n[ATTACHMENT 1  ( message/rfc822; encoding in Unknown ) ]\n"},
      {"another message type is not read", b + "Content-Type: message/partial\n\n" + fwd +
                                                   "Content-Type: image/gif\n\nx\n--out--\n",
       fwd + "Content-Type: image/gif\n\nx\n"},
  });
  /* The hidden body's row starts at the forwarded Content-Type line. */
  std::string m = b + "Content-Type: message/rfc822\n\n" + fwd + "Content-Type: application/pdf\n\n%PDF\n--out--\n";
  th::Doc doc(m);
  view(doc);
  // The outer part's type is message/rfc822, so this search finds the type line inside the
  // forwarded header.
  size_t start = m.find("Content-Type: application/pdf");
  EXPECT_EQ(rows(doc), row(start, m.find("--out--")));
}

/* ---- Rows start where their header line is ------------------------------------ */

TEST(RowStarts, WhereTheHeaderLineWasRead) {
  /* The message's own header block runs past the first chunk: its body is
   * listed in a later chunk, its row starting at its Content-Type line. */
  std::string m = kMime + "Content-Type: application/pdf\n";
  // The 80 lines are 59 bytes each, 4,720 in all, so the empty line that ends the header cannot be
  // in the chunk that held the Content-Type line.
  for (int i = 0; i < 80; ++i) m += "X-Line: " + std::string(50, 'h') + "\n";
  m += "\n%PDF\n";
  th::Doc doc(m);
  view(doc);
  // The Content-Type line comes directly after kMime, so the row starts at 18. An offset counted
  // from the chunk in which the body turns up would be too large.
  EXPECT_EQ(rows(doc), row(kMime.size(), m.size()));
  /* A begin line accepted as a chunk's last line: the row starts at the
   * terminator in front of it. */
  for (size_t pad : {2990u, 3000u, 3010u, 3020u}) {
    std::string u = "Content-Type: text/plain\n\n";
    // The newline before "begin" lands at offset `pad`, and the four values move the begin line
    // past the chunk's end in small steps.
    u += std::string(pad - u.size(), 'x') + "\nbegin 644 f\nM86)C\n`\nend\nafter\n";
    th::Doc uu(u);
    view(uu);
    size_t begin = u.find("\nbegin");
    // Only the text before the '+', the start offset of the first row, is compared; the length
    // plays no part in this check.
    EXPECT_EQ(rows(uu).substr(0, rows(uu).find('+')), std::to_string(begin)) << pad;
  }
}

/* ---- Bad input ------------------------------------------------------------ */

TEST(BadInput, StaysBoundedWithRowsInsideTheDocument) {
  std::vector<std::string> messages;
  // The 21 nested boundaries go far beyond the eight levels that Nesting shows to be kept apart.
  std::string deep = kMime + "Content-Type: multipart/mixed; boundary=d0\n\n";
  for (int i = 0; i < 20; ++i)
    deep += "--d" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=d" +
            std::to_string(i + 1) + "\n\n";
  messages.push_back(deep + "--d20\nContent-Type: image/png\n\nx\n");
  // The same nesting is closed in the wrong order, with lines for inner, middle, outer and
  // long-replaced boundaries.
  messages.push_back(deep + "--d20--\n--d3--\n--d0--\n--d19\nContent-Type: image/png\n\n");
  // A boundary of 400 letters is longer than the 125 that are kept, and so are the lines it should
  // match.
  messages.push_back(kMime + "Content-Type: multipart/mixed; boundary=" + std::string(400, 'L') +
                     "\n\n--" + std::string(400, 'L') + "\nContent-Type: image/png\n\nx\n");
  messages.push_back(kMime + "Content-Type: multipart/mixed; boundary=a\n\n--ab\n"
                     "Content-Type: multipart/mixed; boundary=ab\n\n--ab--\n--a--\n--a--\n");
  // With 60 padding lines of 50 bytes the header block passes 3,000 bytes, more than the 2,048
  // that can be carried to the next chunk.
  std::string longBlock = kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: image/png\n";
  for (int i = 0; i < 60; ++i) longBlock += "X-Pad: " + std::string(42, 'p') + "\n";
  messages.push_back(longBlock + "\nbody\n--b--\n");
  // One quoted name is left open at the end of its block, the other at the very end of the
  // document, where no byte follows the quote.
  messages.push_back(kMime + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                     "Content-Type: image/png; name=\"unclosed\n\n--b\nContent-Type: x; name=\"");
  messages.push_back(kMime + "Content-Type: multipart/mixed; boundary=\"unclosed\n\n--b\n");
  std::string forwarded = kMime + "Content-Type: multipart/mixed; boundary=f\n\n--f\n";
  // Every forwarded header holds just one field before it forwards again, so the 20 levels follow
  // each other within a few hundred bytes.
  for (int i = 0; i < 20; ++i) forwarded += "Content-Type: message/rfc822\n\nFrom: " + std::to_string(i) + "\n";
  messages.push_back(forwarded + "Content-Type: image/png\n\nx\n--f--\n");
  // No level is closed here. Each adds an enclosing boundary in the middle of a line and a line
  // that merely begins like a delimiter, both near misses for the line-start and end-of-line
  // rules.
  std::string unclosed = kMime + "Content-Type: multipart/mixed; boundary=u0\n\n";
  for (int i = 0; i < 12; ++i)
    unclosed += "--u" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=u" +
                std::to_string(i + 1) + "\n\nx --u0 y\nHeader: like\n--u" + std::to_string(i) + "x\n";
  messages.push_back(unclosed + "--u3\nContent-Type: image/png\n\n--u0--\n");
  for (const std::string &m : messages) {
    // The small limits make the same text arrive in many short reads, so fields, delimiters and
    // quotes are split at many places. The limit must be set before view(), which does the
    // reading.
    for (int32_t maxRead : {INT32_MAX, 1000, 7}) {
      th::Doc doc(m);
      doc.stream.maxRead = maxRead; /* every output is checked by the host */
      // No fixed text is expected for these inputs, so the results of both calls are dropped.
      view(doc);
      rows(doc);
    }
  }
}

/* ---- Corpus identity --------------------------------------------------- */

/* FNV-1a over every fill call: its result, length, percentage and bytes. */
std::string digestOf(const std::string &message) {
  // The numbers of each call go into the hash as well as its bytes. Output that is the same in
  // total but divided differently between calls therefore gives another digest.
  th::Doc doc(message);
  doc.fillAll();
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const std::string &s) {
    // The bytes are taken as unsigned so that values above 127 are not sign-extended into the
    // upper bits of the hash. The multiplication is meant to wrap, which is well defined for an
    // unsigned 64-bit type.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  };
  for (const th::FillCall &call : doc.calls) {
    add(std::to_string(call.result) + " " + std::to_string(call.outLen) + " " +
        std::to_string(call.percent) + "\n");
    add(call.bytes);
  }
  // 16 hexadecimal digits and the terminator. Leading zeros are kept, so a digest always has the
  // width that the corpus test cuts off each line of its list.
  char text[17];
  snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
  return text;
}

std::string corpusDir() {
  // A variable that is set but empty counts as not set, and the directory fixed at build time is
  // used.
  const char *env = getenv("MIME_CORPUS");
  return env != nullptr && env[0] != '\0' ? env : MIME_CORPUS_DIR;
}

// `dir` is the path to open and `rel` the same place relative to the corpus root, empty at the
// root itself. Only relative paths are collected, so the list does not depend on where the corpus
// lies. They come in the order readdir gives, and a caller that needs sorted names has to sort
// them.
void listFiles(const std::string &dir, const std::string &rel,
               std::vector<std::string> *out) {
  DIR *d = opendir(dir.c_str());
  // A directory that cannot be opened adds nothing and is not reported.
  if (d == nullptr) return;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    // Following "." would make the recursion enter the same directory again without end, and ".."
    // would leave the corpus.
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name, sub = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The two excluded names are skipped at the root only; a file with the same name in a
      // subdirectory counts as a message.
      listFiles(path, sub, out);
    } else if (!rel.empty() || (name != "MANIFEST.tsv" && name != "README.md")) {
      out->push_back(sub);
    }
  }
  closedir(d);
}

/* The list holds "digest  path" for every corpus message whose display no
 * real-mail rule changes, as the reader converted it before those rules.
 * MIME_RECORD_DIGESTS=FILE writes the digests of every message instead. */
TEST(Corpus, UntouchedMessagesKeepTheirTokens) {
  std::string dir = corpusDir();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::string> files;
  listFiles(dir, "", &files);
  // The binary search below depends on this order, and it also makes a recorded list come out the
  // same from run to run.
  std::sort(files.begin(), files.end());
  // Recording ends in a skip, so a run that only writes digests is not mistaken for one that
  // compared them.
  if (const char *record = getenv("MIME_RECORD_DIGESTS")) {
    std::ofstream out(record);
    for (const std::string &f : files)
      out << digestOf(th::readFile(dir + "/" + f)) << "  " << f << "\n";
    GTEST_SKIP() << "recorded " << files.size() << " digests";
  }
  std::ifstream list(MIME_SOURCE_DIR "/tests/data/corpus-tokens.txt");
  ASSERT_TRUE(list.good());
  std::string line;
  int checked = 0;
  while (std::getline(list, line)) {
    // A line is 16 digits, two spaces and the path from position 18. The list must not contain
    // shorter lines, blank ones included, because substr throws when its start lies past the end.
    std::string digest = line.substr(0, 16), file = line.substr(18);
    // Files on the list that this corpus does not have are passed over, so a smaller corpus can
    // still be used.
    if (!std::binary_search(files.begin(), files.end(), file)) continue;
    EXPECT_EQ(digestOf(th::readFile(dir + "/" + file)), digest) << file;
    ++checked;
  }
  // If every listed file were passed over, the loop would succeed without comparing anything; this
  // makes that a failure.
  EXPECT_GT(checked, 0);
}

} // namespace

namespace {

/* A host that asks for UTF-8: every call within the converted bound (the
 * test host checks it), every run valid UTF-8, the same labels in the same
 * order, and a click delivers the same file as for a host that did not
 * ask. */
TEST(Corpus, HostsThatAskForUtf8GetValidRunsAndTheSameFiles) {
  std::string dir = corpusDir();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::string> files;
  // The names are left unsorted, since each message is tested by itself and nothing searches the
  // list.
  listFiles(dir, "", &files);
  for (const std::string &f : files) {
    std::string message = th::readFile(dir + "/" + f);
    // This document is filled before `ask` exists, which makes it the one whose host did not ask.
    // Creating `ask` earlier would give two documents of the same kind and leave nothing to
    // compare.
    th::Doc plain(message);
    plain.fillAll();
    th::AskCharset ask(MIME_CHARSET_TAG_UTF8);
    th::Doc asked(message);
    asked.fillAll();
    std::string error;
    std::vector<th::Token> plainTokens = th::parseTokens(plain.output(), &error);
    std::vector<th::Token> askedTokens = th::parseTokens(asked.output(), &error);
    // Only the opening token of each hotspot is collected, in order of appearance, so the
    // comparison covers both which labels there are and their sequence.
    std::vector<uint32_t> plainIds, askedIds;
    for (const th::Token &t : plainTokens)
      if (t.code == MIME_TK_HOTSPOT && t.begin) plainIds.push_back(t.value);
    for (const th::Token &t : askedTokens) {
      if (t.code == MIME_TK_HOTSPOT && t.begin) askedIds.push_back(t.value);
      if (t.code != MIME_TK_TEXT) continue;
      int cut = 0;
      // The function's result is compared with the full length, so the whole run must be valid.
      // Runs are tested one by one, so a character divided between two of them fails even if the
      // joined text would be valid.
      EXPECT_EQ(mimeUtf8ValidPrefix(reinterpret_cast<const unsigned char *>(t.text.data()),
                                    t.text.size(), &cut),
                t.text.size())
          << f << ": " << t.text;
    }
    EXPECT_EQ(askedIds, plainIds) << f;
    // Without a label there is nothing to click, and the message is finished.
    if (plainIds.empty()) continue;
    plain.click(0);
    asked.click(0);
    // Both sides may deliver nothing, but they must agree. The sizes are asserted because the
    // first element of each list is read next.
    ASSERT_EQ(plain.services.messages.size(), asked.services.messages.size()) << f;
    if (!plain.services.messages.empty()) {
      EXPECT_EQ(plain.services.messages[0].contents, asked.services.messages[0].contents) << f;
    }
  }
}

} // namespace
