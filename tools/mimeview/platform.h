/*
 * platform.h -- the few operating-system services mimeview needs, with one
 * implementation for POSIX systems and one for Windows.
 */
#ifndef MIMEVIEW_PLATFORM_H
#define MIMEVIEW_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace mv {

/* File names of the reader and of the decoder it asks for as
 * "zqbase64.dll". */
extern const char *const kReaderFileName;
extern const char *const kDecoderFileName;

/* ---- Libraries ----------------------------------------------------------- */

/* Loads a library by path; null and a reason in *error on failure. */
void *libraryOpen(const std::string &path, std::string *error);
void *librarySymbol(void *library, const char *name);
void libraryClose(void *library);

/* ---- Paths ----------------------------------------------------------------- */

/* Directory holding the running executable ("" when it cannot be told). */
std::string executableDirectory(const char *argv0);
std::string joinPath(const std::string &dir, const std::string &name);
/* Everything before the last separator, or "." when there is none. */
std::string directoryOf(const std::string &path);

enum class PathKind { Missing, File, Directory, Other };
/* Does not follow a final symbolic link: a link counts as Other. */
PathKind pathKind(const std::string &path);

/* ---- Terminals ------------------------------------------------------------- */

bool isTerminal(FILE *stream);
/* Makes the terminal behind stream understand ANSI escapes (a Windows
 * console needs to be asked); false when it cannot. */
bool enableAnsi(FILE *stream);
void setBinary(FILE *stream);
/* Whether text for the user's terminal is to be written in UTF-8: the
 * locale's character set (the console's code page on Windows). */
bool localeIsUtf8();

/* ---- Saving ---------------------------------------------------------------- */

enum class CreateResult { Created, Exists, Failed };

/* A file being written: either the destination itself, created
 * exclusively, or a temporary one beside it that replaces the destination
 * when committed. */
struct OutputFile {
  int fd = -1;
  std::string path;        /* the destination */
  std::string workingPath; /* the file actually written */
};

/* Creates path for writing.  Without replace an existing entry of any kind
 * (a dangling link included) gives Exists; with replace the data goes to
 * a new file in the same directory that is renamed over path on commit, so
 * a link at path is replaced, never followed. */
CreateResult outputCreate(const std::string &path, bool replace,
                          OutputFile *file, std::string *error);
bool outputWrite(OutputFile *file, const void *data, size_t size,
                 std::string *error);
/* Closes and, for a replacing file, renames it over the destination. */
bool outputCommit(OutputFile *file, std::string *error);
/* Closes and removes what was written. */
void outputAbandon(OutputFile *file);

bool removeFile(const std::string &path);
/* Creates one directory (its parent must exist); false and a reason when
 * that fails. */
bool makeDirectory(const std::string &path, std::string *error);

/* ---- Window ---------------------------------------------------------------- */

/* Called with the path of every open-attachment message the window
 * receives, during the reader's call. */
using OpenHandler = void (*)(void *user, const char *path);

struct Window;
/* Creates the window the reader sends its open-attachment message to; the
 * value to store in the window slot of HostServices is windowHandle(). */
Window *windowCreate(OpenHandler handler, void *user, std::string *error);
void *windowHandle(Window *window);
void windowDestroy(Window *window);

/* ---- Pager ----------------------------------------------------------------- */

/* Starts the command with its standard input connected to the returned
 * stream; null when it cannot be started. */
FILE *pagerOpen(const std::string &command);
void pagerClose(FILE *pager);
const char *defaultPager();
/* Whether the program a command line starts with can be found (a path that
 * exists, or a name on PATH).  True when the command is shell syntax that
 * cannot be judged before running it. */
bool commandFound(const std::string &command);


} // namespace mv

#endif /* MIMEVIEW_PLATFORM_H */
