/*
 * main.cpp -- mimeview: shows an Internet mail message in the terminal or
 * as an HTML page, lists and saves its attachments, and dumps the display
 * token stream, by loading the reader library the way a viewer does.
 *
 * The options are read in options.cpp, the conversion runs through
 * convert.cpp, and present.cpp chooses what the user is shown.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <errno.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "convert.h"
#include "host.h"
#include "names.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "present.h"
#include "progress.h"
#include "render.h"
#include "report.h"
#include "tokens.h"

#ifndef MIMEVIEW_VERSION
#define MIMEVIEW_VERSION "0.0.0"
#endif

#ifdef _WIN32
#define READER_FILE "mimereader.dll"
#define DECODER_FILE "zqbase64.dll"
#else
#define READER_FILE "libmimereader.so"
#define DECODER_FILE "libzqbase64.so"
#endif

using namespace mv;

namespace {

/* ---- Extraction ------------------------------------------------------------ */

int saveOne(Session &session, const Label &label, const Destination &dest,
            const Options &o) {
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

int extract(Session &session, const std::vector<Label> &labels, const Options &o,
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
  if (!o.extractAll) {
    if (static_cast<size_t>(o.extractNumber) > labels.size()) {
      error("no attachment " + std::to_string(o.extractNumber) + ": " +
            printable(inputName) + " has " + plural(labels.size(), "attachment") +
            " (see --list)");
      return kExitNoAttachment;
    }
    const Label &label = labels[static_cast<size_t>(o.extractNumber - 1)];
    Destination dest;
    dest.path = o.outputGiven        ? o.output
                : o.directoryGiven ? joinPath(dir, safeName(label))
                                   : safeName(label);
    dest.replace = o.force;
    return saveOne(session, label, dest, o);
  }

  std::vector<PlannedSave> plan = planSaves(labels, reservedName(o));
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

std::vector<std::string> libraryDirs(const Options &o, const char *argv0) {
  if (o.libDirGiven) return {o.libDir};
  const char *env = getenv("MIMEVIEW_LIB_DIR");
  if (env != nullptr && *env != '\0') return {env};
  std::vector<std::string> dirs;
  std::string here = executableDirectory(argv0);
  if (!here.empty()) dirs.push_back(here);
#ifdef MIMEVIEW_INSTALL_LIBDIR
  if (here != MIMEVIEW_INSTALL_LIBDIR) dirs.push_back(MIMEVIEW_INSTALL_LIBDIR);
#endif
  return dirs;
}

/* --html-dir: the page is written into DIR/index.html, which appears only
 * once every attachment is saved beside it. */
int openPage(const Options &o, FileOutput *page) {
  PathKind kind = pathKind(o.htmlDir);
  if (kind == PathKind::Other && pathKind(joinPath(o.htmlDir, ".")) == PathKind::Directory)
    kind = PathKind::Directory; /* a link to a directory */
  std::string reason;
  if (kind == PathKind::Missing && !makeDirectory(o.htmlDir, &reason)) {
    error("cannot create the directory " + printable(o.htmlDir) + ": " + reason);
    return kExitSave;
  }
  if (kind != PathKind::Missing && kind != PathKind::Directory) {
    error("cannot write into " + printable(o.htmlDir) + ": not a directory");
    return kExitSave;
  }
  return page->open(joinPath(o.htmlDir, kPageName), o.force);
}

/* The options --extract=all takes to save every attachment beside the
 * page. */
Options besidePage(const Options &o) {
  Options saving = o;
  saving.extract = saving.extractAll = true;
  saving.directory = o.htmlDir;
  saving.directoryGiven = true;
  return saving;
}

int run(int argc, char **argv) {
  Options o;
  int status = parseOptions(argc, argv, &o);
  if (status != kExitOk) return status;
  if (o.help) {
    fputs(usageText().c_str(), stdout);
    return kExitOk;
  }
  if (o.version) {
    printf("mimeview %s\n", MIMEVIEW_VERSION);
    return kExitOk;
  }

  InputSource source;
  std::string reason;
  OpenInputResult opened = openInput(o.input, &source, &reason);
  std::string shownInput = o.input == "-" ? "standard input" : printable(o.input);
  if (opened != OpenInputResult::Ok) {
    error("cannot read " + shownInput + ": " + reason);
    return kExitInput;
  }

  const char *kLibraryHint = "; point at the directory holding " READER_FILE " and " DECODER_FILE
                             " with --lib-dir DIR or MIMEVIEW_LIB_DIR";
  ReaderLibrary reader;
  if (!loadReader(libraryDirs(o, argv[0]), &reader, &reason)) {
    error(reason + kLibraryHint);
    closeInput(&source);
    return kExitLibrary;
  }

  /* The page's head and the listing's first line need the whole stream:
   * for them the message is converted once for those facts, then again
   * while writing. */
  bool rendering = o.formatGiven || o.htmlDirGiven || (!o.list && !o.extract);
  bool twice = rendering && (o.format == Format::Html || o.format == Format::Tokens);
  Progress progress;
  /* Output streaming to the terminal shows the progress itself. */
  progress.enabled = !o.quiet && isTerminal(stderr) &&
                     !(rendering && !o.htmlDirGiven && isTerminal(stdout));
  progress.start = std::chrono::steady_clock::now();

  auto start = [&](Session &session) -> int {
    OpenResult started = session.open(&source, &reason);
    if (started == OpenResult::Ok) return kExitOk;
    if (started == OpenResult::LibraryError) {
      error(reason + kLibraryHint);
      return kExitLibrary;
    }
    error(reason);
    return kExitFailure;
  };

  int result = kExitOk;
  FirstPass first;
  if (twice) {
    Session session(reader);
    result = start(session);
    if (result == kExitOk) {
      Pass pass(nullptr, nullptr, &first.facts);
      progress.span = 50;
      first.summary = session.fill(pass, drawProgress, &progress);
      pass.finish();
      first.labels = pass.labels();
      progress.from = 50;
      if (!rewindInput(&source)) {
        error("cannot read " + shownInput + " again: " + strerror(errno));
        result = kExitInput;
      }
    }
  }
  FileOutput page;
  if (result == kExitOk && o.htmlDirGiven) result = openPage(o, &page);
  if (result == kExitOk) {
    Session session(reader);
    result = start(session);
    if (result == kExitOk) {
      /* The rendering: the default action, and printed before the list or
       * the saved files when a format is asked for with them. */
      std::unique_ptr<StdoutOutput> screen;
      Output *out = nullptr;
      if (o.htmlDirGiven) {
        out = &page;
      } else if (rendering) {
        screen.reset(new StdoutOutput(o, o.format == Format::Raw));
        out = screen.get();
      }
      std::unique_ptr<Renderer> renderer;
      if (out != nullptr) renderer = makeRenderer(o, *out, first, "mimeview " MIMEVIEW_VERSION);
      Pass pass(renderer.get(), o.format == Format::Raw ? out : nullptr);
      FillSummary conversion = session.fill(pass, drawProgress, &progress);
      clearProgress(&progress);
      pass.finish();
      if (screen) result = screen->close();
      const std::vector<Label> &labels = pass.labels();
      const StreamEnd &stream = pass.end();

      if (result == kExitOk && o.list) {
        result = writeOutput(o, listing(o, labels), false);
      } else if (result == kExitOk && o.extract) {
        result = extract(session, labels, o, o.input);
      } else if (result == kExitOk && o.htmlDirGiven) {
        result = extract(session, labels, besidePage(o), o.input);
        if (result == kExitOk) result = page.close();
      }

      /* What was read is shown above; now say that it is not all. */
      std::string why;
      if (conversion.overran)
        why = "the reader wrote more than " + std::to_string(MIME_FILL_BUFFER_BOUND) +
              " bytes in one call";
      else if (!stream.complete)
        why = "the reader's output is not a valid token stream at byte " +
              std::to_string(stream.errorOffset) + " (" + stream.error + ")";
      else if (source.stream.failed)
        why = "reading " + shownInput + " failed at byte " + std::to_string(source.stream.pos);
      else if (conversion.stoppedEarly && source.stream.size > 0)
        why = "the reader stopped at " + std::to_string(conversion.percent) + "% of " +
              shownInput + " (a multipart header without a quoted boundary, or a line too long"
              " for it); the rest is not shown";
      if (!why.empty()) {
        error(why);
        if (result == kExitOk) result = kExitStopped;
      }
    }
  }
  unloadReader(&reader);
  closeInput(&source);
  return result;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
