/*
 * htmlpage.cpp -- sandboxed frames for html parts.
 */
#include "htmlpage.h"

#include "charset.h"
#include "deliver.h"
#include "htmlpart.h"
#include "htmlsafe.h"
#include "labelview.h"
#include "neveropen.h"
#include "partname.h"

namespace mv {

namespace {

/* The most of one image, and of all of them, put in the page. */
constexpr size_t kImageMax = 8 * 1024 * 1024;
// Counted in decoded bytes, as cidImage adds them up; base64 makes them a third larger in the
// page, about 43 MB for 32.
constexpr size_t kImagesMax = 32 * 1024 * 1024;

std::string lowered(std::string s) {
  for (char &c : s) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return s;
}

/* A file a browser opened from the page would render as a document of
 * its own, running what it holds: a page or an active document by the
 * never-open table's name, or any html or xml type. */
bool browserRuns(const Label &label, const std::string &file) {
  // Either the name or the declared type is enough: a part of type image/svg+xml counts whatever
  // its file is called.
  Hazard hazard = refusalFor(file, "", "").hazard;
  if (hazard == Hazard::WebPage || hazard == Hazard::ActiveDocument) return true;
  std::string type = lowered(labelParts(label).type);
  return type.compare(0, 9, "text/html") == 0 || type.find("svg") != std::string::npos ||
         type.find("xml") != std::string::npos;
}

void escapeAttribute(std::string &out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
  }
}

/* A Content-ID as an html part names it: without the angle brackets. */
std::string bareId(std::string id) {
  // For "<logo@x>" b is 1 and e is 6, which leaves the six characters logo@x. For "<>" e is b - 1,
  // so the length comes to 0 and the id is empty.
  size_t b = id.find_first_not_of(" \t<"), e = id.find_last_not_of(" \t>");
  return b == std::string::npos ? "" : id.substr(b, e - b + 1);
}

} // namespace

// labels_ is a reference: the caller's vector must outlive this object and keep its order, since
// framed_, risky_ and cids_ go by index into it.
PageFrames::PageFrames(Session &session, const std::vector<Label> &labels,
                       const std::vector<std::string> &files, bool remoteImages)
    : session_(session), labels_(labels), remoteImages_(remoteImages) {
  size_t frames = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    // From the 21st html label on, framed() is false.
    bool html = isHtmlLabel(labels[i]) && frames < kMaxFrames;
    frames += html;
    framed_.push_back(html);
    risky_.push_back(browserRuns(labels[i], i < files.size() ? files[i] : ""));
  }
}

// Gives the image as a data: URI, or "" when there is none to show; safeHtml then leaves the src
// out.
std::string PageFrames::cidImage(const std::string &contentId) {
  std::string id = percentDecoded(contentId);
  // The header blocks are read at the first cid: image, so html without one does not pay for them.
  // When two labels share a Content-ID, emplace keeps the first.
  if (!cidsRead_) {
    cidsRead_ = true;
    for (size_t i = 0; i < labels_.size(); ++i) {
      std::string found = bareId(headerBlockField(headerBlockOf(session_, labels_[i]), "content-id"));
      if (!found.empty()) cids_.emplace(found, i);
    }
  }
  auto cached = images_.find(id);
  if (cached != images_.end()) return cached->second;
  std::string uri;
  auto at = cids_.find(id);
  if (at != cids_.end() && imageBytes_ < kImagesMax) {
    PartBytes part = partBytes(session_, labels_[at->second], kImageMax);
    std::string type = lowered(headerBlockType(part.block));
    // safeHtml does not test the address that replaces a cid: one, so this list alone decides
    // which types get in that way.
    static const char *const kImages[] = {"image/png", "image/gif", "image/jpeg", "image/jpg",
                                          "image/webp", "image/bmp"};
    bool image = false;
    for (const char *known : kImages) image = image || type == known;
    // An image longer than kImageMax comes back cut and is left out whole.
    if (part.ok && !part.cut && image) {
      uri = "data:" + (type == "image/jpg" ? std::string("image/jpeg") : type) + ";base64," +
            base64Of(part.bytes);
      imageBytes_ += part.bytes.size();
    }
  }
  // A failure is stored too, as "", so an id used many times is fetched no more than once.
  images_[id] = uri;
  return uri;
}

std::string PageFrames::markup(size_t i) {
  const Label &label = labels_[i];
  std::string which = "attachment " + std::to_string(label.number);
  std::string out = "<div class=\"htmlpart\" id=\"" + frameAnchor(i) + "\">";
  if (!htmlParserAvailable()) {
    out += "<p class=\"notice\">This build of mimeview has no HTML parser: " + which +
           ", the message in html, is not shown here; save it with mimeview --extract=" +
           std::to_string(label.number) + ".</p></div>";
    return out;
  }
  PartBytes part = partBytes(session_, label, kHtmlPageMax);
  if (!part.ok) {
    std::string why;
    escapeAttribute(why, part.error);
    return out + "<p class=\"notice\">" + which + " cannot be read: " + why + "</p></div>";
  }
  // safeHtml calls cidImage while it writes, which saves further parts from the session; the html
  // part is in memory by then and its temporary directory is gone.
  CidImage cid = [this](const std::string &id) { return cidImage(id); };
  SafeHtml safe = safeHtml(htmlInUtf8(part), cid, remoteImages_);
  std::string document =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + framePolicy(remoteImages_) +
      "\"><meta name=\"referrer\" content=\"no-referrer\">"
      "<style>body { margin: 8px; font-family: sans-serif; overflow-wrap: anywhere; }"
      " img { max-width: 100%; height: auto; } table { max-width: 100%; }</style>"
      "</head><body>" + safe.html + "</body></html>";
  if (safe.blockedImages > 0)
    out += "<p class=\"notice\">" + std::to_string(safe.blockedImages) +
           (safe.blockedImages == 1 ? " remote image was" : " remote images were") +
           " blocked (they are often tracking pixels); mimeview --remote-images shows them.</p>";
  if (part.cut)
    out += "<p class=\"notice\">The html part is longer than " +
           std::to_string(kHtmlPageMax >> 20) + " MB; the rest is not shown.</p>";
  // allow-same-origin lets the page's kFrameFitScript read the frame's document to set its height;
  // without allow-scripts the message's own scripts do not run. That script finds the frame by the
  // class htmlpart of the div around it.
  out += "<iframe sandbox=\"allow-same-origin\" referrerpolicy=\"no-referrer\" title=\"" + which +
         ", the message in html\" srcdoc=\"";
  // The browser undoes one level of escaping: a "<" that safeHtml wrote as &lt; goes out as
  // &amp;lt; and is &lt; again inside the frame. A bare quote would end srcdoc and put the rest of
  // the message in the page itself.
  escapeAttribute(out, document);
  out += "\"></iframe></div>";
  return out;
}

} // namespace mv
