/*
 * options.cpp -- what the viewer asks the reader for, as a reader sees it
 * in the window: the short header block, a forwarded block grey, an
 * html-only message's text; View > All header lines converts again with
 * every line.
 */
#include <string.h>

#include <string>
#include <vector>

#include "checks.h"
#include "harness.h"

namespace {

/* Mail as delivered: trace lines before the fields a reader looks at, and
 * a forwarded message with trace lines of its own. */
std::string deliveredMessage() {
  return "Received: from relay1.example.net\r\n"
         "Received: from relay2.example.net\r\n"
         "DKIM-Signature: v=1; a=rsa-sha256;\r\n"
         " b=AAAAB3NzaC1yc2E\r\n"
         "From: Alice <alice@example.org>\r\n"
         "To: Bob <bob@example.org>\r\n"
         "Subject: Fwd: the plan\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "See below.\r\n"
         "--b1\r\n"
         "Content-Type: message/rfc822\r\n"
         "\r\n"
         "Received: from relay3.example.net\r\n"
         "From: Carol <carol@example.org>\r\n"
         "Subject: the plan\r\n"
         "\r\n"
         "The plan itself.\r\n"
         "--b1--\r\n";
}

std::string htmlOnlyMessage() {
  return "From: Shop <news@shop.example>\r\n"
         "Subject: Sale\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/html\r\n"
         "\r\n"
         "<html><head><style>p{color:red}</style></head><body>"
         "<p>Hello <b>reader</b></p><p>Second paragraph</p></body></html>\r\n";
}

/* The text of the runs drawn in colour, a line each, in line order; each
 * run's pixels checked: some of its colour, none of the other text
 * colour. */
std::vector<std::string> linesIn(const State &s, const Capture &c, uint32_t colour) {
  std::vector<std::string> lines;
  long last = -1;
  for (const Box &run : s.runs) {
    if (run.a[3] <= run.a[1] || run.flag) continue;
    if (strtoul(run.word.c_str(), nullptr, 16) != colour) continue;
    CHECK(count(c, run, colour) > 0, "no pixel of %06x on line %ld", colour, run.a[0]);
    CHECK(count(c, run, colour == 0 ? 0x808080 : 0) == 0,
          "a pixel of the other colour on line %ld", run.a[0]);
    if (run.a[0] != last) lines.push_back("");
    lines.back() += run.text;
    last = run.a[0];
  }
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines) all += line + "|";
  return all;
}

} // namespace

void readingOptions() {
  Viewer v;
  if (!start(&v, L"options", fixture(L"delivered.eml", deliveredMessage())))
    return ++failures, void();
  State s = parse(ask(v, "finish"));
  settle(v);
  Capture c = capture(v.window, 1);
  std::string grey = joined(linesIn(s, c, 0x808080));
  /* The short block, then the forwarded block's short lines, grey. */
  CHECK(grey == "From: Alice <alice@example.org>|To: Bob <bob@example.org>|"
                "Subject: Fwd: the plan|From: Carol <carol@example.org>|Subject: the plan|",
        "grey lines: %s", grey.c_str());
  std::string black = joined(linesIn(s, c, 0));
  CHECK(black.find("See below.|") != std::string::npos &&
            black.find("The plan itself.|") != std::string::npos,
        "black lines: %s", black.c_str());
  savePng(c, workDir + L"\\options-short.png");
  SendMessageW(v.window, WM_COMMAND, 125, 0); /* View > All header lines */
  s = parse(ask(v, "finish"));
  settle(v);
  c = capture(v.window, 1);
  std::vector<std::string> all = linesIn(s, c, 0x808080);
  /* Every line of both blocks: nine (the MIME lines too), and three. */
  CHECK(all.size() == 12, "all header lines: %zu grey lines: %s", all.size(),
        joined(all).c_str());
  CHECK(!all.empty() && all[0] == "Received: from relay1.example.net", "first line %s",
        all.empty() ? "" : all[0].c_str());
  savePng(c, workDir + L"\\options-all.png");
  CHECK(closeViewer(v), "exit");

  Viewer h;
  if (!start(&h, L"html", fixture(L"html-only.eml", htmlOnlyMessage()))) return ++failures, void();
  s = parse(ask(h, "finish"));
  settle(h);
  c = capture(h.window, 1);
  grey = joined(linesIn(s, c, 0x808080));
  black = joined(linesIn(s, c, 0));
  CHECK(grey == "From: Shop <news@shop.example>|Subject: Sale|", "grey lines: %s", grey.c_str());
  CHECK(black.find("Hello reader|Second paragraph|") != std::string::npos &&
            black.find('<') == std::string::npos && black.find("color") == std::string::npos,
        "the html text: %s", black.c_str());
  CHECK(s.hotspots.size() == 1, "the html part's label: %zu", s.hotspots.size());
  savePng(c, workDir + L"\\options-html.png");
  CHECK(closeViewer(h), "exit");
}
