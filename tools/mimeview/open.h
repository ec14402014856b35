/*
 * open.h -- an attachment handed to the desktop's handler, as a mail
 * reader's double click does: saved in a private temporary directory
 * under its decoded, safe name and opened with xdg-open (ShellExecuteW on
 * Windows).  Nothing that would run as a program is handed over.
 */
#ifndef MIMEVIEW_OPEN_H
#define MIMEVIEW_OPEN_H

#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "options.h"
#include "tokens.h"

namespace mv {

/* Why a file may not be opened ("" when it may): its name's extension,
 * its type or its first bytes say it is a program or a script. */
std::string whyNotOpened(const std::string &name, const std::string &type,
                         std::string_view start);

/* Saves label o.openNumber and opens it; the exit status. */
int openAttachment(Session &session, const std::vector<Label> &labels, const Options &o);

} // namespace mv

#endif /* MIMEVIEW_OPEN_H */
