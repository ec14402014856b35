/*
 * present.cpp -- renderer choice, terminal choices and the attachment list.
 */
#include "present.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "charset.h"
#include "extract.h"
#include "flowed.h"
#include "headerlines.h"
#include "htmlbody.h"
#include "htmlpage.h"
#include "htmlpart.h"
#include "labelrewriter.h"
#include "names.h"
#include "platform.h"
#include "readerhtml.h"
#include "report.h"

namespace mv {

// Turns the options and a first conversion's results into what the user sees. makeRenderer picks
// the renderer, asking colorWanted and utf8Wanted for text output and working out link targets for
// HTML. listing prints the attachments as plain lines or JSON. Both get file names through
// fileOfEachLabel, which relies on planSaves, so links, the list and saved files agree.
const char *const kPageName = "index.html";

std::string reservedName(const Options &o) { return o.htmlDirGiven ? kPageName : ""; }

bool colorWanted(const Options &o) {
  if (o.format == Format::Ansi) return true;
  if (o.format != Format::Text) return false;
  // An explicit choice comes before NO_COLOR and the terminal check, so colour can be forced into
  // a pipe; the result of enableAnsi is ignored for that reason.
  if (o.color == Color::Always) {
    enableAnsi(stdout); /* a Windows console has to be asked */
    return true;
  }
  if (o.color == Color::Never) return false;
  const char *noColor = getenv("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  if (noColor != nullptr && *noColor != '\0') return false;
  return enableAnsi(stdout);
}

bool utf8Wanted(const Options &o) {
  switch (o.charset) {
  case Charset::Utf8: return true;
  case Charset::Bytes: return false;
  case Charset::Auto: break;
  }
  return localeIsUtf8();
}

namespace {

/* The file --extract=all saves each label's row under. */
std::vector<std::string> fileOfEachLabel(const std::vector<Label> &labels,
                                         const FoundNames &found, const std::string &reserved) {
  // Keyed by id so that the result runs parallel to labels whatever order the plan has: files[i]
  // belongs to labels[i].
  std::map<uint32_t, std::string> fileOfId;
  for (const PlannedSave &save : planSaves(labels, found, reserved))
    fileOfId[save.label->id] = save.name;
  std::vector<std::string> files;
  for (const Label &label : labels) files.push_back(fileOfId[label.id]);
  return files;
}

void appendJsonString(std::string &out, const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : toUtf8(text)) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test,
    // breaking UTF-8 sequences.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default:
      if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
}

void appendJsonField(std::string &out, const char *key, const std::string *value) {
  // out must already hold the opening brace; a comma is added unless the field comes right after
  // it.
  out += out.back() == '{' ? "\"" : ", \"";
  out += key;
  out += "\": ";
  if (value == nullptr)
    out += "null";
  else
    appendJsonString(out, *value);
}

/* The last part of a path as typed: the page's title names the file, and
 * never shows where it lies. */
std::string fileNameOf(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? path : toUtf8(name);
}

/* The lines the terminal shows for an html part. */
std::vector<std::string> htmlPartAsText(Session &session, const Label &label) {
  std::string which = "attachment " + std::to_string(label.number);
  PartBytes part = partBytes(session, label, kHtmlTextMax);
  if (!part.ok) return {"[" + which + ", the message in html, cannot be read: " + part.error + "]"};
  std::vector<std::string> lines = readerHtmlLines(session.reader(), htmlInUtf8(part));
  if (part.cut)
    lines.push_back("[the html part is longer than " + std::to_string(kHtmlTextMax >> 20) +
                    " MB; the rest is not shown]");
  return lines;
}

/* The renderer behind the header lines' last step: folded fields joined,
 * or every header line left out.  (The reader itself leaves out the
 * fields short headers do not show.) */
std::unique_ptr<Renderer> withHeaders(const Options &o, std::unique_ptr<Renderer> renderer) {
  return std::unique_ptr<Renderer>(new HeaderLines(std::move(renderer), o.headers));
}

/* The renderer behind the joiner of flowed lines, when the message's text
 * is format=flowed; outside the html part's rendering, which is not. */
std::unique_ptr<Renderer> withFlowedText(Session &session, std::unique_ptr<Renderer> renderer) {
  FlowedFormat format = flowedFormatOf(session);
  if (!format.flowed) return renderer;
  return std::unique_ptr<Renderer>(new FlowedJoiner(std::move(renderer), format));
}

} // namespace

std::unique_ptr<Renderer> makeRenderer(const Options &o, Output &out, FirstPass &first,
                                       const char *generator, Session *session) {
  const Label *preferred = o.preferHtml ? firstHtmlLabel(first.labels) : nullptr;
  switch (o.format) {
  case Format::Text:
  case Format::Ansi: {
    bool utf8 = utf8Wanted(o);
    std::unique_ptr<Renderer> text(
        new TextRenderer(out, colorWanted(o), utf8, !o.rawHeaders, o.width));
    if (session == nullptr) return withHeaders(o, std::move(text));
    /* A label the reader cut is completed from its part's header block,
     * looked at between two fill calls, as a viewer's click comes. */
    LabelLookup lookup = [session](const Label &label) {
      return foundFor(findNames(*session, {label}), label.id);
    };
    if (!o.rawHeaders) text.reset(new LabelRewriter(std::move(text), std::move(lookup), utf8));
    text = withHeaders(o, std::move(text));
    HtmlInsert insert = [session](Renderer &next, const Label &label) {
      insertLines(next, htmlPartAsText(*session, label));
    };
    text.reset(new HtmlBody(std::move(text), preferred, insert));
    return withFlowedText(*session, std::move(text));
  }
  case Format::Html: {
    first.files = fileOfEachLabel(first.labels, first.found, reservedName(o));
    /* The first pass found what the labels leave out. */
    const FirstPass *facts = &first;
    LabelLookup found = [facts](const Label &label) { return foundFor(facts->found, label.id); };
    HtmlRenderer *html = new HtmlRenderer(
        out, first.facts, first.labels, first.files,
        o.input == "-" ? "standard input" : fileNameOf(o.input), generator, !o.rawHeaders,
        o.remoteImages);
    std::unique_ptr<Renderer> page(html);
    if (session == nullptr) return withHeaders(o, std::move(page));
    first.frames.reset(new PageFrames(*session, first.labels, first.files, o.remoteImages));
    html->setFrames(first.frames.get());
    if (!o.rawHeaders) page.reset(new LabelRewriter(std::move(page), std::move(found)));
    page = withHeaders(o, std::move(page));
    HtmlInsert insert = [html](Renderer &, const Label &label) { html->insertFrame(label); };
    page.reset(new HtmlBody(std::move(page), preferred, insert));
    return withFlowedText(*session, std::move(page));
  }
  case Format::Tokens:
    return std::unique_ptr<Renderer>(
        new ListingRenderer(out, o.input, first.summary.bytes, first.summary.calls));
  case Format::Raw:
    break;
  }
  return nullptr;
}

std::string listing(const Options &o, const std::vector<Label> &labels, const FoundNames &found) {
  std::string text;
  if (!o.json) {
    /* Shown like the text format: in UTF-8 when the terminal takes it. */
    bool utf8 = utf8Wanted(o);
    for (const Label &label : labels) {
      /* The type whole, and in UTF-8 the name decoded, as the text shows. */
      std::string shown =
          o.rawHeaders ? label.text : shownText(label, foundFor(found, label.id), utf8);
      std::string line = printable(utf8 ? toUtf8(shown) : shown);
      line.erase(line.find_last_not_of(' ') + 1);
      text += std::to_string(label.number) + "\t" + line + "\n";
    }
    return text;
  }
  std::vector<std::string> files = fileOfEachLabel(labels, found, reservedName(o));
  for (size_t i = 0; i < labels.size(); ++i) {
    const Label &label = labels[i];
    std::string line = "{\"number\": " + std::to_string(label.number);
    FoundName more = foundFor(found, label.id);
    std::string name = partName(label, more);
    LabelParts parts = labelParts(label);
    std::string type = shownType(label, more);
    /* The label as the plain list shows it. */
    std::string shown = o.rawHeaders ? label.text : shownText(label, more);
    shown.erase(shown.find_last_not_of(' ') + 1);
    /* A name the header block does not give is none, whatever the label
     * found further on. */
    bool named = !name.empty() || (label.hasName && !more.blockRead);
    appendJsonField(line, "name", named ? &name : nullptr);
    appendJsonField(line, "type", parts.hasType ? &type : nullptr);
    appendJsonField(line, "encoding", parts.hasEncoding ? &parts.encoding : nullptr);
    appendJsonField(line, "label", &shown);
    appendJsonField(line, "file", &files[i]);
    text += line + "}\n";
  }
  return text;
}

} // namespace mv
