/*
 * partname.h -- the file name a part's own header block gives, read from
 * the message itself: what the reader's label does not carry (RFC 2231
 * continuations, filename*0*=...; filename*1*=...) or carries cut short.
 */
#ifndef MIMEVIEW_PARTNAME_H
#define MIMEVIEW_PARTNAME_H

#include <stddef.h>

#include <string>
#include <string_view>

namespace mv {

/* The most of a header block read on either side of a row's start. */
constexpr size_t kHeaderLook = 16 * 1024;
/* The longest name taken from a header block, in bytes: file systems take
 * 255, and uniqueName may add a number. */
constexpr size_t kPartNameMax = 200;

/* The header block around row, the offset in bytes where the reader's row
 * begins (at a header line of the block).  The block begins after the
 * last empty line or "--" line before row, or at the first whole line of
 * bytes when there is none (at bytes' first byte when atMessageStart); it
 * ends before the first empty line or "--" line from row on, or with
 * bytes. */
std::string_view headerBlockAround(std::string_view bytes, size_t row, bool atMessageStart);

/* The file name a header block gives, in UTF-8; "" when it gives none.
 * The filename parameter of its first Content-Disposition field, else the
 * name parameter of its first Content-Type field; of a parameter, its
 * RFC 2231 sections (name*0, name*1*, ...: joined in the order of their
 * numbers, the first of a number kept, in the charset section 0 names),
 * else its RFC 2231 value (name*=), else its plain value, decoded as a
 * label's name is (decodeName).  A name longer than kPartNameMax bytes is cut,
 * keeping its extension. */
std::string headerBlockName(std::string_view block);

/* The type/subtype of the block's first Content-Type field, as written;
 * "" when it has none. */
std::string headerBlockType(std::string_view block);

/* A parameter of the block's first field called field (its plain or
 * quoted value, as written): the charset of a Content-Type.  "" when
 * there is none. */
std::string headerBlockParameter(std::string_view block, std::string_view field,
                                 const std::string &name);

/* The value of the block's first field called field, unfolded and
 * trimmed; "" when there is none.  For Content-ID. */
std::string headerBlockField(std::string_view block, std::string_view field);

} // namespace mv

#endif /* MIMEVIEW_PARTNAME_H */
