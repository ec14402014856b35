/*
 * tables.h -- the byte tables the decoders share: each byte's value as a
 * hexadecimal digit and as a base64 character, made at compile time.
 */
#ifndef MIME_CODEC_TABLES_H
#define MIME_CODEC_TABLES_H

enum { MIME_B64_SKIP = -1, MIME_B64_PAD = -2 };

/* The value of each byte as a hexadecimal digit, either case; -1 else. */
struct MimeHexValues {
  signed char value[256];
  constexpr MimeHexValues() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 10; ++i) value['0' + i] = (signed char)i;
    for (int i = 0; i < 6; ++i) value['A' + i] = value['a' + i] = (signed char)(10 + i);
  }
};
inline constexpr MimeHexValues kMimeHex;

/* The value of each byte as base64: 0 to 63 for the alphabet,
 * MIME_B64_PAD for "=", MIME_B64_SKIP for the rest. */
struct MimeBase64Values {
  signed char value[256];
  constexpr MimeBase64Values() : value() {
    for (int i = 0; i < 256; ++i) value[i] = MIME_B64_SKIP;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[(unsigned char)alphabet[i]] = (signed char)i;
    value[(unsigned char)'='] = MIME_B64_PAD;
  }
};
inline constexpr MimeBase64Values kMimeBase64;

/* The value of a hexadecimal digit, either case; -1 for any other byte. */
static inline int mimeHexDigit(unsigned char c) { return kMimeHex.value[c]; }

#endif
