/*
 * report.h -- how mimeview speaks to its user: the exit codes, the one-line
 * messages on standard error, and text from the message made fit to print.
 */
#ifndef MIMEVIEW_REPORT_H
#define MIMEVIEW_REPORT_H

#include <stddef.h>

#include <string>

namespace mv {

/* Exit codes, also listed by --help, the man page and the README. */
enum Exit {
  kExitOk = 0,
  kExitFailure = 1,     /* the output could not be written, or no memory */
  kExitUsage = 2,       /* a wrong command line */
  kExitInput = 3,       /* the message is missing or unreadable */
  kExitLibrary = 4,     /* the reader or decoder library is missing or unusable */
  kExitStopped = 5,     /* the reader stopped before the end of the message */
  kExitNoAttachment = 6,/* no attachment with that number */
  kExitSave = 7,        /* an attachment could not be saved */
  kExitExists = 8       /* a file is in the way and --force was not given */
};

/* "mimeview: message" on standard error. */
void error(const std::string &message);
void warning(const std::string &message);
/* The same with a pointer to --help; returns kExitUsage. */
int usageError(const std::string &message);

/* A name from the message, fit for a one-line report: C0 controls and DEL
 * as ^X, UTF-8 encoded C1 controls as "?", bidi controls (U+202E, the
 * right-to-left override, and the others that reorder text) as
 * "^[U+202E]". */
std::string printable(const std::string &text);

/* "1 byte", "2 bytes". */
std::string plural(size_t n, const char *one);

} // namespace mv

#endif /* MIMEVIEW_REPORT_H */
