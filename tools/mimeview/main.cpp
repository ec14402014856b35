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
#include "extract.h"
#include "host.h"
#include "mailbox.h"
#include "names.h"
#include "notmail.h"
#include "open.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "present.h"
#include "progress.h"
#include "render.h"
#include "report.h"
#include "spool.h"
#include "terminal.h"
#include "tokens.h"

namespace mv {

namespace {

/* Beside the executable (a build tree; the Windows layout), then the lib
 * directory of the tree it is installed in, wherever that was moved, then
 * the one it was configured for. */
std::vector<std::string> libraryDirs(const Options &o, const char *argv0) {
  if (o.libDirGiven) return {o.libDir};
  const char *env = getenv("MIMEVIEW_LIB_DIR");
  if (env != nullptr && *env != '\0') return {env};
  std::vector<std::string> dirs;
  std::string here = executableDirectory(argv0);
  if (!here.empty()) {
    dirs.push_back(here);
    std::string lib = joinPath(directoryOf(here), "lib");
#ifdef MIMEVIEW_LIB_TRIPLET
    if (*MIMEVIEW_LIB_TRIPLET != '\0') dirs.push_back(joinPath(lib, MIMEVIEW_LIB_TRIPLET));
#endif
    dirs.push_back(lib);
  }
#ifdef MIMEVIEW_INSTALL_LIBDIR
  bool listed = false;
  for (const std::string &dir : dirs) listed = listed || dir == MIMEVIEW_INSTALL_LIBDIR;
  if (!listed) dirs.push_back(MIMEVIEW_INSTALL_LIBDIR);
#endif
  return dirs;
}

/* What the options ask extract() to save: --extract's choice, or with
 * --html-dir every attachment beside the page. */
ExtractRequest requestOf(const Options &o) {
  ExtractRequest request;
  request.all = o.extractAll || o.htmlDirGiven;
  request.number = o.extractNumber;
  request.output = o.output;
  request.outputGiven = o.outputGiven;
  request.directory = o.htmlDirGiven ? o.htmlDir : o.directory;
  request.directoryGiven = o.directoryGiven || o.htmlDirGiven;
  request.force = o.force;
  request.quiet = o.quiet;
  request.asDelivered = o.asDelivered;
  request.reserved = reservedName(o);
  return request;
}

int run(int argc, char **argv) {
  Options o;
  int status = parseOptions(argc, argv, &o, getenv("MIMEVIEW_OPTIONS"));
  if (status != kExitOk) return status;
  if (o.help) {
    fputs(usageText().c_str(), stdout);
    return kExitOk;
  }
  if (!o.completion.empty()) {
    fputs(completionScript(o.completion).c_str(), stdout);
    return kExitOk;
  }
  const char *kLibraryHint = "; point at the directory holding " MIMEVIEW_READER_FILE
                             " and " MIMEVIEW_DECODER_FILE " with --lib-dir DIR or"
                             " MIMEVIEW_LIB_DIR";
  if (o.version) {
    printf("mimeview %s\n", MIMEVIEW_VERSION);
    ReaderLibrary reader;
    std::string reason;
    if (!loadReader(libraryDirs(o, argv[0]), &reader, &reason)) {
      error(reason + kLibraryHint);
      return kExitLibrary;
    }
    printf("reader library: %s\ndecoder library: %s\n", printable(reader.path).c_str(),
           printable(decoderPath(reader)).c_str());
    unloadReader(&reader);
    return kExitOk;
  }

  std::string reason;
  std::string shownInput = o.input == "-" ? "standard input" : printable(o.input);
  /* Standard input is read from a private copy, which the reader can seek. */
  std::string inputPath = o.input;
  if (o.input == "-") {
    inputPath = spoolStandardInput(o.mbox, &reason);
    if (inputPath.empty()) {
      error(reason);
      return kExitInput;
    }
  }

  /* A mailbox (an mbox file, a Maildir, a directory of messages) is read
   * a message at a time. */
  MailboxKind kind = mailboxKind(inputPath, o.mbox);
  /* A single message is a mailbox of one for the mailbox options. */
  if (kind != MailboxKind::Single || o.listMessages || o.messagesGiven) {
    ReaderLibrary reader;
    if (!loadReader(libraryDirs(o, argv[0]), &reader, &reason)) {
      error(reason + kLibraryHint);
      return kExitLibrary;
    }
    int result = runMailbox(o, reader, kind, inputPath, shownInput);
    unloadReader(&reader);
    return result;
  }

  InputSource source;
  OpenInputResult opened = openInput(inputPath, &source, &reason);
  if (opened != OpenInputResult::Ok) {
    error("cannot read " + shownInput + ": " + reason);
    return kExitInput;
  }

  /* A program or an image would be shown as a body of garbage; the token
   * formats still show what the reader makes of it. */
  if (o.format != Format::Tokens && o.format != Format::Raw &&
      notMail(inputHead(&source, kFirstBlock))) {
    error(shownInput + ": not a mail message");
    closeInput(&source);
    return kExitInput;
  }

  ReaderLibrary reader;
  if (!loadReader(libraryDirs(o, argv[0]), &reader, &reason)) {
    error(reason + kLibraryHint);
    closeInput(&source);
    return kExitLibrary;
  }
  int result = showMessage(o, reader, source, shownInput);
  unloadReader(&reader);
  closeInput(&source);
  return result;
}

} // namespace

int showMessage(const Options &options, const ReaderLibrary &reader, InputSource &source,
                const std::string &shownInput) {
  Options o = options;
  std::string reason;
  const char *kLibraryHint = "; point at the directory holding " MIMEVIEW_READER_FILE
                             " and " MIMEVIEW_DECODER_FILE " with --lib-dir DIR or"
                             " MIMEVIEW_LIB_DIR";
  /* The page's head and the listing's first line need the whole stream:
   * for them the message is converted once for those facts, then again
   * while writing. */
  bool rendering = o.formatGiven || o.htmlDirGiven || (!o.list && !o.extract && o.openNumber == 0);
  /* Text on a terminal wraps at its width unless a width is given. */
  if (!o.widthGiven && rendering && (o.format == Format::Text || o.format == Format::Ansi) &&
      !o.pager)
    o.width = terminalWidth(stdout);
  /* --prefer-html needs to know beforehand whether there is an html part. */
  bool twice = rendering && (o.format == Format::Html || o.format == Format::Tokens ||
                             (o.preferHtml && o.format != Format::Raw));
  Progress progress;
  /* Output streaming to the terminal shows the progress itself. */
  progress.enabled = !o.quiet && isTerminal(stderr) &&
                     !(rendering && !o.htmlDirGiven && isTerminal(stdout));
  progress.start = std::chrono::steady_clock::now();

  /* The text shown in UTF-8 (on a UTF-8 terminal, and the page) comes from
   * the reader in UTF-8: part charsets converted, header words and names
   * decoded; the page --html-dir writes is the html format's.  The token
   * formats and --raw-headers take the document's bytes as they stand, and
   * so do the first pass, --list, --json and the saving options, whose file
   * names (and the page's links to them) mimeview makes from the header
   * blocks itself. */
  const bool utf8Text = rendering && !o.rawHeaders &&
                        (o.format == Format::Html ||
                         ((o.format == Format::Text || o.format == Format::Ansi) && utf8Wanted(o)));
  /* With UTF-8 text the reader is asked for its reading options: short
   * header blocks and forwarded blocks as header lines, unless every line
   * is asked for; html parts as text in the terminal's formats (the page
   * shows them in their own frame). */
  uint32_t readingOptions = 0;
  if (o.headers == HeaderChoice::Short) readingOptions |= MIME_OPTION_SHORT_HEADERS;
  /* With none, every header line comes grey, for mimeview to leave out. */
  if (o.headers != HeaderChoice::All) readingOptions |= MIME_OPTION_FORWARDED_HEADERS;
  if (o.format == Format::Text || o.format == Format::Ansi) readingOptions |= MIME_OPTION_HTML_TEXT;
  auto start = [&](Session &session, bool shown) -> int {
    session.askForText(shown && utf8Text ? TextCharset::Utf8 : TextCharset::AsIs,
                       readingOptions);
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
  std::string pagePath = o.htmlDirGiven ? joinPath(o.htmlDir, kPageName) : "";
  if (o.htmlDirGiven) {
    result = prepareDirectory(requestOf(o));
    if (result == kExitOk && !o.force && pathKind(pagePath) != PathKind::Missing) {
      error(printable(pagePath) + " exists; use --force to overwrite (nothing was saved)");
      result = kExitExists;
    }
  }
  if (twice && result == kExitOk) {
    Session session(reader);
    result = start(session, false);
    if (result == kExitOk) {
      Pass pass(nullptr, nullptr, &first.facts);
      progress.span = 50;
      first.summary = session.fill(pass, drawProgress, &progress);
      pass.finish();
      first.labels = pass.labels();
      /* The page links the names --extract=all saves under; with
       * --html-dir they are saved now, and the page written last, so that
       * it appears only with every file it links. */
      if (o.format == Format::Html) first.found = findNames(session, first.labels);
      if (o.htmlDirGiven) {
        clearProgress(&progress);
        result = extract(session, first.labels, requestOf(o), o.input);
      }
      progress.from = 50;
      if (result == kExitOk && !rewindInput(&source)) {
        error("cannot read " + shownInput + " again: " + strerror(errno));
        result = kExitInput;
      }
    }
  }
  FileOutput page;
  if (result == kExitOk && o.htmlDirGiven) result = page.open(pagePath, o.force);
  if (result == kExitOk) {
    Session session(reader);
    result = start(session, true);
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
      if (out != nullptr)
        renderer = makeRenderer(o, *out, first, "mimeview " MIMEVIEW_VERSION, &session);
      Pass pass(renderer.get(), o.format == Format::Raw ? out : nullptr);
      FillSummary conversion = session.fill(pass, drawProgress, &progress);
      clearProgress(&progress);
      pass.finish();
      if (screen) result = screen->close();
      const std::vector<Label> &labels = pass.labels();
      const StreamEnd &stream = pass.end();

      if (result == kExitOk && o.list) {
        FoundNames found = findNames(session, labels);
        result = writeOutput(o, listing(o, labels, found), false);
      } else if (result == kExitOk && o.openNumber > 0) {
        result = openAttachment(session, labels, o);
      } else if (result == kExitOk && o.extract) {
        result = extract(session, labels, requestOf(o), o.input);
      } else if (result == kExitOk && o.htmlDirGiven) {
        result = page.close();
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
  return result;
}

} // namespace mv

int main(int argc, char **argv) { return mv::run(argc, argv); }
