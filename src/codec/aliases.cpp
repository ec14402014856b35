/*
 * Charset names: the aliases mail uses for each charset, mapped to the
 * name the platform's converter knows and to the Windows code page.  The
 * names are compared in lower case; ISO-8859 names in all their spellings
 * are matched by their number.
 */
#include <string.h>

#include "aliases.h"

namespace {

/* Names are held in the records themselves, so that the table needs no
 * relocation and stays read-only in the shared library. */
struct Alias {
  char alias[24];
  char name[20]; /* empty: no charset (ASCII) */
  uint32_t codePage;
};

/* Lower-case aliases.  Legacy names are read as the supersets their
 * senders' systems really used, as browsers and mail programs do: ASCII
 * and Latin-1 as windows-1252, Shift_JIS as windows-31j, gb2312 as GBK,
 * euc-kr and ks_c_5601 as windows-949, tis-620 as windows-874. */
const Alias kAliases[] = {
    {"us-ascii", "CP1252", 1252}, {"ascii", "CP1252", 1252}, {"us", "CP1252", 1252},
    {"ansi_x3.4-1968", "CP1252", 1252}, {"iso646-us", "CP1252", 1252},
    {"csascii", "CP1252", 1252}, {"iso-ir-6", "CP1252", 1252}, {"cp367", "CP1252", 1252},
    {"ibm367", "CP1252", 1252}, {"iso-ir-100", "CP1252", 1252},
    {"iso88591", "CP1252", 1252},
    {"unknown-8bit", "", 0}, {"x-unknown", "", 0}, {"unknown", "", 0},
    {"default", "", 0},
    {"utf-8", "UTF-8", 65001}, {"utf8", "UTF-8", 65001}, {"x-utf-8", "UTF-8", 65001},
    {"unicode-1-1-utf-8", "UTF-8", 65001}, {"unicode11utf8", "UTF-8", 65001},
    {"unicode20utf8", "UTF-8", 65001}, {"x-unicode20utf8", "UTF-8", 65001},
    {"utf-16", "UTF-16", 1201}, {"utf-16le", "UTF-16LE", 1200}, {"utf-16be", "UTF-16BE", 1201},
    {"unicode", "UTF-16", 1201}, {"ucs-2", "UTF-16", 1201},
    {"utf-7", "UTF-7", 65000}, {"unicode-1-1-utf-7", "UTF-7", 65000},
    {"latin1", "CP1252", 1252}, {"l1", "CP1252", 1252},
    {"cp819", "CP1252", 1252}, {"ibm819", "CP1252", 1252},
    {"csisolatin1", "CP1252", 1252},
    {"latin2", "ISO-8859-2", 28592}, {"l2", "ISO-8859-2", 28592},
    {"csisolatin2", "ISO-8859-2", 28592},
    {"iso-ir-101", "ISO-8859-2", 28592},
    {"latin3", "ISO-8859-3", 28593}, {"l3", "ISO-8859-3", 28593},
    {"csisolatin3", "ISO-8859-3", 28593}, {"iso-ir-109", "ISO-8859-3", 28593},
    {"latin4", "ISO-8859-4", 28594}, {"l4", "ISO-8859-4", 28594},
    {"csisolatin4", "ISO-8859-4", 28594}, {"iso-ir-110", "ISO-8859-4", 28594},
    {"cyrillic", "ISO-8859-5", 28595}, {"csisolatincyrillic", "ISO-8859-5", 28595},
    {"iso-ir-144", "ISO-8859-5", 28595},
    {"arabic", "ISO-8859-6", 28596}, {"asmo-708", "ISO-8859-6", 28596},
    {"ecma-114", "ISO-8859-6", 28596}, {"csisolatinarabic", "ISO-8859-6", 28596},
    {"iso-ir-127", "ISO-8859-6", 28596},
    {"greek", "ISO-8859-7", 28597}, {"greek8", "ISO-8859-7", 28597},
    {"ecma-118", "ISO-8859-7", 28597}, {"elot_928", "ISO-8859-7", 28597},
    {"csisolatingreek", "ISO-8859-7", 28597}, {"iso-ir-126", "ISO-8859-7", 28597},
    {"hebrew", "ISO-8859-8", 28598}, {"csisolatinhebrew", "ISO-8859-8", 28598},
    {"iso-ir-138", "ISO-8859-8", 28598}, {"visual", "ISO-8859-8", 28598},
    {"logical", "ISO-8859-8", 28598},
    {"latin5", "CP1254", 1254}, {"l5", "CP1254", 1254}, {"csisolatin5", "CP1254", 1254},
    {"iso-ir-148", "CP1254", 1254}, {"iso88599", "CP1254", 1254},
    {"latin6", "ISO-8859-10", 28600}, {"l6", "ISO-8859-10", 28600},
    {"csisolatin6", "ISO-8859-10", 28600}, {"latin9", "ISO-8859-15", 28605},
    {"csisolatin9", "ISO-8859-15", 28605},
    {"latin-9", "ISO-8859-15", 28605}, {"l9", "ISO-8859-15", 28605},
    {"koi8-r", "KOI8-R", 20866}, {"cskoi8r", "KOI8-R", 20866}, {"koi8", "KOI8-R", 20866},
    {"koi", "KOI8-R", 20866}, {"koi8_r", "KOI8-R", 20866},
    {"koi8-u", "KOI8-U", 21866}, {"koi8-ru", "KOI8-U", 21866},
    {"iso-2022-jp", "ISO-2022-JP", 50220}, {"csiso2022jp", "ISO-2022-JP", 50220},
    {"iso-2022-kr", "ISO-2022-KR", 50225}, {"iso-2022-cn", "ISO-2022-CN", 50227},
    {"shift_jis", "CP932", 932}, {"shift-jis", "CP932", 932},
    {"sjis", "CP932", 932}, {"x-sjis", "CP932", 932},
    {"ms_kanji", "CP932", 932}, {"csshiftjis", "CP932", 932},
    {"windows-31j", "CP932", 932}, {"cp932", "CP932", 932}, {"ms932", "CP932", 932},
    {"euc-jp", "EUC-JP", 20932}, {"eucjp", "EUC-JP", 20932}, {"x-euc-jp", "EUC-JP", 20932},
    {"cseucpkdfmtjapanese", "EUC-JP", 20932},
    {"gb2312", "GBK", 936}, {"gbk", "GBK", 936}, {"cp936", "GBK", 936},
    {"x-gbk", "GBK", 936}, {"csgb2312", "GBK", 936}, {"euc-cn", "GBK", 936},
    {"x-euc-cn", "GBK", 936}, {"chinese", "GBK", 936}, {"gb_2312-80", "GBK", 936},
    {"gb_2312", "GBK", 936}, {"csiso58gb231280", "GBK", 936},
    {"iso-ir-58", "GBK", 936}, {"windows-936", "GBK", 936},
    {"gb18030", "GB18030", 54936},
    {"big5", "BIG5", 950}, {"big-5", "BIG5", 950}, {"csbig5", "BIG5", 950},
    {"cn-big5", "BIG5", 950}, {"x-x-big5", "BIG5", 950}, {"cp950", "BIG5", 950},
    {"big5-hkscs", "BIG5-HKSCS", 950},
    {"euc-kr", "CP949", 949}, {"euckr", "CP949", 949}, {"cseuckr", "CP949", 949},
    {"ks_c_5601-1987", "CP949", 949}, {"ks_c_5601-1989", "CP949", 949},
    {"ks_c_5601", "CP949", 949}, {"ksc5601", "CP949", 949}, {"ksc_5601", "CP949", 949},
    {"korean", "CP949", 949}, {"csksc56011987", "CP949", 949}, {"iso-ir-149", "CP949", 949},
    {"cp949", "CP949", 949}, {"windows-949", "CP949", 949}, {"uhc", "CP949", 949},
    {"tis-620", "CP874", 874}, {"dos-874", "CP874", 874}, {"iso885911", "CP874", 874},
    {"windows-874", "CP874", 874}, {"cp874", "CP874", 874},
    {"ibm866", "CP866", 866}, {"cp866", "CP866", 866}, {"866", "CP866", 866},
    {"csibm866", "CP866", 866},
    {"ibm850", "CP850", 850}, {"cp850", "CP850", 850},
    {"ibm437", "CP437", 437}, {"cp437", "CP437", 437},
    {"macintosh", "MACINTOSH", 10000}, {"mac", "MACINTOSH", 10000},
    {"x-mac-roman", "MACINTOSH", 10000}, {"csmacintosh", "MACINTOSH", 10000},
    {"x-mac-cyrillic", "MAC-CYRILLIC", 10007}, {"mac-cyrillic", "MAC-CYRILLIC", 10007},
    {"maccyrillic", "MAC-CYRILLIC", 10007},
    {"x-mac-ukrainian", "MAC-CYRILLIC", 10007},
    {"x-mac-ce", "MAC-CENTRALEUROPE", 10029},
    {"x-mac-icelandic", "MAC-IS", 10079},
};

/* ISO-8859 parts and their Windows code pages. */
uint32_t mimeIso8859CodePage(int part) {
  switch (part) {
  case 11: return 874;
  case 13: return 28603;
  case 15: return 28605;
  case 16: return 28606;
  default: return part >= 1 && part <= 10 ? (uint32_t)(28590 + part) : 0;
  }
}

/* "iso-8859-N", "iso8859-N", "iso_8859-N", "iso8859N", "8859-N", with a
 * ":year", "-i" or "-e" after it: the part N, or 0. */
int mimeIso8859Part(const char *s) {
  if (strncmp(s, "iso", 3) == 0) {
    s += 3;
    if (*s == '-' || *s == '_') ++s;
  }
  if (strncmp(s, "8859", 4) != 0) return 0;
  s += 4;
  if (*s == '-' || *s == '_') ++s;
  int part = 0, digits = 0;
  while (*s >= '0' && *s <= '9' && digits < 3) part = part * 10 + (*s++ - '0'), ++digits;
  if (digits == 0) return 0;
  if (*s == ':') {
    ++s;
    while (*s >= '0' && *s <= '9') ++s;
  } else if (strcmp(s, "-i") == 0 || strcmp(s, "-e") == 0) {
    s += 2;
  }
  return *s == '\0' && part != 12 && mimeIso8859CodePage(part) != 0 ? part : 0;
}

/* "windows-125N", "cp125N", "x-cp125N", "win-125N", "ms-ee" aside. */
int mimeWindowsPage(const char *s) {
  if (strncmp(s, "x-", 2) == 0) s += 2;
  if (strncmp(s, "windows-", 8) == 0) s += 8;
  else if (strncmp(s, "cp", 2) == 0) s += 2;
  else if (strncmp(s, "win-", 4) == 0) s += 4;
  else return 0;
  if (strncmp(s, "125", 3) != 0 || s[3] < '0' || s[3] > '8' || s[4] != '\0') return 0;
  return 1250 + (s[3] - '0');
}

int mimeIsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':' || c == '+';
}

} // namespace

MimeCharsetName mimeCharsetLookup(const char *parameter, char *scratch, size_t scratchSize) {
  char lower[MIME_CHARSET_NAME_MAX + 1];
  size_t n = 0;
  for (; parameter[n] != '\0' && parameter[n] != '*' && n < MIME_CHARSET_NAME_MAX; ++n) {
    char c = parameter[n];
    lower[n] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
  }
  lower[n] = '\0';
  if (n == 0) return MimeCharsetName{nullptr, 0};
  for (const Alias &a : kAliases)
    if (strcmp(lower, a.alias) == 0)
      return MimeCharsetName{a.name[0] != '\0' ? a.name : nullptr, a.codePage};
  /* Made in scratch: "ISO-8859-" or "WINDOWS-" and the number. */
  int part = mimeIso8859Part(lower);
  int page = part > 0 ? 0 : mimeWindowsPage(lower);
  /* Latin-1, Latin-5 and Thai as the Windows pages that extend them. */
  if (part == 1 || part == 9 || part == 11) {
    page = part == 1 ? 1252 : part == 9 ? 1254 : 874;
    part = 0;
  }
  if ((part > 0 || page > 0) && scratchSize >= 16) {
    const char *prefix = part > 0 ? "ISO-8859-" : page == 874 ? "CP" : "WINDOWS-";
    int number = part > 0 ? part : page;
    size_t k = strlen(prefix);
    memcpy(scratch, prefix, k);
    if (number >= 1000) scratch[k++] = (char)('0' + number / 1000 % 10);
    if (number >= 100) scratch[k++] = (char)('0' + number / 100 % 10);
    if (number >= 10) scratch[k++] = (char)('0' + number / 10 % 10);
    scratch[k++] = (char)('0' + number % 10);
    scratch[k] = '\0';
    return MimeCharsetName{scratch, part > 0 ? mimeIso8859CodePage(part) : (uint32_t)page};
  }
  /* Unknown to the table: offered to the platform as written, when it is a
   * plain name (no "//" option or path can come from the document). */
  for (size_t i = 0; i < n; ++i)
    if (!mimeIsNameByte(lower[i])) return MimeCharsetName{nullptr, 0};
  if (n + 1 > scratchSize) return MimeCharsetName{nullptr, 0};
  memcpy(scratch, lower, n + 1);
  return MimeCharsetName{scratch, 0};
}

int mimeSameCharsetName(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}
