/*
 * attach.h -- what a click or a menu does with an attachment: open a copy
 * (never what the host library's never-open table names: that is offered
 * for saving instead, with the reason), save one under a
 * name the user picks, save them all into a folder.  The names and the
 * saving are the shared host library's, as mimeview's --extract uses them.
 */
#ifndef MIMEVIEWER_ATTACH_H
#define MIMEVIEWER_ATTACH_H

#include <windows.h>

#include <string>

#include "document.h"

namespace viewer {

/* Each returns a line for the status bar; failures also show a message box. */
std::wstring openAttachment(HWND owner, Document &document, uint32_t id);
std::wstring saveAttachmentAs(HWND owner, Document &document, uint32_t id);
/* Asks the user for a folder; the message must be converted to its end. */
std::wstring saveAllAttachments(HWND owner, Document &document);

} // namespace viewer

#endif /* MIMEVIEWER_ATTACH_H */
