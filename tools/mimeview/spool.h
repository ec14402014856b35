/*
 * spool.h -- standard input as a file: the reader seeks (a click goes back
 * to its attachment), so a message piped in is copied to a private
 * temporary file first, and memory stays flat whatever its size.
 */
#ifndef MIMEVIEW_SPOOL_H
#define MIMEVIEW_SPOOL_H

#include <string>

namespace mv {

/* Makes standard input readable by name: a regular file already is (its
 * descriptor's path); anything else is copied into a temporary file in
 * TEMP, TMPDIR or the system's directory, readable by its owner only.
 * On Linux that file has no name from the moment it is made (it is
 * removed and kept open), so nothing is left behind on any exit, a
 * signal's included; elsewhere it is removed at exit and on a stop.
 * A message stops at the reader's 2 GiB with the reason a file that large
 * gets, and its copy is removed; a mailbox (mbox: read as one whatever it
 * begins with, or input that begins like one) is read to its end.
 * Returns the path to open, or "" with a reason. */
std::string spoolStandardInput(bool mbox, std::string *error);

} // namespace mv

#endif /* MIMEVIEW_SPOOL_H */
