/*
 * mimetypes.h -- a file name extension for a content type, for attachments
 * that come without a name.  The system's table of media types comes
 * first (systemMediaTypes: /etc/mime.types, or the Windows registry), a
 * small built-in table where the system's has no entry.
 */
#ifndef MIMEVIEW_MIMETYPES_H
#define MIMEVIEW_MIMETYPES_H

#include <map>
#include <string>
#include <string_view>

namespace mv {

/* Each type, lower-cased, with its first extension (without a dot). */
using TypeTable = std::map<std::string, std::string>;

/* A table in the form of mime.types read: a type a line, then its
 * extensions, separated by blanks; "#" begins a comment; a type without
 * extensions is passed over, and the first line of a type counts. */
TypeTable readTypeTable(std::string_view text);

/* The extension table gives for type (compared ignoring case, parameters
 * left out), else the built-in table's; "" when neither knows the type. */
std::string extensionIn(const TypeTable &table, const std::string &type);

/* The same with the system's table, read once, on the first question. */
std::string extensionFor(const std::string &type);

} // namespace mv

#endif /* MIMEVIEW_MIMETYPES_H */
