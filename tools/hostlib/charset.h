/*
 * charset.h -- text from the message made UTF-8 by the reader's codecs:
 * runs in an unknown 8-bit charset (read as windows-1252), RFC 2047
 * encoded words in header lines and RFC 2231 values in file names.
 * Nothing here fails: bytes that cannot be decoded are kept or replaced
 * (U+FFFD), never dropped silently.
 */
#ifndef MIMEVIEW_CHARSET_H
#define MIMEVIEW_CHARSET_H

#include <string>
#include <string_view>

namespace mv {

/* Whether s is well-formed UTF-8 (no overlong two-byte forms). */
bool isUtf8(std::string_view s);

/* s read as windows-1252, in UTF-8.  The five bytes windows-1252 leaves
 * undefined become U+FFFD. */
std::string windows1252ToUtf8(std::string_view s);

/* s as it is when it is UTF-8, otherwise read as windows-1252. */
std::string toUtf8(std::string_view s);

/* bytes in the named charset (through the reader's alias table, then any
 * name the platform's converter knows), in UTF-8; bytes that cannot be
 * converted become U+FFFD.  False, *out untouched, when the charset is
 * unknown.  ISO-8859-1 and US-ASCII are read as windows-1252, as mail
 * readers do. */
bool charsetToUtf8(std::string_view charset, std::string_view bytes, std::string *out);

/* bytes in the named charset in UTF-8, as charsetToUtf8 gives them; in an
 * unknown charset each run is kept when it is UTF-8 and read as
 * windows-1252 otherwise, as the reader reads it; with no charset, as
 * toUtf8 gives them. */
std::string textInCharset(std::string_view charset, std::string_view bytes);

/* RFC 2231 percent-encoded text as the bytes it stands for; a "%" not
 * followed by two hex digits is kept as it stands. */
std::string percentDecoded(std::string_view value);

/* A header line with its RFC 2047 encoded words (=?charset?B|Q?text?=)
 * decoded, the white space between two adjacent words dropped, and the
 * rest of the line kept where it is UTF-8 and read as windows-1252
 * otherwise, as the reader shows it.  A malformed word (bad base64, no
 * end) is kept as it stands. */
std::string decodeHeaderText(std::string_view text);

/* A name's value without the header's folds: each line end and the blanks
 * after it dropped, as the reader reads a name. */
std::string withoutFolds(std::string_view name);

/* A file name from a label, in UTF-8: the header's folds dropped, then an
 * RFC 2231 value (charset'language'percent-encoded) decoded, else its
 * encoded words decoded as in decodeHeaderText. */
std::string decodeName(std::string_view name);

} // namespace mv

#endif /* MIMEVIEW_CHARSET_H */
