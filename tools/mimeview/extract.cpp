/*
 * extract.cpp -- --extract=N and --extract=all: the target directory, the
 * names, the check for files in the way, one click per attachment.
 */
#include "extract.h"

#include <stdio.h>

#include "names.h"
#include "platform.h"
#include "report.h"

namespace mv {

static int saveOne(Session &session, const Label &label, const Destination &dest,
                   const ExtractRequest &o) {
  ClickOutcome outcome = session.click(label.id, dest);
  std::string shown = printable(dest.path);
  switch (outcome.result) {
  case ClickResult::Saved:
    if (!o.quiet)
      fprintf(dest.path == "-" ? stderr : stdout, "saved attachment %d as %s (%s)\n",
              label.number, dest.path == "-" ? "standard output" : shown.c_str(),
              plural(outcome.bytes, "byte").c_str());
    return kExitOk;
  case ClickResult::Exists:
    error(shown + " exists; use --force to overwrite it");
    return kExitExists;
  case ClickResult::SaveFailed:
    error("cannot save attachment " + std::to_string(label.number) + " as " + shown + ": " +
          outcome.error);
    return kExitSave;
  case ClickResult::NoFile:
    break;
  }
  error("the reader did not deliver attachment " + std::to_string(label.number) +
        " (it could not write or decode it)");
  return kExitSave;
}

int extract(Session &session, const std::vector<Label> &labels, const ExtractRequest &o,
            const std::string &inputName) {
  std::string dir = o.directoryGiven ? o.directory : ".";
  if (o.directoryGiven) {
    PathKind kind = pathKind(dir);
    if (kind == PathKind::Other) {
      /* A link to a directory is fine: the user named it. */
      kind = pathKind(joinPath(dir, ".")) == PathKind::Directory ? PathKind::Directory : kind;
    }
    std::string reason;
    if (kind == PathKind::Missing && !makeDirectory(dir, &reason)) {
      error("cannot create the directory " + printable(dir) + ": " + reason);
      return kExitSave;
    }
    if (kind != PathKind::Missing && kind != PathKind::Directory) {
      error("cannot save into " + printable(dir) + ": not a directory");
      return kExitSave;
    }
  }
  if (!o.all) {
    if (static_cast<size_t>(o.number) > labels.size()) {
      error("no attachment " + std::to_string(o.number) + ": " +
            printable(inputName) + " has " + plural(labels.size(), "attachment") +
            " (see --list)");
      return kExitNoAttachment;
    }
    const Label &label = labels[static_cast<size_t>(o.number - 1)];
    Destination dest;
    dest.path = o.outputGiven        ? o.output
                : o.directoryGiven ? joinPath(dir, safeName(label))
                                   : safeName(label);
    dest.replace = o.force;
    return saveOne(session, label, dest, o);
  }

  std::vector<PlannedSave> plan = planSaves(labels);
  if (plan.empty()) {
    if (!o.quiet) error(printable(inputName) + " has no attachments");
    return kExitOk;
  }
  /* Nothing is written when any file is in the way. */
  if (!o.force) {
    for (const PlannedSave &save : plan) {
      std::string path = joinPath(dir, save.name);
      if (pathKind(path) != PathKind::Missing) {
        error(printable(path) + " exists; use --force to overwrite (nothing was saved)");
        return kExitExists;
      }
    }
  }
  int status = kExitOk;
  for (const PlannedSave &save : plan) {
    Destination dest;
    dest.path = o.directoryGiven ? joinPath(dir, save.name) : save.name;
    dest.replace = o.force;
    int result = saveOne(session, *save.label, dest, o);
    if (status == kExitOk) status = result;
  }
  return status;
}

} // namespace mv
