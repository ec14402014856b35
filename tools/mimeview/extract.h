/*
 * extract.h -- saving attachments: --extract=N and --extract=all.
 */
#ifndef MIMEVIEW_EXTRACT_H
#define MIMEVIEW_EXTRACT_H

#include <string>
#include <vector>

#include "host.h"
#include "names.h"
#include "tokens.h"

namespace mv {

/* What the command line asks to save, and where. */
struct ExtractRequest {
  bool all = false;
  long number = 0; /* without all: the attachment, from 1 */
  std::string output;
  bool outputGiven = false;
  std::string directory;
  bool directoryGiven = false;
  bool force = false;
  bool quiet = false;
  bool asDelivered = false; /* the reader's bytes exactly, not decoded */
  std::string reserved;     /* a name --extract=all gives no attachment */
};

/* The names the message gives attachments beyond their labels (a
 * uuencoded block's "begin" line, a part's header block where the label's
 * name is wanting), for the names --extract=all saves them under
 * (planSaves); each is found by a click that reads only the start of the
 * attachment, and only for the labels mayFindNames picks. */
FoundNames findNames(Session &session, const std::vector<Label> &labels);

/* The request's directory, made with its parents when missing; kExitOk, or
 * kExitSave after saying why not. */
int prepareDirectory(const ExtractRequest &request);

/* Clicks the labels asked for in the converted session and saves what the
 * reader delivers; reports each saved file and every failure.  Returns an
 * exit code; inputName names the message in reports. */
int extract(Session &session, const std::vector<Label> &labels,
            const ExtractRequest &request, const std::string &inputName);

} // namespace mv

#endif /* MIMEVIEW_EXTRACT_H */
