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

/* Special: a device, a FIFO, a socket: written into, never replaced. */
enum class PathKind { Missing, File, Directory, Link, Special };
/* Does not follow a final symbolic link (or Windows reparse point). */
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

/* Paths here are UTF-8; on Windows they go through the wide-character API. */

/* Creates path and every missing directory above it. */
bool makeDirectories(const std::string &path, std::string *error);
/* Creates a new private directory ".mimeview-XXXXXX" inside parent, where
 * files are written until they are complete. */
bool makeScratchDirectory(const std::string &parent, std::string *path,
                          std::string *error);
bool removeDirectory(const std::string &path);
bool removeFile(const std::string &path);
/* Marks a copy handed to the desktop as come from the Internet: the
 * Zone.Identifier stream with zone 3 on Windows, as browsers mark their
 * downloads, so that the system warns before anything in it runs; no
 * executable bit elsewhere.  Best effort: a file system without streams
 * keeps the copy unmarked. */
void markAsDownloaded(const std::string &path);
/* Removes such a copy with its mark. */
bool removeDownloaded(const std::string &path);

/* A file being written. */
struct OutputFile {
  int fd = -1;
  std::string path;
};

/* Creates a new file with a name of its own inside dir. */
bool outputCreateIn(const std::string &dir, OutputFile *file, std::string *error);
/* Opens an existing device or FIFO to write into it. */
bool outputOpenExisting(const std::string &path, OutputFile *file,
                        std::string *error);
bool outputWrite(OutputFile *file, const void *data, size_t size,
                 std::string *error);
bool outputClose(OutputFile *file, std::string *error);

enum class PlaceResult { Placed, Exists, Failed };
/* Renames the complete file from to to.  Without replace nothing may be at
 * to (checked by the rename itself where the system can); with replace a
 * file or link at to is replaced, never followed.  Failed leaves from in
 * place (a rename across file systems, for one). */
PlaceResult placeFile(const std::string &from, const std::string &to,
                      bool replace, std::string *error);
/* Gives the reader's file, private to its owner, the permissions of any new
 * file (the umask's). */
void makeUsual(const std::string &path);
FILE *openForReading(const std::string &path);
/* The size of the file at path; false when it cannot be told. */
bool fileSize(const std::string &path, uint64_t *size);

/* The reader's temporary directory: it creates its file in TEMP (then
 * TMPDIR, then the system's own).  pointReaderTemp sets TEMP for the next
 * clicks; false when the reader could not use dir (its path limit of 255
 * characters, or on Windows a name outside the ANSI code page).
 * restoreReaderTemp puts back what the user had. */
bool pointReaderTemp(const std::string &dir);
void restoreReaderTemp();
/* For threads that click at once: TEMP is set to dir for good, and
 * pointReaderTemp and restoreReaderTemp leave it alone from now on. */
void fixReaderTemp(const std::string &dir);
/* Where the reader puts its file when TEMP is left alone, and the variable
 * that chose it ("" for the system's default). */
std::string readerTempDirectory(std::string *variable);
/* A path the reader sent, in the form the functions above take. */
std::string readerPath(const char *path);

/* ---- Media types ----------------------------------------------------------- */

/* The system's table of media types and their file name extensions, in
 * the form of mime.types (mimetypes.h): on POSIX systems /etc/mime.types
 * (Debian's media-types), on Windows the registry's MIME\Database\Content
 * Type keys with their Extension values, one line each.  "" when the
 * system has none. */
std::string systemMediaTypes();

/* ---- Window ---------------------------------------------------------------- */

/* Called with the path of every open-attachment message the window
 * receives, during the reader's call. */
using OpenHandler = void (*)(void *user, const char *path);

struct Window;
/* Creates the window the reader sends its open-attachment message to; the
 * value to store in the window slot of MimeHostServices is windowHandle(). */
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
