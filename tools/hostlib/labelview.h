/*
 * labelview.h -- an attachment label as a reader of mail wants to see it:
 * the file name decoded (RFC 2047 words, RFC 2231 values) and the whole
 * type from the part's header block where the reader's copy is cut.  The
 * label's runs keep their order and separators; only the name and the
 * type runs change.
 */
#ifndef MIMEVIEW_LABELVIEW_H
#define MIMEVIEW_LABELVIEW_H

#include <string>
#include <vector>

#include "names.h"
#include "tokens.h"

namespace mv {

/* The type and encoding runs of a label: "ATTACHMENT ", "N ", then
 * [" : ", name,] [" ( ",] type, "; encoding in ", encoding, " ) " (the
 * nameless form with or without " ( "), or "-- encoding is UUENCODED". */
struct LabelParts {
  std::string type, encoding;
  bool hasType = false, hasEncoding = false;
  size_t typeRun = static_cast<size_t>(-1); /* index in runs; -1: none */
};
LabelParts labelParts(const Label &label);

/* The content type a label names, as other tools write it: the reader's
 * fixed texts for the types it knows ("plain/text", "mime/tiff") as
 * their types, any other as the label gives it; "" when it gives none. */
std::string labelType(const Label &label);

/* Whether label is the html alternative of the message, as found tells:
 * a text/html part whose header block gives it no file name and does not
 * call it an attachment. */
bool isHtmlVersion(const Label &label, const FoundName &found);

/* The reader cuts a longer type to this many bytes. */
constexpr size_t kLabelTypeMax = 63;

/* Whether the label's type may have been cut by the reader. */
bool typeWanting(const Label &label);

/* The type to show: the header block's when the label's is cut and the
 * block's begins with it, else the label's. */
std::string shownType(const Label &label, const FoundName &found);

/* The label's runs with the type as other tools write it (labelType) and
 * whole, and with decodeName the name decoded (partName); the html
 * alternative (isHtmlVersion) as the one run "html version of this
 * message". */
std::vector<std::string> shownRuns(const Label &label, const FoundName &found,
                                   bool decodeName = true);
std::string shownText(const Label &label, const FoundName &found, bool decodeName = true);

} // namespace mv

#endif /* MIMEVIEW_LABELVIEW_H */
