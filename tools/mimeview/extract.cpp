/*
 * extract.cpp -- --extract=N and --extract=all: the target directory, the
 * names, the check for files in the way, one save per attachment and the
 * report of each.
 */
#include "extract.h"

#include <stdio.h>

#include "deliver.h"
#include "names.h"
#include "platform.h"
#include "report.h"
#include "stop.h"

namespace mv {

namespace {

int saveOne(Workspace &workspace, Session &session, const Label &label,
            const std::string &path, const ExtractRequest &o) {
  SaveOutcome outcome = workspace.save(session, label, path, o.force, o.asDelivered);
  /* A stop is no failure to report: the work in hand is dropped. */
  if (stopRequested()) workspace.endByStop();
  std::string shown = printable(path);
  std::string number = std::to_string(label.number);
  /* Damaged quoted-printable is common and harmless to keep (a lone "="
   * of a hand-edited part): -q leaves it unsaid.  Damage to the other
   * encodings loses data, and is always said. */
  bool quietDamage = o.quiet && labelTransfer(label) == Transfer::QuotedPrintable;
  if (outcome.problems > 0 && !quietDamage)
    error("attachment " + number + ": " + printable(outcome.problem) +
          (outcome.problems > 1 ? ", " + std::to_string(outcome.problems) + " such places in all"
                                : std::string()) +
          "; saved as they stand");
  switch (outcome.result) {
  case SaveResult::Saved:
    if (!o.quiet)
      fprintf(path == "-" ? stderr : stdout, "saved attachment %d as %s (%s)\n",
              label.number, path == "-" ? "standard output" : shown.c_str(),
              plural(outcome.bytes, "byte").c_str());
    return kExitOk;
  case SaveResult::Exists:
    error(shown + " exists; use --force to overwrite it");
    return kExitExists;
  case SaveResult::Failed:
    error("cannot save attachment " + number + " as " + shown + ": " + outcome.error);
    return kExitSave;
  case SaveResult::NoFile:
    break;
  }
  error("the reader did not deliver attachment " + number + ": " + workspace.whyNoFile());
  return kExitSave;
}

} // namespace

int prepareDirectory(const ExtractRequest &o) {
  if (!o.directoryGiven) return kExitOk;
  const std::string &dir = o.directory;
  PathKind kind = pathKind(dir);
  // Adding "." makes the lookup go through the link to what it points at. Where that is no
  // directory, kind stays Link and the "not a directory" test below refuses it.
  if (kind == PathKind::Link) {
    /* A link to a directory is fine: the user named it. */
    kind = pathKind(joinPath(dir, ".")) == PathKind::Directory ? PathKind::Directory : kind;
  }
  std::string reason;
  if (kind == PathKind::Missing && !makeDirectories(dir, &reason)) {
    error("cannot create the directory " + printable(dir) + ": " + reason);
    return kExitSave;
  }
  // Missing is let through here because kind still holds the value from before makeDirectories
  // succeeded.
  if (kind != PathKind::Missing && kind != PathKind::Directory) {
    error("cannot save into " + printable(dir) + ": not a directory");
    return kExitSave;
  }
  return kExitOk;
}

namespace {

FoundNames namesInAttachments(Workspace &workspace, Session &session,
                              const std::vector<Label> &labels) {
  FoundNames found;
  for (const Label &label : labels) {
    if (!mayFindNames(label)) continue;
    FoundName names = workspace.findNames(session, label);
    if (names.blockRead || !names.begin.empty())
      found[label.id] = names;
  }
  return found;
}

} // namespace

FoundNames findNames(Session &session, const std::vector<Label> &labels) {
  Workspace workspace;
  return namesInAttachments(workspace, session, labels);
}

int extract(Session &session, const std::vector<Label> &labels, const ExtractRequest &o,
            const std::string &inputName) {
  if (o.all && labels.empty()) {
    error(printable(inputName) + " has no attachments");
    return kExitOk;
  }
  // Attachment numbers start at 1: with three labels, 3 passes and becomes index 2 below, while 4
  // is refused. This comes before prepareDirectory, so a wrong number creates no directory.
  if (!o.all && static_cast<size_t>(o.number) > labels.size()) {
    error("no attachment " + std::to_string(o.number) + ": " + printable(inputName) + " has " +
          plural(labels.size(), "attachment") + " (see --list)");
    return kExitNoAttachment;
  }
  int status = prepareDirectory(o);
  if (status != kExitOk) return status;
  std::string dir = o.directoryGiven ? o.directory : "";
  // Stops are caught before the first private directory exists, so that one arriving later can
  // still be answered by saveOne through endByStop.
  catchStops();

  Workspace workspace;
  /* The private directory first, so that the looks at uuencoded blocks
   * happen there too; a failure shows when saving. */
  bool intoExisting = o.outputGiven && (o.output == "-" || pathKind(o.output) == PathKind::Special);
  std::string unused;
  // directoryOf expects the path of a file, so "x" merely stands in for a name when the directory
  // is what is known; no file x is written.
  if (!intoExisting)
    workspace.enter(directoryOf(o.outputGiven ? o.output : joinPath(dir, "x")), &unused);
  if (!o.all) {
    const Label &label = labels[static_cast<size_t>(o.number - 1)];
    std::string path = o.output;
    if (!o.outputGiven) {
      // The extra click is spent only when the name has to be worked out; a given --output is used
      // as it is.
      FoundName found = mayFindNames(label) ? workspace.findNames(session, label) : FoundName{};
      path = joinPath(dir, safeName(label, found));
    }
    status = saveOne(workspace, session, label, path, o);
    workspace.close();
    return status;
  }

  std::vector<PlannedSave> plan =
      planSaves(labels, namesInAttachments(workspace, session, labels), o.reserved);
  /* Nothing is written when any file is in the way. */
  if (!o.force) {
    for (const PlannedSave &save : plan) {
      std::string path = joinPath(dir, save.name);
      PathKind kind = pathKind(path);
      // A link counts as in the way, whatever it points at, while a device or the like does not.
      if (kind != PathKind::Missing && kind != PathKind::Special) {
        error(printable(path) + " exists; use --force to overwrite (nothing was saved)");
        return kExitExists;
      }
    }
  }
  for (const PlannedSave &save : plan) {
    int result = saveOne(workspace, session, *save.label, joinPath(dir, save.name), o);
    // The first failure decides the exit code, and the remaining attachments are still tried:
    // results of Ok, Exists, Failed end as kExitExists.
    if (status == kExitOk) status = result;
  }
  workspace.close();
  return status;
}

} // namespace mv
