/*
 * Documents that mix CR LF and LF line ends, through the public entry
 * points: when the first line end is CR LF or LF, a line ends at every LF
 * and a CR right before it belongs to the line end -- in the header block,
 * at boundary and uuencode lines, in quoted-printable and base64 text, at
 * the cut of a long header block, and where a chunk ends between the CR
 * and the LF.  A lone CR, and documents whose terminator is a lone CR,
 * read as they always have.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.h"
#include "testhost.h"
#include "views.h"

namespace {

/* Everything shown after the prologue: a grey run as {text}, a break as
 * "\n", a label as [its runs], and the separator as "=".  A CR or LF byte
 * inside a run is written \r or \n, so that a byte left in a run cannot
 * pass for a line end. */
std::string shown(const std::string &output) {
  std::string error;
  std::vector<th::Token> tokens = th::parseTokens(output, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::string s;
  bool grey = false;
  for (const th::Token &t : tokens) {
    if (t.code == MIME_TK_COLOR) grey = t.value == 0x808080;
    if (t.code == MIME_TK_BREAK) s += "\n";
    if (t.code == MIME_TK_HOTSPOT) s += t.begin ? "[" : "]";
    if (t.code != MIME_TK_TEXT) continue;
    if (t.text == std::string(60, '=')) {
      s += "=";
      continue;
    }
    std::string text;
    for (char c : t.text) text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    s += grey ? "{" + text + "}" : text;
  }
  return s;
}

std::string shownOf(const std::string &message) {
  th::Doc doc(message);
  doc.fillAll();
  return shown(doc.output());
}

/* What shownOf shows after the header block, its separator and empty
 * line. */
std::string bodyOf(const std::string &message) {
  std::string s = shownOf(message);
  size_t at = s.find("=\n");
  if (at == std::string::npos) return "(no separator) " + s;
  s = s.substr(at + 2);
  return s.compare(0, 1, "\n") == 0 ? s.substr(1) : s;
}

struct Mixed {
  const char *name;
  std::string message;
  std::string shown;
};

/* The message with every line end (CR LF, or LF alone) written as its
 * first one: what a sender that kept to one terminator would have sent. */
std::string uniform(const std::string &m) {
  size_t lf = m.find('\n');
  std::string eol = lf != std::string::npos && lf > 0 && m[lf - 1] == '\r' ? "\r\n" : "\n";
  std::string out;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] == '\r' && i + 1 < m.size() && m[i + 1] == '\n') continue;
    out += m[i] == '\n' ? eol : std::string(1, m[i]);
  }
  return out;
}

/* The whole display (header), or the body after the header block; and
 * the same as the message written with one terminator shows. */
void expectShown(const std::vector<Mixed> &cases, bool header = false) {
  for (const Mixed &k : cases) {
    std::string got = header ? shownOf(k.message) : bodyOf(k.message);
    EXPECT_EQ(got, k.shown) << k.name;
    EXPECT_EQ(got, header ? shownOf(uniform(k.message)) : bodyOf(uniform(k.message))) << k.name;
  }
}

const std::string kMixed = "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n";
const std::string kLfMixed = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n";

TEST(MixedLineEnds, HeaderBlock) {
  expectShown({
      /* A CR LF header block put in front of an LF message. */
      {"CR LF block, LF empty line", "From: a\r\nSubject: s\r\n\nbody\nmore\n",
       "{From: a}\n{Subject: s}\n=\n\nbody\nmore\n"},
      {"CR LF block, LF lines and a continuation",
       "Mime-Version: 1.0\r\nContent-Type: multipart/mixed;\n boundary=b\n\n--b\n"
       "Content-Type: text/plain\n\nhello\n--b--\n",
       "{Mime-Version: 1.0}\n{Content-Type: multipart/mixed;}\n{ boundary=b}\n=\n\nhello\n"},
      {"LF block, CR LF lines and empty line", "From: a\nSubject: s\r\n\r\nbody\r\nmore\n",
       "{From: a}\n{Subject: s}\n=\n\nbody\nmore\n"},
      {"LF block, a lone CR stays text", "From: a\nSubject: s\rt\n\nbody\n",
       "{From: a}\n{Subject: s\\rt}\n=\n\nbody\n"},
      {"CR LF block, a lone CR ends a line as ever", "From: a\r\nSubject: s\rXt\r\n\r\nbody\r\n",
       "{From: a}\n{Subject: s}\n{t}\n=\n\nbody\n"},
      {"CR document: LF stays text", "From: a\rSubject: s\n\r\rbody\r",
       "{From: a}\n{Subject: s\\n}\n=\n\nbody\n"},
  }, true);
}

TEST(MixedLineEnds, BoundaryLines) {
  expectShown({
      /* An LF attachment section in a CR LF message. */
      {"CR LF message, LF part",
       kMixed + "\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\nContent-Type: "
                "application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n\nQUJD\n--b--\n",
       "hi\n\n[ATTACHMENT 1  : a.pdf ( application/pdf; encoding in base64 ) ]\n"},
      {"LF message, CR LF parts",
       kLfMixed + "\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: "
                  "text/html\r\n\r\n<p>x</p>\r\n--b--\r\n",
       "hi\n\n[ATTACHMENT 1  ( text/html; encoding in Unknown ) ]\n"},
      {"LF-only line before a boundary in a CR LF message",
       kMixed + "\r\n--b\r\nContent-Type: text/plain\r\n\r\none\ntwo\n--b--\r\n",
       "one\ntwo\n"},
  });
}

TEST(MixedLineEnds, DashLinesAndSniffing) {
  expectShown({
      /* No MIME lines: a "--" line followed by a Content-Type line. */
      {"sniffed after LF in a CR LF message",
       "From: a\r\n\r\ntext\n--xyz\nContent-Type: text/plain\n\nshown\n--xyz\n"
       "Content-Type: image/png\n\nPNG\n",
       "textshown\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      {"sniffed after CR LF in an LF message",
       "From: a\n\ntext\r\n--xyz\r\nContent-Type: text/plain\r\n\r\nshown\r\n--xyz\r\n"
       "Content-Type: image/png\r\n\r\nPNG\r\n",
       "textshown\n[ATTACHMENT 1  ( image/png; encoding in Unknown ) ]\n"},
      /* A MIME message without a boundary: "--" lines stay text unless a
       * Content-Type line follows. */
      {"bare dash, signature in LF", "Mime-Version: 1.0\r\n\r\nhi\n-- \nme\n", "hi\n-- \nme\n"},
      {"bare dash, a part after CR LF in an LF message",
       "Mime-Version: 1.0\n\nhi\r\n--\r\nContent-Type: image/gif\r\n\r\nGIF\r\n",
       "hi\n[ATTACHMENT 1  ( image/gif; encoding in Unknown ) ]\n"},
  });
}

TEST(MixedLineEnds, UuencodeLines) {
  const std::string crlf = "Content-Type: text/plain\r\n\r\n";
  const std::string lf = "Content-Type: text/plain\n\n";
  const std::string label = "[ATTACHMENT 1 -- encoding is UUENCODED]\n";
  expectShown({
      {"LF begin and end lines in a CR LF message",
       crlf + "see\nbegin 644 a.txt\nM86)C\n`\nend\nafter\r\n", "see\n" + label + "after\n"},
      {"CR LF begin and end lines in an LF message",
       lf + "see\r\nbegin 644 a.txt\r\nM86)C\r\n`\r\nend\r\nafter\n", "see\n" + label + "after\n"},
      /* The name must come before the line end. */
      {"no name before CR LF in an LF message", lf + "see\nbegin 644\r\nrest\n",
       "see\nbegin 644\nrest\n"},
      {"no name before LF in a CR LF message", crlf + "see\r\nbegin 644\nrest\r\n",
       "see\nbegin 644\nrest\n"},
  });
}

TEST(MixedLineEnds, RowsEndAtTheLineEndFound) {
  /* A uuencoded block's row runs from the line end in front of its begin
   * line (the CR of a CR LF) to the start of the line after its end line. */
  std::string m = "Content-Type: text/plain\n\nsee\r\nbegin 644 a.txt\r\nM86)C\r\nend\nafter\n";
  th::Doc doc(m);
  doc.fillAll();
  EXPECT_EQ(th::rows(doc), th::row(m.find("\r\nbegin"), m.find("after")));
  std::string n = "Content-Type: text/plain\r\n\r\nsee\nbegin 644 a.txt\nM86)C\r\nend\r\nafter\r\n";
  th::Doc other(n);
  other.fillAll();
  EXPECT_EQ(th::rows(other), th::row(n.find("\nbegin"), n.find("after")));
}

TEST(MixedLineEnds, QuotedPrintableText) {
  const std::string crlf =
      "Mime-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
      "quoted-printable\r\n\r\n";
  const std::string lf =
      "Mime-Version: 1.0\nContent-Type: text/plain\nContent-Transfer-Encoding: "
      "quoted-printable\n\n";
  expectShown({
      {"LF lines and soft breaks in a CR LF message",
       crlf + "caf=C3=A9 and a soft br=\neak\nnext=20 \t=\nline\r\n",
       "caf\xC3\xA9 and a soft break\nnext  \tline\n"},
      {"CR LF lines and soft breaks in an LF message",
       lf + "caf=C3=A9 and a soft br=\r\neak\r\nnext =\r\nline\nlast\r\n",
       "caf\xC3\xA9 and a soft break\nnext line\nlast\n"},
      {"a lone CR in an LF message stays text", lf + "a\rb\nc=\r \nd\n", "a\\rb\ncd\n"},
  });
  /* Every length around the wide loop's steps: the CR of each CR LF right
   * before and after a step's end. */
  for (size_t pad = 0; pad < 140; ++pad) {
    std::string body, want, soft, joined;
    for (int i = 0; i < 20; ++i) {
      const char *end = i % 2 ? "\r\n" : "\n";
      body += std::string(pad + i, 'x') + "=41" + end;
      want += std::string(pad + i, 'x') + "A\n";
      soft += std::string(pad + i, 'x') + "=" + end + "y" + end;
      joined += std::string(pad + i, 'x') + "y\n";
    }
    EXPECT_EQ(bodyOf(lf + body), want) << pad;
    EXPECT_EQ(bodyOf(crlf + body), want) << pad;
    EXPECT_EQ(bodyOf(lf + soft), joined) << pad;
    EXPECT_EQ(bodyOf(crlf + soft), joined) << pad;
  }
}

/* Base64 of bytes, on one line. */
std::string encode(const std::string &bytes) { return th::base64Encode(bytes, 76, ""); }

TEST(MixedLineEnds, Base64Text) {
  const std::string part = "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n";
  expectShown({
      /* Decoded line ends are the decoded text's own; only where the part
       * ends follows the document's lines. */
      {"ends at an LF boundary line in a CR LF message",
       kMixed + "\r\n" + part + encode("one\ntwo") + "\n--b\nContent-Type: text/plain\n\nraw\n--b--\n",
       "one\ntwo\nraw\n"},
      {"ends at a CR LF boundary line in an LF message",
       kLfMixed + "\n" + part + encode("one\r\ntwo\r\n") + "\r\n--b--\r\nafter\r\n",
       "one\ntwo\nafter\n"},
  });
}

TEST(MixedLineEnds, TextInTheHostsCharset) {
  /* A host that asks for UTF-8: single-byte text converted, quoted-printable
   * text decoded and converted, and UTF-8 shown from the chunk, each in a
   * document of either kind with lines of the other. */
  th::AskCharset ask(MIME_CHARSET_TAG_UTF8);
  const std::string koi = "\xf0\xd2\xc9\xd7\xc5\xd4"; /* "Привет" */
  const std::string shownKoi = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  for (const bool crlfFirst : {true, false}) {
    const std::string first = crlfFirst ? "\r\n" : "\n", other = crlfFirst ? "\n" : "\r\n";
    for (const std::string charset : {"koi8-r", "utf-8"}) {
      for (const bool qp : {false, true}) {
        std::string m = "Mime-Version: 1.0" + first + "Content-Type: text/plain; charset=" +
                        charset + first + (qp ? "Content-Transfer-Encoding: quoted-printable" + first : "") +
                        first;
        std::string line = charset == "utf-8" ? shownKoi : koi, want;
        for (int i = 0; i < 80; ++i) {
          m += line + " " + std::to_string(i) + (i % 3 ? other : first);
          want += shownKoi + " " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(bodyOf(m), want) << crlfFirst << charset << qp;
      }
    }
  }
}

TEST(MixedLineEnds, LongHeaderBlockCut) {
  /* A header block longer than a chunk, its lines of the other kind: it
   * goes on over the chunks, grey throughout, with the boundary on a
   * continuation line after the cut. */
  for (const bool crlfFirst : {true, false}) {
    std::string first = crlfFirst ? "\r\n" : "\n", other = crlfFirst ? "\n" : "\r\n";
    std::string m = "Received: by relay" + first, grey = "{Received: by relay}\n";
    for (int i = 0; m.size() < 7000; ++i) {
      std::string line = "X-Trace-" + std::to_string(i) + ": hop " + std::string(i % 70, 't');
      m += line + (i % 3 ? other : first);
      grey += "{" + line + "}\n";
    }
    m += "Mime-Version: 1.0" + other + "Content-Type: multipart/mixed;" + first +
         " boundary=b" + other + other + "--b" + other + "Content-Type: text/plain" + first +
         first + "hello" + other + "--b--" + first;
    grey += "{Mime-Version: 1.0}\n{Content-Type: multipart/mixed;}\n{ boundary=b}\n";
    for (size_t shift = 0; shift < 40; ++shift) {
      std::string head = "X-Shift: " + std::string(shift, 's');
      EXPECT_EQ(shownOf(head + first + m), "{" + head + "}\n" + grey + "=\n\nhello\n")
          << crlfFirst << " " << shift;
    }
  }
}

/* The document read in reads that end at `cut` first, then in full: the
 * whole display, and the body after the header block. */
std::string shownCutAt(const std::string &message, size_t cut) {
  th::Doc doc(message);
  doc.stream.shortReadAt = 0;
  doc.stream.shortReadTo = (int32_t)cut;
  doc.fillAll();
  return shown(doc.output());
}

std::string bodyCutAt(const std::string &message, size_t cut) {
  std::string s = shownCutAt(message, cut);
  s = s.substr(s.find("=\n") + 2);
  return s.compare(0, 1, "\n") == 0 ? s.substr(1) : s;
}

TEST(MixedLineEnds, ChunkEndBetweenTheCrAndTheLf) {
  /* An LF document: the CR that ends a chunk stays text, and the LF that
   * begins the next ends the line. */
  std::string lf = "From: a\n\nline one\r\nline two\n";
  EXPECT_EQ(bodyCutAt(lf, lf.find("\r\n") + 1), "line one\\r\nline two\n");
  EXPECT_EQ(bodyCutAt(lf, lf.find("\r\n")), "line one\nline two\n");
  /* A CR LF document: the CR ends the line, and the LF after it, at the
   * next chunk's start, ends none of its own: it stays text, as always. */
  std::string crlf = "From: a\r\n\r\nline one\r\nline two\r\n";
  EXPECT_EQ(bodyCutAt(crlf, crlf.find("one\r\n") + 4), "line one\n\\nline two\n");
  /* Delimiter lines at the next chunk's start: in an LF document the LF
   * there begins one; in a CR LF document it does not. */
  std::string uu = "Content-Type: text/plain\n\nsee\r\nbegin 644 a.txt\nM86)C\nend\nafter\n";
  EXPECT_EQ(bodyCutAt(uu, uu.find("\r\n") + 1),
            "see\\r\n[ATTACHMENT 1 -- encoding is UUENCODED]\nafter\n");
  std::string uuCrlf = "Content-Type: text/plain\r\n\r\nsee\r\nbegin 644 a.txt\r\nM86)C\r\nend\r\n";
  EXPECT_EQ(bodyCutAt(uuCrlf, uuCrlf.find("see\r\n") + 4), "see\n\\nbegin 644 a.txt\nM86)C\nend\n");
  /* A header block that a short read ends ends there, as always; the LF
   * after its last CR, at the next chunk's start, is text, and the LF after
   * that a line end of its own. */
  std::string block = "From: a\r\nTo: b\r\n\nbody\n";
  EXPECT_EQ(shownCutAt(block, block.find("b\r\n") + 2), "{From: a}\n{To: b}\n=\n\\n\nbody\n");
}

} // namespace
