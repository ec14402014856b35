/*
 * charset.h -- text from the message made UTF-8: runs in an unknown 8-bit
 * charset (read as windows-1252), RFC 2047 encoded words in header lines
 * and RFC 2231 values in file names.  Nothing here fails: bytes that
 * cannot be decoded are kept or replaced, never dropped silently.
 */
#ifndef MIMEVIEW_CHARSET_H
#define MIMEVIEW_CHARSET_H

#include <string>
#include <string_view>

namespace mv {

/* Whether s is well-formed UTF-8 (no overlong two-byte forms). */
bool isUtf8(std::string_view s);

/* s read as windows-1252, in UTF-8.  The five bytes windows-1252 leaves
 * undefined become the C1 controls of the same value, as Windows maps
 * them. */
std::string windows1252ToUtf8(std::string_view s);

/* s as it is when it is UTF-8, otherwise read as windows-1252. */
std::string toUtf8(std::string_view s);

/* bytes in the named charset (any name iconv knows, or on Windows one of
 * the usual mail charsets), in UTF-8; bytes that cannot be converted
 * become "_".  False, *out untouched, when the charset is unknown.
 * ISO-8859-1 and US-ASCII are read as windows-1252, as mail readers do. */
bool charsetToUtf8(std::string_view charset, std::string_view bytes, std::string *out);

/* bytes in the named charset in UTF-8, as charsetToUtf8 gives them; in an
 * unknown charset the ASCII bytes are kept and the others become "_"; with
 * no charset, as toUtf8 gives them. */
std::string textInCharset(std::string_view charset, std::string_view bytes);

/* RFC 2231 percent-encoded text as the bytes it stands for; a "%" not
 * followed by two hex digits is kept as it stands. */
std::string percentDecoded(std::string_view value);

/* A header line with its RFC 2047 encoded words (=?charset?B|Q?text?=)
 * decoded, the white space between two adjacent words dropped, and the
 * rest of the line as toUtf8 gives it.  A malformed word (bad base64, a
 * bad =XX, no end) is kept as it stands; a word in an unknown charset
 * keeps its ASCII bytes and shows "_" for the others. */
std::string decodeHeaderText(std::string_view text);

/* A file name from a label, in UTF-8: an RFC 2231 value
 * (charset'language'percent-encoded) decoded, else its encoded words
 * decoded as in decodeHeaderText. */
std::string decodeName(std::string_view name);

} // namespace mv

#endif /* MIMEVIEW_CHARSET_H */
