/*
 * main.cpp -- mimeview: shows an Internet mail message in the terminal or
 * as an HTML page, lists and saves its attachments, and dumps the display
 * token stream, by loading the reader library the way a viewer does.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <errno.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract.h"
#include "host.h"
#include "names.h"
#include "platform.h"
#include "render.h"
#include "report.h"
#include "tokens.h"

#ifdef MIMEVIEW_INSTALL_LIBDIR
#define INSTALL_LIBDIR_TEXT MIMEVIEW_INSTALL_LIBDIR
#else
#define INSTALL_LIBDIR_TEXT "nothing else"
#endif

using namespace mv;

namespace {

const char kUsage[] =
    "Usage: mimeview [OPTION]... MESSAGE\n"
    "Show an Internet mail message (MESSAGE, or - for standard input) the way\n"
    "the mimereader viewer plug-in displays it, list its attachments or save them.\n"
    "\n"
    "Output:\n"
    "      --format=FORMAT   text (default), ansi, html, tokens or raw; with\n"
    "                          --list or --extract the message is printed first\n"
    "                          text    the message as the viewer shows it, TABs\n"
    "                                  expanded, labels marked [N]\n"
    "                          ansi    text with colours, whatever --color says\n"
    "                          html    a self-contained page\n"
    "                          tokens  every display token with offset and operands\n"
    "                          raw     the token bytes exactly as the reader wrote them\n"
    "      --color=WHEN      colour the text format: auto (default: when standard\n"
    "                          output is a terminal and NO_COLOR is not set),\n"
    "                          always or never\n"
    "      --pager           send text to $PAGER (default less) when standard\n"
    "                          output is a terminal\n"
    "\n"
    "Attachments:\n"
    "  -l, --list            print one line per attachment: number, label\n"
    "  -x, --extract=N       save attachment N (as numbered by --list), decoded;\n"
    "                          the name is the label's file name made safe,\n"
    "                          attachment-N.EXT when it has none\n"
    "      --extract=all     save every attachment, a name taken twice numbered\n"
    "  -o, --output=PATH     with --extract=N: save as PATH (- for standard output)\n"
    "  -d, --directory=DIR   save into DIR (created with its parents if missing)\n"
    "                          instead of the current directory\n"
    "      --force           replace existing files (and links; a device or\n"
    "                          FIFO is written into, never replaced)\n"
    "      --as-delivered    save the bytes the reader delivers, undecoded\n"
    "  -q, --quiet           no progress bar, no report of saved files\n"
    "\n"
    "Other:\n"
    "      --lib-dir=DIR     load the reader library (" MIMEVIEW_READER_FILE ") and\n"
    "                          the decoder (" MIMEVIEW_DECODER_FILE ") from DIR;\n"
    "                          also MIMEVIEW_LIB_DIR.  Default: the directory of\n"
    "                          mimeview, then ../lib beside it, then\n"
    "                          " INSTALL_LIBDIR_TEXT "\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and the libraries used, and exit\n"
    "\n"
    "Exit status:\n"
    "  0  success                          5  the reader stopped early (what was\n"
    "  1  the output could not be written     read is still shown)\n"
    "  2  wrong usage                      6  no attachment with that number\n"
    "  3  message missing or unreadable    7  an attachment could not be saved\n"
    "  4  reader or decoder library        8  a file exists (use --force)\n"
    "     missing or unusable\n";

enum class Format { Text, Ansi, Html, Tokens, Raw };
enum class Color { Auto, Always, Never };

struct Options {
  Format format = Format::Text;
  bool formatGiven = false;
  Color color = Color::Auto;
  bool pager = false;
  bool list = false;
  bool extract = false;
  bool extractAll = false;
  long extractNumber = 0;
  std::string output;
  bool outputGiven = false;
  std::string directory;
  bool directoryGiven = false;
  bool force = false;
  bool asDelivered = false;
  bool quiet = false;
  std::string libDir;
  bool libDirGiven = false;
  bool help = false;
  bool version = false;
  std::string input;
  bool inputGiven = false;
};

int usageError(const std::string &message) {
  error(message + " (see mimeview --help)");
  return kExitUsage;
}

/* Parses argv into options; returns kExitOk or kExitUsage after reporting. */
int parseOptions(int argc, char **argv, Options *o) {
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
      if (o->inputGiven) return usageError("only one MESSAGE can be given");
      o->input = arg;
      o->inputGiven = true;
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    /* Split "--name=value"; short options take "-oVALUE" or "-o VALUE". */
    std::string name = arg, value;
    bool hasValue = false;
    if (arg.compare(0, 2, "--") == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      hasValue = true;
    }
    auto takesValue = [&](const char *what) -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        usageError("option " + name + " needs " + what);
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto noValue = [&]() -> bool {
      if (!hasValue) return true;
      usageError("option " + name + " takes no value");
      return false;
    };
    if (name == "-h" || name == "--help") {
      if (!noValue()) return kExitUsage;
      o->help = true;
    } else if (name == "-V" || name == "--version") {
      if (!noValue()) return kExitUsage;
      o->version = true;
    } else if (name == "--format") {
      if (!takesValue("a format")) return kExitUsage;
      if (value == "text") o->format = Format::Text;
      else if (value == "ansi") o->format = Format::Ansi;
      else if (value == "html") o->format = Format::Html;
      else if (value == "tokens") o->format = Format::Tokens;
      else if (value == "raw") o->format = Format::Raw;
      else
        return usageError("unknown format '" + value +
                          "' (text, ansi, html, tokens or raw)");
      o->formatGiven = true;
    } else if (name == "--color" || name == "--colour") {
      if (!takesValue("auto, always or never")) return kExitUsage;
      if (value == "auto") o->color = Color::Auto;
      else if (value == "always") o->color = Color::Always;
      else if (value == "never") o->color = Color::Never;
      else return usageError("unknown --color value '" + value + "' (auto, always or never)");
    } else if (name == "--pager") {
      if (!noValue()) return kExitUsage;
      o->pager = true;
    } else if (name == "-l" || name == "--list") {
      if (!noValue()) return kExitUsage;
      o->list = true;
    } else if (name == "-x" || name == "--extract") {
      if (!takesValue("a number or all")) return kExitUsage;
      o->extract = true;
      if (value == "all") {
        o->extractAll = true;
      } else {
        char *end = nullptr;
        long n = strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || value[0] < '0' || value[0] > '9' || n < 1)
          return usageError("--extract takes an attachment number from 1 or all, not '" +
                            value + "'");
        o->extractAll = false;
        o->extractNumber = n;
      }
    } else if (name == "-o" || name == "--output") {
      if (!takesValue("a path")) return kExitUsage;
      if (value.empty()) return usageError("the path for " + name + " is empty");
      o->output = value;
      o->outputGiven = true;
    } else if (name == "-d" || name == "--directory") {
      if (!takesValue("a directory")) return kExitUsage;
      if (value.empty()) return usageError("the directory for " + name + " is empty");
      o->directory = value;
      o->directoryGiven = true;
    } else if (name == "--force") {
      if (!noValue()) return kExitUsage;
      o->force = true;
    } else if (name == "--as-delivered") {
      if (!noValue()) return kExitUsage;
      o->asDelivered = true;
    } else if (name == "-q" || name == "--quiet") {
      if (!noValue()) return kExitUsage;
      o->quiet = true;
    } else if (name == "--lib-dir") {
      if (!takesValue("a directory")) return kExitUsage;
      o->libDir = value;
      o->libDirGiven = true;
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  if (o->help || o->version) return kExitOk;
  if (!o->inputGiven) return usageError("no MESSAGE given");
  if (o->list && o->extract) return usageError("--list and --extract cannot be combined");
  if (o->outputGiven && (!o->extract || o->extractAll))
    return usageError("-o needs --extract=N (for --extract=all use -d DIR)");
  if (o->directoryGiven && !o->extract) return usageError("-d needs --extract");
  if (o->outputGiven && o->directoryGiven)
    return usageError("-o and -d cannot be combined");
  return kExitOk;
}

/* ---- Progress -------------------------------------------------------------- */

struct Progress {
  bool enabled = false;
  bool shown = false;
  int32_t drawn = -1;
  std::chrono::steady_clock::time_point start;
  /* The part of the bar this conversion fills, when the message is read
   * twice. */
  int32_t from = 0, span = 100;
};

/* Shown only once reading has taken a moment, so small messages never
 * flash a bar. */
void drawProgress(void *user, int32_t percent) {
  Progress *p = static_cast<Progress *>(user);
  if (!p->enabled) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  percent = p->from + percent * p->span / 100;
  if (percent == p->drawn) return;
  if (!p->shown &&
      std::chrono::steady_clock::now() - p->start < std::chrono::milliseconds(300))
    return;
  constexpr int kWidth = 40;
  int filled = percent * kWidth / 100;
  fprintf(stderr, "\rmimeview: reading [%.*s%.*s] %3d%%", filled,
          "########################################", kWidth - filled,
          "                                        ", percent);
  fflush(stderr);
  p->shown = true;
  p->drawn = percent;
}

void clearProgress(Progress *p) {
  if (!p->shown) return;
  fprintf(stderr, "\r%66s\r", "");
  fflush(stderr);
  p->shown = false;
}

/* ---- Output ---------------------------------------------------------------- */

bool colorWanted(const Options &o) {
  if (o.format == Format::Ansi) return true;
  if (o.format != Format::Text) return false;
  if (o.color == Color::Always) {
    enableAnsi(stdout); /* a Windows console has to be asked */
    return true;
  }
  if (o.color == Color::Never) return false;
  const char *noColor = getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return false;
  return enableAnsi(stdout);
}

/* Standard output, or the pager on a terminal when asked for, written as
 * the rendering goes. */
class StdoutOutput : public Output {
public:
  using Output::write;
  StdoutOutput(const Options &o, bool binary) {
    if (o.pager && !binary && isTerminal(stdout)) {
      const char *command = getenv("PAGER");
      pager_ = pagerOpen(command != nullptr && *command != '\0' ? command : defaultPager());
      if (pager_ != nullptr) out_ = pager_;
    }
    if (binary) setBinary(stdout);
  }
  ~StdoutOutput() override {
    if (pager_ != nullptr) pagerClose(pager_);
  }
  StdoutOutput(const StdoutOutput &) = delete;
  StdoutOutput &operator=(const StdoutOutput &) = delete;

  void write(const char *data, size_t size) override {
    buffer_.append(data, size);
    if (buffer_.size() >= kBlock) flush();
  }

  /* Everything written: kExitOk, or kExitFailure after saying so. */
  int close() {
    flush();
    if (pager_ != nullptr) {
      /* Quitting the pager early is not an error. */
      pagerClose(pager_);
      pager_ = nullptr;
      return kExitOk;
    }
    if (failed_ || fflush(stdout) != 0) {
      error("cannot write the output");
      return kExitFailure;
    }
    return kExitOk;
  }

private:
  static constexpr size_t kBlock = 65536;

  void flush() {
    /* After a failed write the rest is dropped; the failure is reported at
     * the end, once the whole message has been read. */
    if (!failed_ && !buffer_.empty() &&
        fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
      failed_ = true;
    buffer_.clear();
  }

  FILE *out_ = stdout;
  FILE *pager_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

int writeOutput(const Options &o, const std::string &data, bool binary) {
  StdoutOutput out(o, binary);
  out.write(data);
  return out.close();
}

/* One conversion: each fill call's bytes are parsed as they come, the
 * labels collected and, with a renderer, shown at once.  raw writes the
 * bytes themselves. */
class Pass : public FillHandler, private TokenHandler {
public:
  Pass(Renderer *renderer, Output *raw, TokenHandler *also = nullptr)
      : renderer_(renderer), raw_(raw), also_(also) {}

  void fillCall(const FillCall &call, const unsigned char *bytes) override {
    size_t size = static_cast<size_t>(call.outLen);
    if (raw_ != nullptr) raw_->write(reinterpret_cast<const char *>(bytes), size);
    if (renderer_ != nullptr) renderer_->fillCall(call);
    reader_.feed(bytes, size, *this);
  }

  /* After the last call. */
  void finish() {
    reader_.finish();
    end_ = StreamEnd{reader_.complete(), reader_.errorOffset(), reader_.error()};
    if (renderer_ != nullptr) renderer_->finish(end_);
  }

  const StreamEnd &end() const { return end_; }
  const std::vector<Label> &labels() const { return labels_.labels(); }

private:
  void token(const Token &token) override {
    labels_.token(token);
    if (also_ != nullptr) also_->token(token);
    if (renderer_ != nullptr) renderer_->token(token);
  }

  Renderer *renderer_;
  Output *raw_;
  TokenHandler *also_;
  TokenReader reader_;
  LabelCollector labels_;
  StreamEnd end_;
};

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

int run(int argc, char **argv) {
  Options o;
  int status = parseOptions(argc, argv, &o);
  if (status != kExitOk) return status;
  if (o.help) {
    fputs(kUsage, stdout);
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

  InputSource source;
  std::string reason;
  OpenInputResult opened = openInput(o.input, &source, &reason);
  std::string shownInput = o.input == "-" ? "standard input" : printable(o.input);
  if (opened != OpenInputResult::Ok) {
    error("cannot read " + shownInput + ": " + reason);
    return kExitInput;
  }

  ReaderLibrary reader;
  if (!loadReader(libraryDirs(o, argv[0]), &reader, &reason)) {
    error(reason + kLibraryHint);
    closeInput(&source);
    return kExitLibrary;
  }

  /* The page's head and the listing's first line need the whole stream:
   * for them the message is converted once for those facts, then again
   * while writing. */
  bool rendering = o.formatGiven || (!o.list && !o.extract);
  bool twice = rendering && (o.format == Format::Html || o.format == Format::Tokens);
  Progress progress;
  /* Output streaming to the terminal shows the progress itself. */
  progress.enabled = !o.quiet && isTerminal(stderr) && !(rendering && isTerminal(stdout));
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
  PageFacts facts;
  std::vector<Label> firstLabels;
  FoundNames foundNames;
  FillSummary first;
  if (twice) {
    Session session(reader);
    result = start(session);
    if (result == kExitOk) {
      Pass pass(nullptr, nullptr, &facts);
      progress.span = 50;
      first = session.fill(pass, drawProgress, &progress);
      pass.finish();
      firstLabels = pass.labels();
      /* The page links the names --extract=all saves under. */
      if (o.format == Format::Html) foundNames = findNames(session, firstLabels);
      progress.from = 50;
      if (!rewindInput(&source)) {
        error("cannot read " + shownInput + " again: " + strerror(errno));
        result = kExitInput;
      }
    }
  }
  if (result == kExitOk) {
    Session session(reader);
    result = start(session);
    if (result == kExitOk) {
      /* The rendering: the default action, and printed before the list or
       * the saved files when a format is asked for with them. */
      std::unique_ptr<StdoutOutput> out;
      std::unique_ptr<Renderer> renderer;
      std::vector<std::string> files;
      if (rendering) {
        out.reset(new StdoutOutput(o, o.format == Format::Raw));
        switch (o.format) {
        case Format::Text:
        case Format::Ansi:
          renderer.reset(new TextRenderer(*out, colorWanted(o)));
          break;
        case Format::Html: {
          /* Each label links to the file of its row. */
          std::map<uint32_t, std::string> fileOfId;
          for (const PlannedSave &save : planSaves(firstLabels, foundNames))
            fileOfId[save.label->id] = save.name;
          for (const Label &label : firstLabels) files.push_back(fileOfId[label.id]);
          renderer.reset(new HtmlRenderer(*out, facts, firstLabels, files,
                                          o.input == "-" ? "standard input" : o.input,
                                          "mimeview " MIMEVIEW_VERSION));
          break;
        }
        case Format::Tokens:
          renderer.reset(new ListingRenderer(*out, o.input, first.bytes, first.calls));
          break;
        case Format::Raw:
          break;
        }
      }
      Pass pass(renderer.get(), rendering && o.format == Format::Raw ? out.get() : nullptr);
      FillSummary conversion = session.fill(pass, drawProgress, &progress);
      clearProgress(&progress);
      pass.finish();
      if (out) result = out->close();
      const std::vector<Label> &labels = pass.labels();
      const StreamEnd &stream = pass.end();

      if (result == kExitOk && o.list) {
        std::string text;
        for (const Label &label : labels) {
          std::string line = printable(label.text);
          line.erase(line.find_last_not_of(' ') + 1);
          text += std::to_string(label.number) + "\t" + line + "\n";
        }
        result = writeOutput(o, text, false);
      } else if (result == kExitOk && o.extract) {
        ExtractRequest request;
        request.all = o.extractAll;
        request.number = o.extractNumber;
        request.output = o.output;
        request.outputGiven = o.outputGiven;
        request.directory = o.directory;
        request.directoryGiven = o.directoryGiven;
        request.force = o.force;
        request.quiet = o.quiet;
        request.asDelivered = o.asDelivered;
        result = extract(session, labels, request, o.input);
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
