/*
 * options.cpp -- the option table, getopt_long over it, the checks of
 * options that do not go together, and the --help text.
 *
 * Every option is one row of kOptions: its names, its value, its place in
 * the help and the function that stores it.  getopt_long gives what users
 * expect of a command line (bundled short options, "--opt value" and
 * "--opt=value", unambiguous abbreviations, "--" ending the options); the
 * messages for what it refuses are our own, one line each.
 */
#include "options.h"

#include <getopt.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "host.h"
#include "report.h"

namespace mv {

namespace {

/* Stores the value (empty for an option without one) or reports why it is
 * wrong; name is the option as the user typed it. */
using Apply = int (*)(Options *o, const std::string &value, const std::string &name);

// The values up to kOther index the headings in usageText, so a new section needs its heading at
// the same position. kHidden has to stay last: the loop there ends at kOther, which keeps aliases
// out of the help.
enum Section { kOutput, kText, kAttachments, kMailbox, kOther, kHidden };

struct OptionSpec {
  const char *name; /* long name */
  char shortName;   /* 0: none */
  const char *value; /* shown as --name=VALUE; null: the option takes none */
  Section section;
  // May be null only in a kHidden row: appendHelp builds a string_view from it, which a null
  // pointer does not allow.
  const char *help; /* for --help, wrapped there; "\n" breaks a line */
  Apply apply;
  // A row that sets this is completed from the list, whatever its value is called. The setter does
  // its own comparing, so a new value has to be added in both places.
  const char *choices = nullptr; /* the values, blank-separated, for shell completion */
};

int setFormat(Options *o, const std::string &v, const std::string &) {
  if (v == "text") o->format = Format::Text;
  else if (v == "ansi") o->format = Format::Ansi;
  else if (v == "html") o->format = Format::Html;
  else if (v == "tokens") o->format = Format::Tokens;
  else if (v == "raw") o->format = Format::Raw;
  else return usageError("unknown format '" + v + "' (text, ansi, html, tokens or raw)");
  // Lets checkCombination tell an explicit --format from the default, since several options
  // exclude only the former.
  o->formatGiven = true;
  return kExitOk;
}

// Serves both --color and --colour; original() recognises the alias by this shared function.
int setColor(Options *o, const std::string &v, const std::string &) {
  if (v == "auto") o->color = Color::Auto;
  else if (v == "always") o->color = Color::Always;
  else if (v == "never") o->color = Color::Never;
  else return usageError("unknown --color value '" + v + "' (auto, always or never)");
  return kExitOk;
}

// The name is compared in lower case, so "UTF-8" and "utf8" mean the same. Only ASCII letters are
// folded, which keeps the result independent of the locale.
int setCharset(Options *o, const std::string &v, const std::string &) {
  std::string lower;
  for (char c : v) lower += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  if (lower == "auto") o->charset = Charset::Auto;
  else if (lower == "utf-8" || lower == "utf8") o->charset = Charset::Utf8;
  else if (lower == "bytes") o->charset = Charset::Bytes;
  else return usageError("unknown --charset value '" + v + "' (auto, utf-8 or bytes)");
  return kExitOk;
}

int setHeaders(Options *o, const std::string &v, const std::string &) {
  if (v == "short") o->headers = HeaderChoice::Short;
  else if (v == "all") o->headers = HeaderChoice::All;
  else if (v == "none") o->headers = HeaderChoice::None;
  else return usageError("unknown --headers value '" + v + "' (short, all or none)");
  return kExitOk;
}

int setWidth(Options *o, const std::string &v, const std::string &) {
  char *end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  // strtol itself would take leading blanks and a sign, so the first character must be a digit.
  // *end catches trailing text such as "80x". A number too large for long comes back as LONG_MAX
  // and fails the upper limit, which also keeps the cast to int below within range.
  if (v.empty() || *end != '\0' || v[0] < '0' || v[0] > '9' || n > 100000)
    return usageError("--width takes a number of columns (0: no wrapping), not '" + v + "'");
  o->width = static_cast<int>(n);
  o->widthGiven = true;
  return kExitOk;
}

// "5" stores 5 and 5, "3-7" stores 3 and 7, and "3-" stores 3 and 0, where a last message of 0
// means no upper end. "-5" fails because the text before the dash is empty, "7-3" because the
// range runs backwards, and "3-7-9" because "7-9" is not a number.
int setMessages(Options *o, const std::string &v, const std::string &) {
  /* N, N-M, N- (to the end) */
  size_t dash = v.find('-');
  auto number = [](const std::string &text, long *n) {
    char *end = nullptr;
    *n = strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && text[0] >= '0' && text[0] <= '9' && *n >= 1;
  };
  long first = 0, last = 0;
  // Without a dash, find gives npos and substr returns the whole text, so a single number takes
  // the same path as the start of a range.
  bool ok = number(v.substr(0, dash), &first);
  if (ok && dash == std::string::npos) last = first;
  else if (ok && dash + 1 < v.size()) ok = number(v.substr(dash + 1), &last) && last >= first;
  if (!ok)
    return usageError("--message takes a message number from 1, or a range N-M or N-, not '" +
                      v + "'");
  o->firstMessage = first;
  o->lastMessage = last;
  o->messagesGiven = true;
  return kExitOk;
}

int setJobs(Options *o, const std::string &v, const std::string &) {
  char *end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  // The limit also refuses numbers too large for long, which strtol returns as LONG_MAX, and so
  // the cast to int cannot lose anything.
  if (v.empty() || *end != '\0' || v[0] < '0' || v[0] > '9' || n < 1 || n > 256)
    return usageError("-j takes a number of threads from 1 to 256, not '" + v + "'");
  o->jobs = static_cast<int>(n);
  return kExitOk;
}

int setOpen(Options *o, const std::string &v, const std::string &) {
  char *end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  // 0 has to be refused here, because checkCombination takes an openNumber above 0 as the sign
  // that --open was given.
  if (v.empty() || *end != '\0' || v[0] < '0' || v[0] > '9' || n < 1)
    return usageError("--open takes an attachment number from 1, not '" + v + "'");
  o->openNumber = n;
  return kExitOk;
}

int setCompletion(Options *o, const std::string &v, const std::string &) {
  // The names have to be checked here, as completionScript gives the bash script for whatever is
  // not "zsh".
  if (v != "bash" && v != "zsh") return usageError("--completion takes bash or zsh, not '" + v + "'");
  o->completion = v;
  return kExitOk;
}

// The last --extract wins: both branches write extractAll, so "--extract=all" followed by "-x 3"
// saves attachment 3 alone. Whether the message has that many attachments is not known yet at this
// point.
int setExtract(Options *o, const std::string &v, const std::string &) {
  o->extract = true;
  if (v == "all") {
    o->extractAll = true;
    return kExitOk;
  }
  char *end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || v[0] < '0' || v[0] > '9' || n < 1)
    return usageError("--extract takes an attachment number from 1 or all, not '" + v + "'");
  o->extractAll = false;
  o->extractNumber = n;
  return kExitOk;
}

// The shared part of the three setters below. Each of them is a function of its own because
// original() takes rows with the same function for aliases; pointing two rows at one setter would
// merge the options.
int setPath(std::string *path, bool *given, const std::string &v, const std::string &name,
            const char *what) {
  if (v.empty()) return usageError("the " + std::string(what) + " for " + name + " is empty");
  *path = v;
  *given = true;
  return kExitOk;
}

int setOutput(Options *o, const std::string &v, const std::string &name) {
  return setPath(&o->output, &o->outputGiven, v, name, "path");
}
int setDirectory(Options *o, const std::string &v, const std::string &name) {
  return setPath(&o->directory, &o->directoryGiven, v, name, "directory");
}
int setHtmlDir(Options *o, const std::string &v, const std::string &name) {
  return setPath(&o->htmlDir, &o->htmlDirGiven, v, name, "directory");
}
int setLibDir(Options *o, const std::string &v, const std::string &) {
  o->libDir = v;
  o->libDirGiven = true;
  return kExitOk;
}

// A lambda without captures converts to the plain function pointer Apply; the cast makes its
// return type int, as that pointer type demands. Every use sets a different field through a
// different function, so original() never takes two flags for one option. A flag can only be
// switched on, so one set by the options variable stays set on the command line.
#define FLAG(field)                                                             \
  [](Options *o, const std::string &, const std::string &) {                    \
    o->field = true;                                                            \
    return static_cast<int>(kExitOk);                                           \
  }

// Within a section the help lists rows in table order. An alias must stand below the row it
// repeats, since original() picks the first, and it needs the same kind of value. Short letters
// must be unique, as they serve as getopt_long's return codes.
const OptionSpec kOptions[] = {
    {"format", 0, "FORMAT", kOutput,
     "text (default), ansi, html, tokens or raw; with --list or --extract the "
     "message is printed first\n"
     "text    the message as the viewer shows it, TABs\n"
     "        expanded, labels marked [N]\n"
     "ansi    text with colours, whatever --color says\n"
     "html    a self-contained page\n"
     "tokens  every display token with offset and operands\n"
     "raw     the token bytes exactly as the reader wrote\n"
     "        them",
     setFormat, "text ansi html tokens raw"},
    {"color", 0, "WHEN", kOutput,
     "colour the text format: auto (default: when standard output is a terminal and "
     "NO_COLOR is not set), always or never",
     setColor, "auto always never"},
    {"colour", 0, "WHEN", kHidden, nullptr, setColor, "auto always never"},
    {"pager", 0, nullptr, kOutput,
     "send text to $PAGER (default less) when standard output is a terminal",
     FLAG(pager)},
    {"html-dir", 0, "DIR", kOutput,
     "write the html page as DIR/index.html and save every attachment beside it, so "
     "that its links open them",
     setHtmlDir},
    {"charset", 0, "NAME", kText,
     "what the terminal shows: auto (default: the locale), utf-8 or bytes.  With "
     "utf-8, text that is not UTF-8 is read as windows-1252 and encoded words in the "
     "header lines are decoded",
     setCharset, "auto utf-8 bytes"},
    {"headers", 0, "WHICH", kText,
     "the header lines text, ansi and html show: short (default: From, To, Cc, Date "
     "and Subject), all (the whole block) or none",
     setHeaders, "short all none"},
    {"width", 0, "N", kText,
     "wrap text and ansi at N columns, at blanks (default: the terminal's width on a "
     "terminal, else no wrapping; 0: no wrapping)",
     setWidth},
    {"prefer-html", 0, nullptr, kText,
     "show a message's html part in place of its text (without it, only when the "
     "message shows no text of its own)",
     FLAG(preferHtml)},
    {"remote-images", 0, nullptr, kText,
     "let the page's html part load images from the network (they are blocked: "
     "most are tracking pixels)",
     FLAG(remoteImages)},
    {"raw-headers", 0, nullptr, kText,
     "show encoded words (=?charset?...?=) in the header lines as the message gives them",
     FLAG(rawHeaders)},
    {"list", 'l', nullptr, kAttachments, "print one line per attachment: number, TAB, label",
     FLAG(list)},
    {"json", 0, nullptr, kAttachments,
     "with --list: one JSON object per line and attachment (number, name, type, "
     "encoding, label, file)",
     FLAG(json)},
    {"extract", 'x', "N", kAttachments,
     "save attachment N (as numbered by --list), decoded; the name is the label's "
     "file name decoded and made safe, attachment-N.EXT when it has none; "
     "--extract=all saves every attachment, a name taken twice numbered",
     setExtract},
    {"output", 'o', "PATH", kAttachments,
     "with --extract=N: save as PATH (- for standard output, when no format is "
     "printed there)",
     setOutput},
    {"directory", 'd', "DIR", kAttachments,
     "save into DIR (created with its parents if missing) instead of the current "
     "directory",
     setDirectory},
    {"force", 0, nullptr, kAttachments,
     "replace existing files (and links; a device or FIFO is written into, never "
     "replaced)",
     FLAG(force)},
    {"as-delivered", 0, nullptr, kAttachments,
     "save the bytes the reader delivers, undecoded", FLAG(asDelivered)},
    {"quiet", 'q', nullptr, kAttachments, "no progress bar, no report of saved files",
     FLAG(quiet)},
    {"open", 0, "N", kAttachments,
     "save attachment N in a private temporary directory and open it with the "
     "desktop's handler (xdg-open); nothing that would run is (use --extract)",
     setOpen},
    {"mbox", 0, nullptr, kMailbox,
     "read MESSAGE as an mbox file (one whose first line begins \"From \" is one "
     "anyway; a directory is a Maildir or a directory of messages)",
     FLAG(mbox)},
    {"list-messages", 0, nullptr, kMailbox,
     "print one line per message of the mailbox: number, date, From, Subject, "
     "attachments (--json: one object per line)",
     FLAG(listMessages)},
    {"message", 0, "N", kMailbox,
     "the messages of the mailbox the other options act on: N, N-M or N- (default: "
     "all); --extract=all saves each message's attachments in DIR/NUMBER-SUBJECT/",
     setMessages},
    {"jobs", 'j', "N", kMailbox,
     "read the mailbox's messages on N threads (default: one per processor)",
     setJobs},
    {"lib-dir", 0, "DIR", kOther,
     "load the reader library (" MIMEVIEW_READER_FILE ") and the decoder ("
     MIMEVIEW_DECODER_FILE ") from DIR; also MIMEVIEW_LIB_DIR.  Default: the "
     "directory of mimeview, then ../lib beside it, then the library directory of "
     "the installation",
     setLibDir},
    {"help", 'h', nullptr, kOther, "show this help and exit", FLAG(help)},
    {"version", 'V', nullptr, kOther, "show the version and the libraries used, and exit",
     FLAG(version)},
    {"completion", 0, "SHELL", kOther,
     "print a completion script for bash or zsh (the packages install both)",
     setCompletion, "bash zsh"},
};

#undef FLAG

constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
/* The row an alias (--colour) stands for: the first that stores the same;
 * a row that is no alias stands for itself. */
int original(int row) {
  // Only earlier rows are searched, so the first of a group stands for itself and --colour leads
  // back to --color.
  for (int first = 0; first < row; ++first)
    if (kOptions[first].apply == kOptions[row].apply) return first;
  return row;
}

/* getopt_long's value for a row: its short letter, or past every char. */
int codeOf(int row) {
  // Going through the original row gives an alias the same code as its model. --list and -l both
  // yield 'l', while an option without a letter yields 256 plus its row number, which no letter
  // can equal.
  row = original(row);
  return kOptions[row].shortName != 0 ? kOptions[row].shortName : 256 + row;
}

// Finds the first row with this code, which for an alias is the row it stands for. Null means that
// no option has the code, as with the 0 that getopt_long leaves in optopt for an unknown long
// name.
const OptionSpec *rowOfCode(int code) {
  for (int i = 0; i < kOptionCount; ++i)
    if (codeOf(i) == code) return &kOptions[i];
  return nullptr;
}

/* Says why getopt_long refused arg, a long option ("--name[=value]") that
 * names no option or more than one. */
int longOptionError(const std::string &arg) {
  // arg has to begin with "--". For "--widht=80" the typed name is the five characters between the
  // dashes and the "=".
  size_t eq = arg.find('=');
  std::string typed = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  std::vector<const OptionSpec *> matches;
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionSpec &spec = kOptions[i];
    // An exact name beats longer ones that begin with it: --list is not ambiguous although
    // --list-messages starts the same way.
    if (typed == spec.name) {
      matches.assign(1, &spec);
      break;
    }
    // "--he" collects --headers and --help. Aliases are left out, so "--colo" does not count as
    // ambiguous between two spellings of one option. An empty name would be a prefix of every row
    // and is kept from matching.
    if (!typed.empty() && strncmp(spec.name, typed.c_str(), typed.size()) == 0 &&
        original(i) == i)
      matches.push_back(&spec);
  }
  if (matches.empty()) return usageError("unknown option '" + arg + "'");
  if (matches.size() > 1) {
    std::string names;
    for (const OptionSpec *spec : matches)
      names += std::string(names.empty() ? "" : ", ") + "--" + spec->name;
    return usageError("option '" + arg + "' is ambiguous (" + names + ")");
  }
  return usageError("option '" + arg + "' cannot be read");
}

/* What the combination of options allows. */
int checkCombination(Options *o) {
  // These three print something and need no MESSAGE, so they pass before any other check, even
  // next to options that would conflict.
  if (o->help || o->version || !o->completion.empty()) return kExitOk;
  if (!o->inputGiven) return usageError("no MESSAGE given");
  if (o->list && o->extract) return usageError("--list and --extract cannot be combined");
  if (o->openNumber > 0 && (o->list || o->extract || o->htmlDirGiven || o->formatGiven))
    return usageError("--open cannot be combined with --list, --extract, --format or --html-dir");
  if (o->listMessages && (o->list || o->extract || o->htmlDirGiven || o->formatGiven))
    return usageError("--list-messages cannot be combined with --list, --extract, --format or "
                      "--html-dir");
  if (o->json && !o->list && !o->listMessages)
    return usageError("--json needs --list or --list-messages");
  // One PATH can take only one attachment, so both a missing --extract and --extract=all are
  // refused.
  if (o->outputGiven && (!o->extract || o->extractAll))
    return usageError("-o needs --extract=N (for --extract=all use -d DIR)");
  if (o->directoryGiven && !o->extract) return usageError("-d needs --extract");
  if (o->outputGiven && o->directoryGiven)
    return usageError("-o and -d cannot be combined");
  if (o->outputGiven && o->output == "-" && o->formatGiven)
    return usageError("-o - and --format cannot be combined (two streams on one standard "
                      "output)");
  // --format=html beside --html-dir is redundant but allowed. Without a --format the format is
  // still the default, so it is switched to Html here; formatGiven stays false in that case.
  if (o->htmlDirGiven) {
    if (o->extract || o->list)
      return usageError("--html-dir cannot be combined with --list or --extract");
    if (o->formatGiven && o->format != Format::Html)
      return usageError("--html-dir writes the html format");
    o->format = Format::Html;
  }
  return kExitOk;
}

} // namespace

namespace {

/* getopt_long over argv; the words after the options are the MESSAGE,
 * which an options variable may not hold. */
int parseWords(int argc, char **argv, Options *o, bool fromEnvironment) {
  std::string shorts = ":"; /* a missing value returns ':' */
  std::vector<option> longs;
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionSpec &spec = kOptions[i];
    // Builds getopt's short list from the same rows: --extract adds "x:", where the colon asks for
    // a value, and --list adds a plain "l".
    if (spec.shortName != 0) {
      shorts += spec.shortName;
      if (spec.value != nullptr) shorts += ':';
    }
    // With a null flag pointer getopt_long returns the last member, so long and short forms arrive
    // as the same code.
    longs.push_back({spec.name, spec.value != nullptr ? required_argument : no_argument,
                     nullptr, codeOf(i)});
  }
  // getopt_long knows the end of the table only by this row of zeros.
  longs.push_back({nullptr, 0, nullptr, 0});

  // Silences getopt's own messages; the faults are reported below through usageError.
  opterr = 0;
  optind = 0; /* a fresh scan, also for the second list of words */
  int code;
  // GNU getopt_long moves words that are no options to the end of argv as it goes, so "mimeview
  // mail.eml --list" works and the MESSAGE is found from optind on afterwards.
  while ((code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1) {
    /* The word just read (getopt implementations differ in whether optind
     * has passed it when they report a fault). */
    const char *last = optind - 1 < argc && optind > 1 ? argv[optind - 1] : "";
    // Looks one word ahead for an implementation that has not yet passed the faulty word. This is
    // limited to faults: after a good "-l" in "-l --list" the next word is simply one not read
    // yet.
    if (strncmp(last, "--", 2) != 0 && optind < argc && strncmp(argv[optind], "--", 2) == 0 &&
        (code == '?' || code == ':'))
      last = argv[optind];
    bool lastIsLong = strncmp(last, "--", 2) == 0;
    if (code == '?' || code == ':') {
      // optopt holds the option's code when its value is missing or not wanted, the letter itself
      // for an unknown short option, and 0 for a long name that matched nothing or too much.
      const OptionSpec *known = rowOfCode(optopt);
      // An option that takes no value can only fail by being given one, as in "--list=3".
      if (known != nullptr && known->value == nullptr)
        return usageError(std::string("option --") + known->name + " takes no value");
      if (known != nullptr && known->shortName != 0 && !lastIsLong) {
        std::string name = std::string("-") + known->shortName;
        return usageError("option " + name + " needs a value (" + name + " " + known->value +
                          ")");
      }
      if (known != nullptr)
        return usageError(std::string("option --") + known->name + " needs a value (--" +
                          known->name + "=" + known->value + ")");
      // Codes from 256 up belong to long options and are no characters, so only a real letter is
      // shown here; an optopt of 0 goes on to longOptionError.
      if (optopt > 0 && optopt < 256)
        return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      return longOptionError(lastIsLong ? last : "--?");
    }
    // Not null here: apart from the two fault codes, getopt_long returns only codes that codeOf
    // put into its tables. For --colour this is the row of --color.
    const OptionSpec *spec = rowOfCode(code);
    std::string value = optarg != nullptr && spec->value != nullptr ? optarg : "";
    std::string name = lastIsLong ? std::string("--") + spec->name
                                  : std::string("-") + spec->shortName;
    // Options are applied in the order given, so a later value replaces an earlier one. The first
    // error ends the scan, with the options before it already stored in o.
    int status = spec->apply(o, value, name);
    if (status != kExitOk) return status;
  }
  if (fromEnvironment && optind < argc)
    return usageError("MIMEVIEW_OPTIONS holds options only, not '" + std::string(argv[optind]) +
                      "'");
  // A lone "-" is no option to getopt and so arrives here as the MESSAGE, as does any word after
  // "--".
  for (int i = optind; i < argc; ++i) {
    if (o->inputGiven) return usageError("only one MESSAGE can be given");
    o->input = argv[i];
    o->inputGiven = true;
  }
  return kExitOk;
}

} // namespace

// The options variable is read first and into the same Options, so values on the command line
// replace its values.
int parseOptions(int argc, char **argv, Options *o, const char *environment) {
  if (environment != nullptr && *environment != '\0') {
    std::vector<std::string> words;
    if (!splitWords(environment, &words))
      return usageError("MIMEVIEW_OPTIONS has a quote that is not closed");
    // getopt_long starts at index 1, so a program name has to come first. The other entries point
    // into words, which must stay unchanged while args is in use.
    std::vector<char *> args{argc > 0 ? argv[0] : const_cast<char *>("mimeview")};
    for (std::string &word : words) args.push_back(word.data());
    // argv ends in a null pointer by convention; it is not counted in the argc passed below.
    args.push_back(nullptr);
    int status = parseWords(static_cast<int>(args.size() - 1), args.data(), o, true);
    if (status != kExitOk) return status;
  }
  int status = parseWords(argc, argv, o, false);
  if (status != kExitOk) return status;
  // Checked once, after both lists: --json in the variable is fine as long as the command line
  // brings --list.
  return checkCombination(o);
}

// Splits much as a shell does, but expands nothing: -d "my mail" gives the two words -d and my
// mail. Quoted and plain pieces that touch form one word, so a"b c"d is ab cd. A backslash takes
// the next character as it is, except within single quotes, where it is an ordinary character.
bool splitWords(const std::string &text, std::vector<std::string> *words) {
  words->clear();
  std::string word;
  // Kept apart from word being empty, so that '' or "" still yields an empty word while a run of
  // blanks yields none.
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < text.size()) word += text[++i];
      else word += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '\'' || c == '"') quote = c;
      else if (c == '\\' && i + 1 < text.size()) word += text[++i];
      else word += c;
    }
  }
  // On an unclosed quote, words holds only those finished before it, so the caller must not use
  // them.
  if (quote != 0) return false;
  if (inWord) words->push_back(word);
  return true;
}

// Takes in the kHidden rows too, unlike the help and the completion scripts. A trailing "=" marks
// an option that takes a value, as in "--width=".
std::vector<std::string> optionNames() {
  std::vector<std::string> names;
  for (const OptionSpec &spec : kOptions)
    names.push_back(std::string("--") + spec.name + (spec.value != nullptr ? "=" : ""));
  return names;
}

namespace {

/* Appends help, wrapped to 80 columns: its first line from column
 * kHelpColumn, the rest two further in; "\n" breaks a line where the
 * text wants it. */
constexpr size_t kHelpColumn = 24;
constexpr size_t kWidth = 80;

// The caller has already filled the first line up to kHelpColumn, so only later lines are indented
// here. Each line has room for 80 - 24 - 2 = 54 characters, the first one included, and the text
// added always ends with a newline.
void appendHelp(std::string &text, const char *help) {
  bool first = true;
  auto emit = [&](std::string_view line) {
    if (!first) text += std::string(kHelpColumn + 2, ' ');
    text.append(line);
    text += '\n';
    first = false;
  };
  std::string_view rest = help;
  while (true) {
    size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    /* The hanging lines of a list keep their own indentation. */
    size_t room = kWidth - kHelpColumn - 2;
    while (line.size() > room) {
      // The blank may stand at index 54 itself, as it is dropped and leaves a line of exactly 54
      // characters. A word too long for the room is written whole and runs over; a blank at index
      // 0 is no place to cut, as it would give an empty line.
      size_t cut = line.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) break;
      emit(line.substr(0, cut));
      line = line.substr(cut + 1);
    }
    emit(line);
    // No newline was left, so the line just written was the last one.
    if (newline == std::string_view::npos) break;
    rest = rest.substr(newline + 1);
  }
}

} // namespace

std::string usageText() {
  static const char *const kSections[] = {"Output:", "Text:", "Attachments:", "Mailboxes:",
                                          "Other:"};
  std::string text =
      "Usage: mimeview [OPTION]... MESSAGE\n"
      "       mimeview [OPTION]... MAILBOX\n"
      "Show an Internet mail message (MESSAGE, or - for standard input) the way\n"
      "the mimereader viewer plug-in displays it, list its attachments or save them.\n";
  // Goes over the whole table once per section, so rows of one section need not stand together in
  // kOptions.
  for (int section = kOutput; section <= kOther; ++section) {
    text += std::string("\n") + kSections[section] + "\n";
    for (const OptionSpec &spec : kOptions) {
      if (spec.section != section) continue;
      // Both forms are six characters wide, which lines up the long names whether or not there is
      // a short letter.
      std::string left = spec.shortName != 0 ? std::string("  -") + spec.shortName + ", "
                                             : std::string("      ");
      left += std::string("--") + spec.name;
      if (spec.value != nullptr) left += std::string("=") + spec.value;
      // At least two blanks must separate the option from its help. "      --format=FORMAT" has 21
      // characters and gets three blanks; "      --completion=SHELL" has 24, so its help starts on
      // the next line at the same column.
      left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                             : "\n" + std::string(kHelpColumn, ' ');
      text += left;
      appendHelp(text, spec.help);
    }
  }
  text +=
      "\n"
      "Exit status:\n"
      "  0  success                          5  the reader stopped early (what was\n"
      "  1  the output could not be written     read is still shown)\n"
      "  2  wrong usage                      6  no attachment with that number\n"
      "  3  message missing or unreadable    7  an attachment could not be saved\n"
      "  4  reader or decoder library        8  a file exists (use --force)\n"
      "     missing or unusable\n";
  return text;
}

namespace {

/* The help's first clause, without what the shells' syntax takes. */
std::string shortHelp(const char *help) {
  // The text is cut at the first ";" or newline, then at a blank so that at most 70 characters
  // remain. The result goes into a single-quoted zsh spec where brackets and colons separate the
  // parts, so those characters are dropped: "$PAGER" becomes "PAGER".
  std::string text = help != nullptr ? help : "";
  text = text.substr(0, text.find_first_of(";\n"));
  if (text.size() > 70) text = text.substr(0, text.rfind(' ', 70));
  std::string out;
  for (char c : text)
    if (c != '[' && c != ']' && c != ':' && c != '\'' && c != '"' && c != '`' && c != '$' &&
        c != '\\')
      out += c;
  return out;
}

/* What a value is completed with: its choices, a directory, a file. */
enum class ValueKind { None, Choices, Directory, File };
// The placeholder shown in the help decides as well: exactly "DIR" or "PATH" gets directories or
// files, so renaming one there changes the completion. Choices are looked at first, and a number
// such as N has nothing to propose.
ValueKind valueKind(const OptionSpec &spec) {
  if (spec.value == nullptr) return ValueKind::None;
  if (spec.choices != nullptr) return ValueKind::Choices;
  if (strcmp(spec.value, "DIR") == 0) return ValueKind::Directory;
  if (strcmp(spec.value, "PATH") == 0) return ValueKind::File;
  return ValueKind::None;
}

std::string bashScript() {
  std::string cases, words;
  for (const OptionSpec &spec : kOptions) {
    if (spec.section == kHidden) continue; /* an alias */
    // The "=" is part of the proposed word; the script looks for it to hold back the blank after a
    // sole match.
    words += std::string(words.empty() ? "" : " ") + "--" + spec.name + (spec.value ? "=" : "");
    if (spec.shortName != 0) words += std::string(" -") + spec.shortName;
    ValueKind kind = valueKind(spec);
    // A flag goes into the list of words but gets no case branch, since what follows it is not its
    // value.
    if (spec.value == nullptr) continue;
    std::string names = std::string("--") + spec.name;
    if (spec.shortName != 0) names += std::string("|-") + spec.shortName;
    cases += "    " + names + ")\n      ";
    if (kind == ValueKind::Choices)
      cases += "COMPREPLY=($(compgen -W \"" + std::string(spec.choices) + "\" -- \"$cur\"))";
    else if (kind == ValueKind::Directory)
      cases += "COMPREPLY=($(compgen -d -- \"$cur\"))";
    else if (kind == ValueKind::File)
      cases += "COMPREPLY=($(compgen -f -- \"$cur\"))";
    else
      cases += "COMPREPLY=()";
    // The return keeps the script from going on to its general completion of options and file
    // names, which would replace the values.
    cases += "\n      return ;;\n";
  }
  // For "--format=te" bash passes the words "--format", "=" and "te", so the script looks two
  // words back when the previous one is "=". When the cursor is right behind the "=", that sign is
  // itself the current word and is treated as an empty value.
  return "# bash completion for mimeview, made from its option table (mimeview --completion=bash)\n"
         "_mimeview() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
         "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  # --opt=value: bash splits the word at the =\n"
         "  if [[ $cur == = ]]; then\n"
         "    cur=\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "    prev=${COMP_WORDS[COMP_CWORD-2]}\n"
         "  fi\n"
         "  case $prev in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n"
         "    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -o bashdefault -F _mimeview mimeview\n";
}

// Writes one quoted _arguments spec per line into specs, then joins them with line continuations
// into a single command.
std::string zshScript() {
  std::string specs;
  for (const OptionSpec &spec : kOptions) {
    if (spec.section == kHidden) continue; /* an alias */
    std::string help = shortHelp(spec.help);
    std::string value;
    switch (valueKind(spec)) {
    case ValueKind::Choices: value = std::string(":value:(") + spec.choices + ")"; break;
    case ValueKind::Directory: value = ":directory:_files -/"; break;
    case ValueKind::File: value = ":file:_files"; break;
    case ValueKind::None:
      // The single blank as action tells _arguments that a value is needed but cannot be proposed;
      // zsh then shows only the placeholder, such as N.
      if (spec.value != nullptr) value = std::string(":") + spec.value + ": ";
      break;
    }
    std::string lng = std::string("--") + spec.name + (spec.value ? "=" : "");
    if (spec.shortName != 0) {
      std::string shrt = std::string("-") + spec.shortName;
      // An option with a letter gets two specs. The list in parentheses, such as (-l --list),
      // stops zsh from offering one form when the other is already on the line.
      specs += "  '(" + shrt + " --" + spec.name + ")" + shrt + "[" + help + "]" + value + "'\n";
      specs += "  '(" + shrt + " --" + spec.name + ")" + lng + "[" + help + "]" + value + "'\n";
    } else {
      specs += "  '" + lng + "[" + help + "]" + value + "'\n";
    }
  }
  return "#compdef mimeview\n"
         "# zsh completion for mimeview, made from its option table (mimeview --completion=zsh)\n"
         "_arguments -s -S \\\n" +
         [&] {
           std::string joined;
           size_t at = 0, nl;
           // Only text that ends in a newline is copied, so every spec above must end with one.
           // The last spec gets a continuation too, because the entry for the MESSAGE always
           // follows it.
           while ((nl = specs.find('\n', at)) != std::string::npos) {
             joined += specs.substr(at, nl - at) + " \\\n";
             at = nl + 1;
           }
           return joined;
         }() +
         "  '*:message or mailbox:_files'\n";
}

} // namespace

// Anything other than "zsh" gives the bash script; setCompletion has let only these two names
// through.
std::string completionScript(const std::string &shell) {
  return shell == "zsh" ? zshScript() : bashScript();
}

} // namespace mv
