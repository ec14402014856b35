/*
 * deliver.h -- one attachment from the reader's click to its destination:
 * the private directory where files are written until complete, the
 * reader's TEMP pointed there, and the delivered file decoded into the
 * destination, or renamed into place when it needs no decoding.
 */
#ifndef MIMEVIEW_DELIVER_H
#define MIMEVIEW_DELIVER_H

#include <stdint.h>

#include <string>

#include "decode.h"
#include "host.h"
#include "names.h"
#include "tokens.h"

namespace mv {

/* Whether the message may give label's attachment a name its label does
 * not: a uuencoded block, or a raw part without a name, may have a
 * "begin" line; a part has its header block, whose name and type are the
 * part's. */
bool mayFindNames(const Label &label);

/* The header block of label's part, from a click that reads only the
 * start of the attachment; "" for a uuencoded block or when the reader
 * did not say where the part is. */
std::string headerBlockOf(Session &session, const Label &label);

enum class SaveResult { Saved, Exists, Failed, NoFile };

struct SaveOutcome {
  SaveResult result = SaveResult::Failed;
  uint64_t bytes = 0;   /* what the saved file holds */
  std::string error;    /* why it failed */
  std::string problem;  /* bad input met while decoding, kept as it stood */
  uint64_t problems = 0; /* how many places */
  std::string beginName; /* a uuencoded block's "begin" line's name, as written */
};

/* The private directories of one run, one per destination directory in
 * use at a time, removed when done or stopped. */
class Workspace {
public:
  Workspace() = default;
  ~Workspace();
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  /* Clicks label and saves the attachment at path ("-": standard output).
   * replace: a file or link at path is replaced.  asDelivered: the
   * reader's bytes as they stand. */
  SaveOutcome save(Session &session, const Label &label, const std::string &path,
                   bool replace, bool asDelivered);
  /* The names the message gives the attachment beyond its label (those
   * mayFindNames looks for), from a click that reads only the start of the
   * attachment: the one in the part's header block around where the
   * reader began reading, and a uuencoded block's "begin" line's. */
  FoundName findNames(Session &session, const Label &label);

  /* Makes the private directory inside dir the current one (and the
   * reader's TEMP).  False with a reason when it cannot be made. */
  bool enter(const std::string &dir, std::string *error);
  /* Removes what is left and puts TEMP back. */
  void close();
  /* After a stop: the same, then the process ends by the signal. */
  [[noreturn]] void endByStop();

  /* Why the reader sent nothing, for the report: the platform's reason
   * when the last click's write failed with one. */
  std::string whyNoFile() const;

private:
  /* A private directory anywhere: for standard output and devices. */
  void enterAnywhere();

  std::string parent_;  /* the directory the private one is in */
  std::string scratch_; /* the private directory, "" when none */
  bool pointed_ = false; /* the reader's TEMP is scratch_ */
  std::string writeFailure_; /* of the last click that brought no file */
};

} // namespace mv

#endif /* MIMEVIEW_DELIVER_H */
