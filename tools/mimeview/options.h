/*
 * options.h -- mimeview's command line: the options record and the parser
 * over one table of options, which also writes the --help text.
 */
#ifndef MIMEVIEW_OPTIONS_H
#define MIMEVIEW_OPTIONS_H

#include <string>
#include <vector>

namespace mv {

enum class Format { Text, Ansi, Html, Tokens, Raw };
enum class Color { Auto, Always, Never };
/* What the terminal takes: decided from the locale, or given. */
enum class Charset { Auto, Utf8, Bytes };
/* The header lines text, ansi and html show. */
enum class HeaderChoice { Short, All, None };

struct Options {
  Format format = Format::Text;
  bool formatGiven = false;
  Color color = Color::Auto;
  Charset charset = Charset::Auto;
  bool rawHeaders = false;
  bool preferHtml = false;
  bool remoteImages = false;
  HeaderChoice headers = HeaderChoice::Short;
  int width = 0; /* columns to wrap text and ansi at; 0: none */
  bool widthGiven = false;
  bool pager = false;
  bool list = false;
  bool json = false;
  bool extract = false;
  bool extractAll = false;
  long extractNumber = 0;
  std::string output;
  bool outputGiven = false;
  std::string directory;
  bool directoryGiven = false;
  std::string htmlDir;
  bool htmlDirGiven = false;
  bool force = false;
  bool asDelivered = false;
  bool quiet = false;
  std::string libDir;
  bool libDirGiven = false;
  bool help = false;
  bool version = false;
  std::string completion; /* --completion: the shell */
  std::string input;
  bool inputGiven = false;
  /* Mailboxes. */
  bool mbox = false;          /* read MESSAGE as an mbox file whatever it begins with */
  bool listMessages = false;
  bool messagesGiven = false;
  long firstMessage = 1, lastMessage = 0; /* --message=N or N-M; 0: to the end */
  int jobs = 0;               /* threads; 0: one per processor */
  /* Opening an attachment with the desktop's handler. */
  long openNumber = 0;
};

/* Parses argv into options; returns kExitOk, or kExitUsage after saying
 * what is wrong in one line.  environment: the default options (the
 * MIMEVIEW_OPTIONS variable's value, or null), read before argv as if
 * typed first; it may hold options only, no MESSAGE. */
int parseOptions(int argc, char **argv, Options *o, const char *environment = nullptr);

/* The words of an options variable: split at blanks, with '...' and
 * "..." quoting and a backslash escaping the next character.  False when
 * a quote is left open. */
bool splitWords(const std::string &text, std::vector<std::string> *words);

/* Every long option as "--name" or "--name=" (one that takes a value),
 * for shell completion. */
std::vector<std::string> optionNames();

/* The completion script for shell (bash or zsh), made from the table. */
std::string completionScript(const std::string &shell);

/* The --help text, made from the option table. */
std::string usageText();

} // namespace mv

#endif /* MIMEVIEW_OPTIONS_H */
