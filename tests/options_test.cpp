/*
 * Reading options: short headers, forwarded headers as headers and html
 * as text, for a host that asked for a charset -- each against the same
 * message without it -- and the html converter on its own, over spans cut
 * anywhere and over input meant to hurt it.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/html.h"
#include "testhost.h"

namespace {

// Only the request test uses all three at once: they must change nothing when the tag is damaged
// or names no charset, and must change the output when the tag is right.
const uint32_t kAll =
    MIME_OPTION_SHORT_HEADERS | MIME_OPTION_FORWARDED_HEADERS | MIME_OPTION_HTML_TEXT;

/* Converts message for a host that writes tag into the binding block. */
std::string convert(const std::string &message, const std::string &tag) {
  // Declared ahead of the Doc, so the request is in place while the Doc is built and filled and is
  // destroyed after it. Every test that builds its own Doc keeps this order.
  th::AskCharset ask(tag);
  th::Doc doc(message);
  doc.fillAll();
  // The last fill call must answer 0, the reader's word that nothing follows. A Doc without calls
  // counts as 1 and so fails too. The check doesn't stop the test, and the output is returned
  // either way.
  EXPECT_EQ(doc.calls.empty() ? 1 : doc.calls.back().result, 0);
  return doc.output();
}

// With flags 0 the tag still carries the options field but asks for nothing, which makes it the
// baseline that show(message, 0) compares against.
std::string asking(uint32_t flags) { return th::optionsTag(MIME_CHARSET_TAG_UTF8, flags); }

/* What the host shows: grey lines in braces, breaks as "\n", a label as
 * "[ATTACHMENT ...]" without its trailing blank. */
std::string shown(const std::string &output) {
  // parseTokens runs once, before the first pass of the loop. The error it leaves is checked after
  // the loop, so a failing test still gets the text that could be parsed.
  std::string error, text;
  bool grey = false;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    // The colour holds until the next colour token, so one grey token can cover many lines. Any
    // colour but 0x808080 ends it.
    if (t.code == MIME_TK_COLOR) grey = t.value == 0x808080;
    if (t.code == MIME_TK_HOTSPOT) {
      // Only one blank goes, and only at the end of a label: "ATTACHMENT 1  ( text/html ) "
      // becomes "[ATTACHMENT 1  ( text/html )]", with the two blanks inside kept.
      if (!t.begin && !text.empty() && text.back() == ' ') text.pop_back();
      text += t.begin ? "[" : "]";
    }
    // Braces go round each text token and not round each line, so a header line written as two
    // tokens would show as "{Sub}{ject: x}". The expected strings therefore also check that a grey
    // line is one token.
    if (t.code == MIME_TK_TEXT) text += grey ? "{" + t.text + "}" : t.text;
    if (t.code == MIME_TK_BREAK) text += "\n";
  }
  EXPECT_EQ(error, "");
  return text;
}

std::string show(const std::string &message, uint32_t flags) {
  return shown(convert(message, asking(flags)));
}

// The line of sixty "=" that the reader puts between a message's own headers and its body. It
// carries no braces because it isn't grey.
const std::string kSeparator = std::string(60, '=') + "\n";

/* ---- The request ----------------------------------------------------- */

std::string mixedMessage() {
  // Holds something for each option to act on: a Received line in the message's own headers, an
  // html part, and a forwarded message with a Received line of its own.
  return "From: a@example.org\nReceived: from x\nSubject: hi\n"
         "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
         "--b\nContent-Type: text/html\n\n<p>Hello &amp; <b>bye</b></p>\n"
         "--b\nContent-Type: message/rfc822\n\nReceived: y\nFrom: c@example.org\n\nbody\n"
         "--b--\n";
}

/* No flag, flags without a charset, an unknown tag or unknown bits: the
 * bytes of a host that asked for nothing more. */
TEST(Options, AskingForNothingChangesNothing) {
  const std::string message = mixedMessage();
  // The baseline is a host that asks for the charset alone. The next three conversions must match
  // it byte for byte, tokens included.
  const std::string plain = convert(message, MIME_CHARSET_TAG_UTF8);
  EXPECT_EQ(convert(message, asking(0)), plain);
  // Sets every bit except the lowest three.
  EXPECT_EQ(convert(message, asking(0xFFFFFFF8u)), plain);
  std::string wrongTag = asking(kAll);
  // One changed byte spoils the options tag while the flags behind it stay set. The result must
  // still equal plain, so the charset request survives a bad options tag.
  wrongTag[MIME_OPTIONS_TAG_OFFSET] = 'X';
  EXPECT_EQ(convert(message, wrongTag), plain);
  // A second baseline, for a host that names no charset: the flags must be ignored there as well.
  const std::string bytes = convert(message, "");
  EXPECT_EQ(convert(message, th::optionsTag("", kAll)), bytes);
  // Without this line the test would also pass if the options were never read.
  EXPECT_NE(convert(message, asking(kAll)), plain);
}

/* ---- Short headers ------------------------------------------------------ */

struct HeaderCase {
  const char *name;
  // Whole field lines, each with its line end, but without the empty line that ends the headers;
  // the loop adds that one.
  std::string block;
  std::string shortShown; /* the block as short headers show it */
};

TEST(Options, ShortHeaders) {
  std::string trace;
  // A line is 50 bytes plus the digits of i, so 200 lines make 10,490 bytes. The case puts one
  // copy before From and one before Subject, 20,980 bytes to leave out in all.
  for (int i = 0; i < 200; ++i)
    trace += "Received: from host" + std::to_string(i) + ".example.org by mx.example.org\n";
  // Together the cases fix the rule. From, To, CC, Subject and Date stay, in the order of the
  // block and repeated if repeated. Names match in any case but only whole, so X-To goes, and a
  // blank before the colon is allowed. A folded line shares the fate of its field: those under
  // DKIM-Signature go, those under Subject stay as separate grey lines.
  const std::vector<HeaderCase> cases = {
      {"small block", "Received: x\nFrom: a@example.org\nX-Mailer: y\nTo: b@example.org\n",
       "{From: a@example.org}\n{To: b@example.org}\n"},
      {"20 KB of trace lines first",
       trace + "From: a@example.org\n" + trace + "Subject: last\n",
       "{From: a@example.org}\n{Subject: last}\n"},
      {"a Subject folded over three lines",
       "DKIM-Signature: v=1;\n b=abc;\n c=def\nSubject: one\n two\n\tthree\nDate: now\n",
       "{Subject: one}\n{ two}\n{\tthree}\n{Date: now}\n"},
      {"repeated fields, in their order, any case",
       "to: one\nCC: two\nTo: three\nX-To: no\nSUBJECT : spaced\n",
       "{to: one}\n{CC: two}\n{To: three}\n{SUBJECT : spaced}\n"},
      {"encoded words decoded", "Subject: =?utf-8?q?caf=C3=A9?=\nX: y\n",
       "{Subject: caf\xC3\xA9}\n"},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = c.block + "\nbody\n";
    const std::string full = show(message, 0);
    EXPECT_EQ(show(message, MIME_OPTION_SHORT_HEADERS), c.shortShown + kSeparator + "\nbody\n");
    /* Without the option every line shows. */
    EXPECT_NE(full.find("body"), std::string::npos);
    // Each header line shows as one braced token, so the braces must equal the line ends of the
    // block: 4 for the small block, and folded lines count one each.
    EXPECT_EQ(std::count(full.begin(), full.end(), '{'),
              std::count(c.block.begin(), c.block.end(), '\n'));
  }
}

/* A long block's chunks that hold none of the fields write no tokens, and
 * the MIME lines still steer the reading. */
TEST(Options, ShortHeadersLeaveOutWholeChunks) {
  std::string trace;
  // 9,490 bytes stand before the first field that is kept, enough for at least one fill call to
  // meet nothing but trace lines.
  for (int i = 0; i < 400; ++i) trace += "Received: from relay" + std::to_string(i) + "\n";
  // The transfer encoding line is hidden, yet "caf=C3=A9" must come out decoded. That shows hidden
  // fields are still read.
  const std::string message = trace + "Mime-Version: 1.0\nContent-Type: text/plain\n"
                                      "Content-Transfer-Encoding: quoted-printable\n"
                                      "From: a@example.org\n\ncaf=C3=A9\n";
  th::AskCharset ask(asking(MIME_OPTION_SHORT_HEADERS));
  th::Doc doc(message);
  doc.fillAll();
  int empty = 0;
  // Counts the calls that wrote nothing. Such a call can come before the kept From line, so a host
  // has to go by the result and not by the length to know when to stop.
  for (const th::FillCall &call : doc.calls) empty += call.outLen == 0;
  EXPECT_GT(empty, 0);
  EXPECT_EQ(shown(doc.output()), "{From: a@example.org}\n" + kSeparator + "\ncaf\xC3\xA9\n");
}

/* ---- Forwarded headers ------------------------------------------------ */

TEST(Options, ForwardedHeaders) {
  // The forwarded part opens with a "From someone" line that has no field colon, and holds one
  // folded field to drop and one to keep, so both options meet their edge cases in one message.
  const std::string bounce =
      "From: mailer-daemon@example.org\nSubject: failed\nMime-Version: 1.0\n"
      "Content-Type: multipart/report; boundary=r\n\n"
      "--r\nContent-Type: text/plain\n\nIt failed.\n"
      "--r\nContent-Type: message/rfc822\n\n"
      "From someone Mon Jan  1 00:00:00 2024\n"
      "Received: from x\nDKIM-Signature: v=1;\n b=abc\nFrom: me@example.org\n"
      "Subject: the\n lost one\n\nthe text\n--r--\n";
  // The search text has a line end directly before "Received"; a grey line would have a brace
  // between them.
  const std::string asIs = show(bounce, 0);
  EXPECT_NE(asIs.find("\nReceived: from x\n"), std::string::npos); /* black today */
  const std::string grey = show(bounce, MIME_OPTION_FORWARDED_HEADERS);
  // The envelope line counts as a header and turns grey with the rest. Unlike the message's own
  // headers, the forwarded ones get no separator line, only their empty line before the text.
  EXPECT_NE(grey.find("It failed.\n{From someone Mon Jan  1 00:00:00 2024}\n{Received: from x}\n"
                      "{DKIM-Signature: v=1;}\n{ b=abc}\n{From: me@example.org}\n{Subject: the}\n"
                      "{ lost one}\n\nthe text\n"),
            std::string::npos)
      << grey;
  const std::string both =
      show(bounce, MIME_OPTION_FORWARDED_HEADERS | MIME_OPTION_SHORT_HEADERS);
  // Short headers apply inside the forwarded block as well: the envelope line, Received and
  // DKIM-Signature with its folded line go, while Subject keeps its second line.
  EXPECT_NE(both.find("It failed.\n{From: me@example.org}\n{Subject: the}\n{ lost one}\n\nthe text\n"),
            std::string::npos)
      << both;
  // The bounce has no Received line in its own headers, so a match could come only from the
  // forwarded ones.
  EXPECT_EQ(both.find("Received"), std::string::npos);
}

/* ---- html as text ------------------------------------------------------ */

struct HtmlCase {
  const char *name;
  std::string message;
  std::string asText;  /* the body for a host that asked */
};

std::string part(const std::string &type, const std::string &body,
                 const std::string &more = "") {
  // Each line in more must bring its own line end. When more is empty, the "\n" after it directly
  // gives the empty line that ends the part's headers.
  return "Content-Type: " + type + "\n" + more + "\n" + body + "\n";
}

std::string multipart(const std::string &subtype, const std::vector<std::string> &parts) {
  std::string m = "From: a@example.org\nMime-Version: 1.0\nContent-Type: multipart/" + subtype +
                  "; boundary=b\n\n";
  // The boundary is b at this level, so a nested multipart has to use another, as the case with
  // boundary c does. Each part ends in a line end, which puts the next "--b" at the start of a
  // line.
  for (const std::string &p : parts) m += "--b\n" + p;
  return m + "--b--\n";
}

TEST(Options, HtmlAsText) {
  // The title and the style rule are there to be left out: only "Hello world" may show.
  const std::string html = "<html><head><title>T</title><style>p{x:y}</style></head>"
                           "<body><p>Hello <b>world</b></p></body></html>";
  // Begins with a line end because an empty line stands between the text and its label. The
  // encoding reads Unknown when the part has no transfer encoding line.
  const std::string label = "\n[ATTACHMENT 1  ( text/html; encoding in Unknown )]\n";
  // The text comes out in UTF-8 whatever the part's charset: =E9 and a raw \xE9 both become
  // \xC3\xA9, and windows-1252 \x80 becomes \xE2\x82\xAC. In an alternative, html that follows a
  // plain part gets its label only, also when it sits inside a related part; html that comes first
  // is shown, and so is the plain part after it.
  const std::vector<HtmlCase> cases = {
      {"html only", "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html\n\n" + html,
       kSeparator + "\nHello world\n" + label},
      {"quoted-printable, latin-1",
       "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html; charset=iso-8859-1\n"
       "Content-Transfer-Encoding: quoted-printable\n\n<p>caf=E9 &eacute;t=\n=E9</p>\n",
       kSeparator + "\ncaf\xC3\xA9 \xC3\xA9t\xC3\xA9\n" +
           "\n[ATTACHMENT 1  ( text/html; encoding in quoted-printable )]\n"},
      {"8bit, a single-byte charset",
       "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html; charset=windows-1252\n"
       "Content-Transfer-Encoding: 8bit\n\n<p>caf\xE9 <b>\x80</b></p>\n",
       kSeparator + "\ncaf\xC3\xA9 \xE2\x82\xAC\n" +
           "\n[ATTACHMENT 1  ( text/html; encoding in 8bit )]\n"},
      {"base64",
       "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html\n"
       "Content-Transfer-Encoding: base64\n\nPHA+SGk8L3A+\n",
       kSeparator + "\nHi\n" + "\n[ATTACHMENT 1  ( text/html; encoding in base64 )]\n"},
      {"alternative, plain first",
       multipart("alternative", {part("text/plain", "plain"), part("text/html", html)}),
       "plain\n" + label},
      {"alternative, html first",
       multipart("alternative", {part("text/html", html), part("text/plain", "plain")}),
       "Hello world\n" + label + "plain\n"},
      {"related",
       multipart("related", {part("text/html", html),
                             part("image/png", "iVBOR", "Content-Transfer-Encoding: base64\n")}),
       "Hello world\n" + label + "\n[ATTACHMENT 2  ( image/png; encoding in base64 )]\n"},
      {"mixed with an html body",
       multipart("mixed", {part("text/html", html),
                           part("application/pdf", "JVBE", "Content-Transfer-Encoding: base64\n"
                                                           "Content-Disposition: attachment\n")}),
       "Hello world\n" + label + "\n[ATTACHMENT 2  ( application/pdf; encoding in base64 )]\n"},
      {"related inside alternative after plain",
       multipart("alternative",
                 {part("text/plain", "plain"),
                  "Content-Type: multipart/related; boundary=c\n\n--c\n" +
                      part("text/html", html) + "--c--\n"}),
       "plain\n" + label},
      {"an attachment's html is listed only",
       multipart("mixed", {part("text/plain", "plain"),
                           part("text/html", html, "Content-Disposition: attachment\n")}),
       "plain\n" + label},
  };
  for (const HtmlCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string off = show(c.message, 0), on = show(c.message, MIME_OPTION_HTML_TEXT);
    const size_t body = on.find(kSeparator) == std::string::npos ? 0 : on.find(kSeparator);
    // A single-part body is compared from the separator on. For a multipart message the comparison
    // starts just past the first empty line shown, so asText there begins with the text of the
    // first part.
    const size_t start = c.message.find("multipart") == std::string::npos ? body
                                                                          : on.find("\n\n") + 2;
    EXPECT_EQ(on.substr(start), c.asText) << on;
    /* Without the option no html shows, and the labels are the same. */
    EXPECT_EQ(off.find("Hello"), std::string::npos);
    // shown() writes one "[" for a label. No case holds an img element, whose alt text would add
    // brackets of its own.
    EXPECT_EQ(std::count(off.begin(), off.end(), '['), std::count(on.begin(), on.end(), '['));
  }
}

/* A click on the label after the text delivers the part. */
TEST(Options, HtmlLabelStillClicks) {
  const std::string message = multipart("mixed", {part("text/html", "<p>x</p>")});
  th::AskCharset ask(asking(MIME_OPTION_HTML_TEXT));
  th::Doc doc(message);
  doc.fillAll();
  // Clicks count from 0 while the label text counts from 1, so this is "ATTACHMENT 1".
  doc.click(0);
  ASSERT_EQ(doc.services.messages.size(), 1u);
  // The click delivers the part as it came, header lines and markup included, and not the text
  // made from it.
  EXPECT_EQ(doc.services.messages[0].contents, "Content-Type: text/html\n\n<p>x</p>\n");
}

/* ---- The converter on its own ----------------------------------------- */

/* The converter alone, span by span: its text, every span's within the
 * room it is given. */
struct Converter {
  MimeContext ctx{};
  std::string out;
  Converter() {
    // Set before mimeHtmlBegin. The order of calls is begin once, then any number of writes, then
    // end once; what is pending between spans lives in ctx, as each span gets a new sink.
    ctx.binding.hostCharset = MIME_HOST_UTF8;
    mimeHtmlBegin(&ctx);
  }
  void write(const std::string &bytes) {
    // The room depends on this span's size alone, so text held back from earlier spans has to fit
    // in it too. The string must not be resized while the sink points into it.
    std::string text(MIME_HTML_TEXT_ROOM(bytes.size()), '\0');
    MimeHtmlSink lines = mimeHtmlTextLines(&text[0]);
    mimeHtmlWrite(&ctx, &lines, reinterpret_cast<const unsigned char *>(bytes.data()),
                  bytes.size());
    // The sink's o has moved to just past the last byte written, so its distance from the start is
    // the length.
    const size_t n = (size_t)(lines.o - reinterpret_cast<unsigned char *>(&text[0]));
    ASSERT_LE(n, text.size());
    out.append(text, 0, n);
  }
  std::string end() {
    // The end takes no input but may still write, hence the room for a span of 0 bytes. It must
    // come last; it returns the text of all spans together.
    std::string text(MIME_HTML_TEXT_ROOM(0), '\0');
    MimeHtmlSink lines = mimeHtmlTextLines(&text[0]);
    mimeHtmlEnd(&ctx, &lines);
    out.append(text, 0, (size_t)(lines.o - reinterpret_cast<unsigned char *>(&text[0])));
    return out;
  }
};

// Converts everything as one span, the reference that the cut spans are measured against.
std::string text(const std::string &html) {
  Converter c;
  c.write(html);
  return c.end();
}

struct TextCase {
  const char *html;
  const char *text;
};

// Blocks such as p and h1 are set apart by an empty line, div and br by a line end. A nested list
// is indented by two blanks without an empty line before it, cells are joined by " | ", and each
// quote level adds "> ". Missing end tags for li, td and tr change nothing.
TEST(HtmlText, Layout) {
  // A link shows its target only where that adds something: not when the text already says it, nor
  // for javascript: or relative targets. References follow html's rules: "&notit;" is read as
  // "&not" plus "it;", while "&copy=3" inside an attribute stays as written because "=" follows.
  // &#128; gives \xE2\x82\xAC, and &#0; gives the replacement character.
  const std::vector<TextCase> cases = {
      {"a  b\n\t c", "a b c\n"},
      {"<p>one</p><p>two</p>", "one\n\ntwo\n"},
      {"<div>one</div>two<br>three<br><br>four", "one\ntwo\nthree\n\nfour\n"},
      {"<h1>Title</h1>text", "Title\n\ntext\n"},
      {"<ul><li>a<li>b</ul><ol><li>one</li><li>two</li></ol>", "* a\n* b\n\n1. one\n2. two\n"},
      {"<ul><li>a<ul><li>b</li></ul></li></ul>", "* a\n  * b\n"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><th>c<td>d</table>", "a | b\nc | d\n"},
      {"<blockquote>quoted<blockquote>deeper</blockquote></blockquote>after",
       "> quoted\n\n> > deeper\n\nafter\n"},
      {"<pre>  x  y\n\nz</pre>", "  x  y\n\nz\n"},
      {"<a href=\"https://example.org/\">site</a>", "site <https://example.org/>\n"},
      {"<a href=\"https://example.org/\">https://example.org/</a>", "https://example.org/\n"},
      {"<a href=\"mailto:a@example.org\">a@example.org</a>", "a@example.org\n"},
      {"<a href=\"javascript:x()\">js</a> <a href=\"/rel\">rel</a>", "js rel\n"},
      {"<img src=x alt=\"a logo\"> <img src=y>", "[a logo]\n"},
      {"x<script>document.write('<p>no</p>')</script>y<style>p{}</style>z", "xyz\n"},
      {"<template><p>inert</p></template>shown", "shown\n"},
      {"a<template>x y\nz </template>b", "ab\n"},
      {"a<!-- <p>comment</p> -->b<!---->c<!--->d<!--x--!>e", "abcde\n"},
      {"<!DOCTYPE html><![CDATA[x]]>a<?php x ?>b</ x>c", "abc\n"},
      {"&lt;&gt;&amp;&quot;&nbsp;&copy &notit; &NotEqualTilde; &#65;&#x42;&#128;&#0;&bogus;",
       "<>&\" \xC2\xA9 \xC2\xACit; \xE2\x89\x82\xCC\xB8 AB\xE2\x82\xAC\xEF\xBF\xBD&bogus;\n"},
      {"<a href=\"https://x.org/?a=1&amp;b=2&copy=3\">q</a>", "q <https://x.org/?a=1&b=2&copy=3>\n"},
      {"1 < 2 & 3 > 2", "1 < 2 & 3 > 2\n"},
      {"<a href=\"https://x.org/\x01" "a\x1b\tb\">x</a>", "x <https://x.org/ab>\n"},
      {"<p>unclosed <b", "unclosed\n"},
      /* A reference in another attribute's value never joins the kept one. */
      {"<a title=\"&amp;\" href=\"https://e.org/\">t</a>", "t <https://e.org/>\n"},
      {"<img alt=\"x\" title=\"&#65;&copy\">", "[x]\n"},
      {"<P>Up<BR/>case <A HREF=https://u.org/>u</A><BlockQuote>q</BLOCKQUOTE>",
       "Up\ncase u <https://u.org/>\n\n> q\n"},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(text(c.html), c.text);
  }
  /* NUL and other control bytes never show. */
  EXPECT_EQ(text(std::string("a\0b\x01" "c", 5)), "abc\n");
}

/* The same text whatever the span ends cut: every cut of a sample, one
 * byte a span. */
TEST(HtmlText, SpansCutAnywhere) {
  const std::string samples[] = {
      "<!DOCTYPE html><html><head><title>t</title><style>a{}</style></head><body>"
      "<p class='x' data-y=\"&amp;\">Hello&nbsp;&eacute;&#233;&#xE9;</p><!-- c -- -->"
      "<script>if (a</script b) {}</script><a href=\"https://e.org/a?b&amp;c\">link</a>"
      "<ul><li>one<li>two</ul><table><tr><td>a<td>b</table><pre>p  q\r\nr</pre>"
      "<img alt='pic &lt;1&gt;'>&notin &notit; end\xC2\xA0of\xC2\xA9",
      /* Tags and references a span may hold whole, each cut by a span end
       * once: names in any case and past eight bytes, attributes without
       * values, bare and quoted kept values (a NUL, a reference in one),
       * numbers with and without their ";". */
      "<P CLASS=a hidden>one <A HREF=https://a.org/x>a</A> <a title=x href = 'http://b.org/" +
          std::string(1, '\0') +
          "y'>b</a>"
          "<FigCaption>cap</figcaption><blockquote cite=\"x\">q<br/>r</blockquote>"
          "<img alt=\"a &amp; b\" src=x><img alt=bare/>&#x263A;&#9731 &#65x &amp;&AMP &lt;&gt;"
          "<td a=\"&\"><li value=3>i</li><p>x&nbsp;&nbsp;y\xC2\xA9 z</p>"};
  for (const std::string &html : samples) {
    const std::string whole = text(html);
    // Runs up to and including the size, so the first and the last cut each give one empty span,
    // which must change nothing.
    for (size_t cut = 0; cut <= html.size(); ++cut) {
      Converter c;
      c.write(html.substr(0, cut));
      c.write(html.substr(cut));
      // Stops at the first cut that differs, which names the place, instead of reporting every
      // later one.
      ASSERT_EQ(c.end(), whole) << "cut at " << cut;
    }
    Converter bytewise;
    // Here each tag, reference and multi-byte character is spread over several calls, so all of it
    // has to be carried from span to span.
    for (char ch : html) bytewise.write(std::string(1, ch));
    EXPECT_EQ(bytewise.end(), whole);
  }
}

/* Input meant to hurt: each message converts within the html bound (the
 * test host checks every call) and shows no markup. */
TEST(HtmlText, BadInput) {
  auto html = [](const std::string &body) {
    return "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html\n\n" + body;
  };
  // Nothing in these three is closed, so 10,000 levels are open at once when the text arrives;
  // deep alone is 150,000 bytes of tags.
  std::string deep, quotes, lists;
  for (int i = 0; i < 10000; ++i) deep += "<table><tr><td>";
  deep += "cell";
  for (int i = 0; i < 10000; ++i) quotes += "<blockquote>";
  quotes += "q";
  for (int i = 0; i < 10000; ++i) lists += "<ol><li>";
  lists += "item";
  // The references cover a number too large for 32 bits, a surrogate (D800), which is no character
  // by itself, and a name of 100 letters that matches nothing.
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"unclosed comment", html("a<!-- " + std::string(100000, 'x'))},
      {"1 MB attribute", html("<a href=\"https://" + std::string(1 << 20, 'a') + "\">t</a>b")},
      {"1 MB alt", html("<img alt=\"" + std::string(1 << 20, 'a') + "\">")},
      {"script without end", html("a<script>" + std::string(100000, '<'))},
      {"tables 10,000 deep", html(deep)},
      {"quotes 10,000 deep", html(quotes)},
      {"lists 10,000 deep", html(lists)},
      {"invalid references", html(std::string(20000, '&') + "&#99999999999999;&#xD800;&" +
                                  std::string(100, 'a') + ";")},
      {"NUL bytes", html(std::string(20000, '\0') + "z")},
      {"unclosed tag", html("a<b c=\"" + std::string(100000, ' '))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    th::AskCharset ask(asking(MIME_OPTION_HTML_TEXT));
    th::Doc doc(c.second);
    doc.fillAll();
    const std::string out = shown(doc.output());
    EXPECT_EQ(out.find("<script"), std::string::npos);
    EXPECT_EQ(out.find("<b c"), std::string::npos);
    // The label follows the text, so finding it shows that the reader got past the html even where
    // a comment, script or tag never ended.
    EXPECT_NE(out.find("[ATTACHMENT 1"), std::string::npos);
  }
}

/* The worst growth of html text: short lines behind the deepest quote
 * prefix, items with numbers and indents, windows-1252 text -- every call
 * within the html bound, and the worst near the converted one. */
TEST(HtmlText, OutputBoundHolds) {
  auto html = [](const std::string &charset, const std::string &body) {
    return "From: a@example.org\nMime-Version: 1.0\nContent-Type: text/html; charset=" + charset +
           "\n\n" + body;
  };
  std::string items = "<blockquote><blockquote><blockquote><blockquote><ol><ol><ol><ol>";
  // Five bytes in give a line with quote prefix, indent, a number of up to five digits and a
  // three-byte character.
  for (int i = 0; i < 20000; ++i) items += "<li>\x80";
  std::string pre = "<blockquote><blockquote><blockquote><blockquote><pre>";
  // Two bytes in give a quote prefix, the three bytes \xE2\x82\xAC and a break.
  for (int i = 0; i < 20000; ++i) pre += "\x80\n";
  std::string links;
  for (int i = 0; i < 3000; ++i) links += "<a href=https://a>b</a>";
  std::string refs;
  // One of the references that stand for two characters: five bytes in, six bytes of UTF-8 out.
  for (int i = 0; i < 20000; ++i) refs += "&nLt;";
  int32_t most = 0;
  for (const std::string &message : {html("windows-1252", items), html("windows-1252", pre),
                                     html("utf-8", links), html("utf-8", refs)}) {
    th::AskCharset ask(asking(MIME_OPTION_HTML_TEXT));
    th::Doc doc(message);
    doc.fillAll();
    // Takes the largest single call over all four messages, since the bound is for one call and
    // not for a document.
    for (const th::FillCall &call : doc.calls) most = std::max(most, call.outLen);
  }
  EXPECT_LE(most, MIME_FILL_BUFFER_BOUND_HTML_TEXT);
  // Keeps the samples honest: if they grew only a little, the upper bound would hold without being
  // tested.
  EXPECT_GT(most, MIME_FILL_BUFFER_BOUND_CONVERTED / 2);
}

} // namespace
