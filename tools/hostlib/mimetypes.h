/*
 * mimetypes.h -- a file name extension for a content type, for attachments
 * that come without a name.
 */
#ifndef MIMEVIEW_MIMETYPES_H
#define MIMEVIEW_MIMETYPES_H

#include <string>

namespace mv {

/* The first extension the system's type table (/etc/mime.types) gives for
 * type, compared ignoring case, or a small built-in table's where the
 * system has none; "" when neither knows the type.  Without a leading dot. */
std::string extensionFor(const std::string &type);

} // namespace mv

#endif /* MIMEVIEW_MIMETYPES_H */
