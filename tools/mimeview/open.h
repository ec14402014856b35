/*
 * open.h -- an attachment handed to the desktop's handler, as a mail
 * reader's double click does: saved in a private temporary directory
 * under its decoded, safe name and opened with xdg-open (ShellExecuteW on
 * Windows).  Nothing the host library's never-open table names is
 * handed over.
 */
#ifndef MIMEVIEW_OPEN_H
#define MIMEVIEW_OPEN_H

#include <string>
#include <vector>

#include "host.h"
#include "options.h"
#include "tokens.h"

namespace mv {

/* Saves label o.openNumber and opens it; the exit status. */
int openAttachment(Session &session, const std::vector<Label> &labels, const Options &o);

} // namespace mv

#endif /* MIMEVIEW_OPEN_H */
