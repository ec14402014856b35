/*
 * neveropen.cpp -- the one table of what is never opened, and the checks
 * of names, types and first bytes against it.
 */
#include "neveropen.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ascii.h"
#include "labelview.h"
#include "platform.h"

namespace mv {

namespace {

/* ---- The table ---------------------------------------------------------------- */

/* What the user reads after "it is ". */
const char kIsProgram[] = "a program or a script: it would run";
const char kIsWebPage[] = "an html document: its scripts would run in the browser";
const char kIsSvg[] = "an svg image: its scripts would run in the browser";
const char kIsXml[] = "an xml document: its scripts and style sheets would run in the browser";
const char kIsHelp[] = "a help file: its scripts would run";
const char kIsMacroDocument[] = "an office document with macros: they would run";
const char kIsAddIn[] = "an Excel add-in: a program Excel would run";
const char kIsInstaller[] = "an installer or a package: opening it installs programs";
const char kIsCertificate[] = "a certificate: opening it offers to trust it";
const char kIsDiskImage[] = "a disk image: opening it mounts a drive whose programs would run";

/* Extensions, without the dot, by what opening them does.  The programs
 * and scripts are those mail programs commonly block as attachments, with what other
 * desktops run or hand to an interpreter. */
struct Entry {
  // The kind of danger, which zipEntry uses to decide whether a file inside an archive counts.
  Hazard hazard;
  // Put between "it is " and the extension or type in brackets, so it must read on from those
  // words and carry no full stop.
  const char *reason;
  // Ends with nullptr, which is where listed stops; a list without it would be read past its end.
  const char *const *extensions;
};

// Entries must be lower case and without a dot, as extensionOf returns them. One written any other
// way would not match.
const char *const kPrograms[] = {
    /* Windows programs, libraries, shortcuts and scripts */
    "exe", "com", "scr", "pif", "cpl", "dll", "sys", "drv", "ocx", "msc", "gadget",
    "application", "appref-ms", "xbap", "lnk", "url", "website", "scf", "shb", "shs", "xnk",
    "library-ms", "searchconnector-ms", "settingcontent-ms", "appcontent-ms", "bat", "cmd",
    "vb", "vbs", "vbe", "js", "jse", "wsf", "wsh", "wsc", "ws", "sct", "hta", "htc", "ps1",
    "ps1xml", "ps2", "ps2xml", "psc1", "psc2", "psd1", "psdm1", "psm1", "pssc", "msh",
    "msh1", "msh2", "mshxml", "msh1xml", "msh2xml", "cdxml", "reg", "inf", "ins", "isp",
    "its", "job", "wsb", "udl", "theme", "diagcab", "printerexport", "bgi", "cnt", "grp",
    "hpj", "mcf", "ops", "osd", "pcd", "plg", "prf", "prg", "tmp", "vsmacros", "vsw",
    "webpnp", "fxp", "ade", "adp", "bas", "mad", "maf", "mag", "mam", "maq", "mar", "mas",
    "mat", "mau", "mav", "maw", "mda", "mdb", "mde", "mdt", "mdw", "mdz", "accde", "pst",
    "asp", "aspx", "asx", "vbp", "csh", "ksh",
    /* other desktops' programs and scripts, and interpreters' files */
    "sh", "bash", "zsh", "fish", "command", "tool", "desktop", "run", "app", "action",
    "workflow", "scpt", "applescript", "elf", "so", "dylib", "ko", "py", "pyc", "pyo",
    "pyw", "pyz", "pyzw", "pl", "pm", "rb", "php", "lua", "tcl", "jar", "jnlp", "class",
    "pkg", "mpkg", "xpi", "crx", nullptr};
const char *const kWebPages[] = {"html", "htm", "shtml", "xhtml", "xht", "mht", "mhtml",
                                 nullptr};
const char *const kSvg[] = {"svg", "svgz", nullptr};
const char *const kXml[] = {"xml", "xsl", "xslt", nullptr};
const char *const kHelp[] = {"chm", "hlp", nullptr};
const char *const kMacros[] = {"docm", "dotm", "xlsm", "xltm", "xlsb", "xlam", "pptm",
                               "potm", "ppam", "ppsm", "sldm", nullptr};
const char *const kAddIns[] = {"xll", nullptr};
const char *const kInstallers[] = {"msi", "msix", "msixbundle", "appx", "appxbundle", "msp",
                                   "mst", "msu", "cab", "deb", "rpm", "appimage", "apk",
                                   "xapk", "snap", "flatpak", "flatpakref", "vsix", nullptr};
const char *const kCertificates[] = {"cer", "crt", "der", nullptr};
const char *const kDiskImages[] = {"iso", "img", "vhd", "vhdx", "dmg", "udf", "vmdk", nullptr};

// byName takes the first row that lists the extension, so for an extension in two lists the
// earlier row gives the hazard and the reason.
const Entry kByName[] = {
    {Hazard::Program, kIsProgram, kPrograms},
    {Hazard::WebPage, kIsWebPage, kWebPages},
    {Hazard::ActiveDocument, kIsSvg, kSvg},
    {Hazard::ActiveDocument, kIsXml, kXml},
    {Hazard::Program, kIsHelp, kHelp},
    {Hazard::Macros, kIsMacroDocument, kMacros},
    {Hazard::Macros, kIsAddIn, kAddIns},
    {Hazard::Installer, kIsInstaller, kInstallers},
    {Hazard::Installer, kIsCertificate, kCertificates},
    {Hazard::DiskImage, kIsDiskImage, kDiskImages},
};

/* Content types, compared without their parameters.  Office types with
 * macros all carry "macroenabled". */
struct TypeEntry {
  // Lower case and without parameters, because byType compares it exactly with a type brought to
  // that form.
  const char *type;
  Hazard hazard;
  const char *reason;
};
// For names that give nothing away: a part called "data" is still refused when its type stands
// here.
const TypeEntry kTypes[] = {
    {"application/x-msdownload", Hazard::Program, kIsProgram},
    {"application/x-msdos-program", Hazard::Program, kIsProgram},
    {"application/x-dosexec", Hazard::Program, kIsProgram},
    {"application/x-ms-dos-executable", Hazard::Program, kIsProgram},
    {"application/vnd.microsoft.portable-executable", Hazard::Program, kIsProgram},
    {"application/x-executable", Hazard::Program, kIsProgram},
    {"application/x-pie-executable", Hazard::Program, kIsProgram},
    {"application/x-elf", Hazard::Program, kIsProgram},
    {"application/x-sharedlib", Hazard::Program, kIsProgram},
    {"application/x-mach-binary", Hazard::Program, kIsProgram},
    {"application/x-ms-shortcut", Hazard::Program, kIsProgram},
    {"application/x-ms-application", Hazard::Program, kIsProgram},
    {"application/x-bat", Hazard::Program, kIsProgram},
    {"application/bat", Hazard::Program, kIsProgram},
    {"application/x-sh", Hazard::Program, kIsProgram},
    {"application/x-shellscript", Hazard::Program, kIsProgram},
    {"application/x-csh", Hazard::Program, kIsProgram},
    {"text/x-sh", Hazard::Program, kIsProgram},
    {"text/x-shellscript", Hazard::Program, kIsProgram},
    {"application/javascript", Hazard::Program, kIsProgram},
    {"application/x-javascript", Hazard::Program, kIsProgram},
    {"application/ecmascript", Hazard::Program, kIsProgram},
    {"text/javascript", Hazard::Program, kIsProgram},
    {"text/ecmascript", Hazard::Program, kIsProgram},
    {"text/jscript", Hazard::Program, kIsProgram},
    {"application/x-vbscript", Hazard::Program, kIsProgram},
    {"text/vbscript", Hazard::Program, kIsProgram},
    {"application/hta", Hazard::Program, kIsProgram},
    {"application/x-powershell", Hazard::Program, kIsProgram},
    {"application/x-python", Hazard::Program, kIsProgram},
    {"application/x-python-code", Hazard::Program, kIsProgram},
    {"text/x-python", Hazard::Program, kIsProgram},
    {"application/x-perl", Hazard::Program, kIsProgram},
    {"text/x-perl", Hazard::Program, kIsProgram},
    {"application/x-ruby", Hazard::Program, kIsProgram},
    {"application/x-php", Hazard::Program, kIsProgram},
    {"application/java-archive", Hazard::Program, kIsProgram},
    {"application/x-java-archive", Hazard::Program, kIsProgram},
    {"application/x-java-jnlp-file", Hazard::Program, kIsProgram},
    {"application/x-desktop", Hazard::Program, kIsProgram},
    {"text/html", Hazard::WebPage, kIsWebPage},
    {"application/xhtml+xml", Hazard::WebPage, kIsWebPage},
    {"application/x-mimearchive", Hazard::WebPage, kIsWebPage},
    {"image/svg+xml", Hazard::ActiveDocument, kIsSvg},
    {"text/xml", Hazard::ActiveDocument, kIsXml},
    {"application/xml", Hazard::ActiveDocument, kIsXml},
    {"text/xsl", Hazard::ActiveDocument, kIsXml},
    {"application/xslt+xml", Hazard::ActiveDocument, kIsXml},
    {"application/vnd.ms-htmlhelp", Hazard::Program, kIsHelp},
    {"application/x-msi", Hazard::Installer, kIsInstaller},
    {"application/x-ms-installer", Hazard::Installer, kIsInstaller},
    {"application/msix", Hazard::Installer, kIsInstaller},
    {"application/msixbundle", Hazard::Installer, kIsInstaller},
    {"application/appx", Hazard::Installer, kIsInstaller},
    {"application/appxbundle", Hazard::Installer, kIsInstaller},
    {"application/vnd.ms-appx", Hazard::Installer, kIsInstaller},
    {"application/x-debian-package", Hazard::Installer, kIsInstaller},
    {"application/vnd.debian.binary-package", Hazard::Installer, kIsInstaller},
    {"application/x-rpm", Hazard::Installer, kIsInstaller},
    {"application/x-redhat-package-manager", Hazard::Installer, kIsInstaller},
    {"application/vnd.android.package-archive", Hazard::Installer, kIsInstaller},
    {"application/x-appimage", Hazard::Installer, kIsInstaller},
    {"application/vnd.appimage", Hazard::Installer, kIsInstaller},
    {"application/x-x509-ca-cert", Hazard::Installer, kIsCertificate},
    {"application/x-apple-diskimage", Hazard::DiskImage, kIsDiskImage},
    {"application/x-iso9660-image", Hazard::DiskImage, kIsDiskImage},
    {"application/x-cd-image", Hazard::DiskImage, kIsDiskImage},
    {"application/x-raw-disk-image", Hazard::DiskImage, kIsDiskImage},
};

/* Extensions that make a second one after them a disguise ("report.pdf"
 * then ".exe" far to the right), and the ends that may follow them. */
const char *const kLooksLike[] = {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt",
                                  "ods", "odp", "rtf", "txt", "csv", "jpg", "jpeg", "png",
                                  "gif", "bmp", "tif", "tiff", "mp3", "mp4", "wav", "avi",
                                  "mov", nullptr};
// Compression, archive and signature ends are an honest second extension, so "report.pdf.gz" is
// not taken for a disguise.
const char *const kWrappers[] = {"gz", "bz2", "xz", "zst", "zip", "7z", "p7m", "p7s",
                                 "sig", "asc", nullptr};

// The whole word must match. An empty word, from a name without an extension, matches nothing, as
// no list holds an empty string.
bool listed(const char *const *list, std::string_view word) {
  for (; *list != nullptr; ++list)
    if (word == *list) return true;
  return false;
}

/* ---- Names ------------------------------------------------------------------------ */

/* The extension after the last dot, lowered; "" when there is none. */
std::string extensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string_view ext = name.substr(dot + 1);
  // The last dot was in a directory's name: "v1.2/readme" has no extension.
  if (ext.find_first_of("/\\") != std::string_view::npos) return "";
  return lowered(ext);
}

/* The code point of a bidirectional control in UTF-8 at name[i] (U+061C,
 * U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which shows what
 * follows it reversed or moved: "invoice<U+202E>fdp.exe" reads
 * "invoiceexe.pdf"; 0 when there is none. */
unsigned bidiControlAt(std::string_view name, size_t i) {
  // The bounds are checked before each read, so a character cut off at the end of the name gives
  // 0.
  if (i + 1 >= name.size()) return 0;
  unsigned char a = static_cast<unsigned char>(name[i]);
  unsigned char b = static_cast<unsigned char>(name[i + 1]);
  if (a == 0xD8 && b == 0x9C) return 0x061C;
  if (a != 0xE2 || i + 2 >= name.size()) return 0;
  unsigned char c = static_cast<unsigned char>(name[i + 2]);
  // Joins the low six bits of the second and third bytes under the lead byte's 0x2000. E2 80 AE
  // gives 0x2000 + 0 + 0x2E = 0x202E, and E2 81 A6 gives 0x2000 + 0x40 + 0x26 = 0x2066.
  unsigned code = 0x2000 | (b & 0x3Fu) << 6 | (c & 0x3Fu);
  // The third byte picks out the controls, because E2 80 also begins dashes, quotation marks and
  // blanks.
  if (b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE))) return code;
  if (b == 0x81 && c >= 0xA6 && c <= 0xA9) return code;
  return 0;
}

bool holdsBidiControl(std::string_view name) {
  // Stepping by bytes gives no false match in valid UTF-8: D8 and E2 only begin a character and do
  // not occur inside one.
  for (size_t i = 0; i < name.size(); ++i)
    if (bidiControlAt(name, i) != 0) return true;
  return false;
}

/* The length of a blank (space, tab, no-break space, the spaces from
 * U+2000 to U+200B, U+3000, U+FEFF) that ends name; 0 when none does. */
size_t trailingBlank(std::string_view name) {
  // Measures one blank in bytes, not the whole run, so callers repeat it until it returns 0.
  if (name.empty()) return 0;
  char last = name.back();
  if (last == ' ' || last == '\t') return 1;
  auto endsWith = [&name](std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
  };
  if (endsWith("\xc2\xa0")) return 2;
  if (endsWith("\xe3\x80\x80") || endsWith("\xef\xbb\xbf")) return 3;
  // E2 80 followed by 80 to 8B is U+2000 to U+200B. The upper bound alone is enough, since a
  // continuation byte is not below 0x80.
  if (name.size() >= 3 && static_cast<unsigned char>(name[name.size() - 3]) == 0xE2 &&
      static_cast<unsigned char>(name[name.size() - 2]) == 0x80 &&
      static_cast<unsigned char>(name.back()) <= 0x8B)
    return 3;
  return 0;
}

/* PATHEXT names what this system runs beyond the table. */
bool inPathExt(const std::string &ext) {
  // Where the variable is not set, as is usual outside Windows, only the table counts.
  const char *pathext = getenv("PATHEXT");
  if (pathext == nullptr || ext.empty()) return false;
  std::string list = lowered(pathext);
  size_t start = 0;
  // The list looks like ".COM;.EXE;.PY". At its last item end becomes the list's size and start
  // goes one past it, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (!item.empty() && item[0] == '.') item.erase(0, 1);
    if (item == ext) return true;
    start = end + 1;
  }
  return false;
}

// Judges a name by its text alone, and the first rule that applies gives the reason. An empty name
// is no objection, so callers can pass names they may not have.
Refusal byName(std::string_view name) {
  if (name.empty()) return {};
  // This and the next test come before the extension is looked up, because both tricks make the
  // extension misleading: for "setup.exe." it would be empty, and for "setup.exe " it would be
  // "exe " with a blank, which the table does not list.
  if (holdsBidiControl(name))
    return {Hazard::HiddenEnd,
            "its name holds a right-to-left control, which shows its end reversed"};
  if (name.back() == '.' || trailingBlank(name) > 0)
    return {Hazard::HiddenEnd, "its name ends in a dot or a blank, which hides its real end"};
  std::string ext = extensionOf(name);
  for (const Entry &entry : kByName)
    if (listed(entry.extensions, ext))
      return {entry.hazard, std::string("it is ") + entry.reason + " (." + ext + ")"};
  // Asked after the table, so that an extension in both keeps the table's more exact reason.
  if (inPathExt(ext))
    return {Hazard::Program, std::string("it is ") + kIsProgram + " (." + ext + ")"};
  if (!ext.empty()) {
    // Takes off the extension and its dot; this relies on lowered keeping the length. "report.pdf
    // .xyz" leaves "report.pdf   ", which without its blanks ends in "pdf", so the name is refused
    // although "xyz" is in no list.
    std::string_view stem = name.substr(0, name.size() - ext.size() - 1);
    /* Blanks between the two ends push the real one out of sight. */
    while (!stem.empty() && trailingBlank(stem) > 0) stem.remove_suffix(trailingBlank(stem));
    std::string inner = extensionOf(stem);
    // An extension given twice, as in "photo.jpg.jpg", hides nothing and passes.
    if (listed(kLooksLike, inner) && !listed(kWrappers, ext) && ext != inner)
      return {Hazard::HiddenEnd, "its name puts a second extension (." + ext + ") after ." +
                                     inner + ", which hides its real end"};
  }
  return {};
}

/* ---- Types -------------------------------------------------------------------------- */

Refusal byType(std::string_view type) {
  // Brings the type to the table's form: " Text/HTML ; charset=utf-8" becomes "text/html". A type
  // that is empty or only blanks gives no refusal.
  std::string t = lowered(type.substr(0, type.find(';')));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  size_t begin = t.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  t.erase(0, begin);
  const TypeEntry *found = nullptr;
  // Static because found may point to it. Its own type is left empty, as the reason below quotes
  // the attachment's type.
  static const TypeEntry kMacroType = {"", Hazard::Macros, kIsMacroDocument};
  for (const TypeEntry &entry : kTypes)
    if (t == entry.type) found = &entry;
  // Looked for last, so that it overrides a row of the table, and anywhere in the type, because
  // these types differ before and after the word, as
  // "application/vnd.ms-excel.sheet.macroenabled.12" does.
  if (t.find("macroenabled") != std::string::npos) found = &kMacroType;
  if (found == nullptr) return {};
  return {found->hazard, std::string("it is ") + found->reason + " (its type is " + t + ")"};
}

/* ---- Content ------------------------------------------------------------------------ */

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

// The caller must have checked that at + 1 is inside b. The bytes go through uint8_t because char
// may be signed, and a byte such as 0xFF would otherwise fill the upper bits.
uint32_t little16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t little32(std::string_view b, size_t at) {
  // Low half first: the bytes 78 56 34 12 give 0x5678 and 0x1234, joined to 0x12345678. Four bytes
  // from at must be inside b.
  return little16(b, at) | little16(b, at + 2) << 16;
}

/* What a zip's entry name says of the archive; None for plain data. */
Refusal zipEntry(std::string_view entry) {
  // The end is lowered before the comparison, so tail must be given in lower case.
  auto endsWith = [&entry](std::string_view tail) {
    return entry.size() >= tail.size() && lowered(entry.substr(entry.size() - tail.size())) == tail;
  };
  // An archive's format shows in the entries it must hold, so the fixed names of Java, Android and
  // Windows packages come first, whatever the file itself is called.
  if (entry == "META-INF/MANIFEST.MF")
    return {Hazard::Program, "it holds a Java program: it would run"};
  if (entry == "AndroidManifest.xml" || entry == "classes.dex")
    return {Hazard::Installer, "it holds an Android package: opening it installs programs"};
  if (endsWith("appxmanifest.xml") || endsWith("appxbundlemanifest.xml") ||
      endsWith("appxblockmap.xml"))
    return {Hazard::Installer, "it holds a Windows app package: opening it installs programs"};
  if (endsWith("vbaproject.bin"))
    return {Hazard::Macros, "it holds office macros: they would run"};
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole entry is the
  // base. A directory entry ends in a slash and leaves an empty base, which byName passes.
  std::string_view base = entry.substr(entry.find_last_of('/') + 1);
  Refusal inner = byName(base);
  // The other hazards are let through on purpose of the format: an ordinary docx is a zip full of
  // .xml entries, and refusing ActiveDocument here would refuse every such document.
  if (inner.hazard == Hazard::Program || inner.hazard == Hazard::Installer ||
      inner.hazard == Hazard::Macros)
    return {inner.hazard, "it is an archive that holds a program (" + std::string(base) + ")"};
  return {};
}

/* The entries a zip's local headers name, from its start while their
 * sizes are known, and its central directory's, wherever bytes holds one. */
Refusal byZip(std::string_view head, std::string_view tail) {
  size_t at = 0;
  // A local header has 30 fixed bytes before its name. The test keeps the reads of its fields
  // inside head, and the signature ends the walk at the first thing that is not an entry.
  while (at + 30 <= head.size() && head.compare(at, 4, "PK\x03\x04") == 0) {
    size_t nameLength = little16(head, at + 26), extra = little16(head, at + 28);
    if (at + 30 + nameLength > head.size()) break;
    Refusal r = zipEntry(head.substr(at + 30, nameLength));
    if (r.hazard != Hazard::None) return r;
    /* A size given after the data (flag bit 3) cannot be skipped. */
    if (little16(head, at + 6) & 8) break;
    // Steps over the name, the extra field and the compressed data to the next header: with a name
    // of 11 bytes, no extra field and 100 bytes of data, at moves on by 141.
    at += 30 + nameLength + extra + little32(head, at + 18);
  }
  // The central directory stands at the end of a zip, so tail usually holds it in a large file and
  // head in a small one. It names entries the walk above could not reach.
  for (std::string_view bytes : {head, tail}) {
    for (size_t i = bytes.find("PK\x01\x02"); i != std::string_view::npos && i + 46 <= bytes.size();
         i = bytes.find("PK\x01\x02", i + 4)) {
      // A directory record has 46 fixed bytes before its name, checked by the loop's condition;
      // the name's own length needs the second check.
      size_t nameLength = little16(bytes, i + 28);
      if (i + 46 + nameLength > bytes.size()) break;
      Refusal r = zipEntry(bytes.substr(i + 46, nameLength));
      if (r.hazard != Hazard::None) return r;
    }
  }
  return {};
}

/* An OLE compound file is an installer when its root entry's class is
 * the Windows Installer's (a package, a patch, a transform), and holds
 * macros when any entry is named _VBA_PROJECT. */
Refusal byCompoundFile(std::string_view head, std::string_view tail) {
  /* {000C1084-0000-0000-C000-000000000046} and its neighbours 82 and 86,
   * after their first byte. */
  static const char kInstallerClass[] =
      "\x10\x0c\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46";
  // The last header field read here is the four bytes at 0x30, which end at 0x34.
  if (head.size() >= 0x34) {
    unsigned shift = little16(head, 0x1E);
    // The header fills the first sector, so sector n begins at (n + 1) times the sector size: with
    // a shift of 9 (512 bytes), sector 1 begins at 1024. A shift of 16 or more is replaced by 9 to
    // keep the operation defined, and the next test then turns it away.
    size_t directory = (static_cast<size_t>(little32(head, 0x30)) + 1) << (shift < 16 ? shift : 9);
    if (shift >= 7 && shift < 16 && directory + 0x60 <= head.size()) {
      // The root is the directory's first entry and has its class at 0x50. The 16 bytes end at
      // 0x60, the length the test above made sure of.
      std::string_view clsid = head.substr(directory + 0x50, 16);
      unsigned char first = static_cast<unsigned char>(clsid[0]);
      if ((first == 0x82 || first == 0x84 || first == 0x86) &&
          clsid.substr(1) == std::string_view(kInstallerClass, sizeof kInstallerClass - 1))
        return {Hazard::Installer, "it holds a Windows installer: opening it installs programs"};
    }
  }
  static const char kVba[] = "_\0V\0B\0A\0_\0P\0R\0O\0J\0E\0C\0T\0";
  // Entry names are stored in UTF-16, low byte first, so a zero follows each letter. The length is
  // given because a plain C string would end at the first of those zeros.
  std::string_view vba(kVba, sizeof kVba - 1);
  if (head.find(vba) != std::string_view::npos || tail.find(vba) != std::string_view::npos)
    return {Hazard::Macros, "it holds office macros: they would run"};
  return {};
}

/* A page a browser would take for html, svg or xml: its first tag after
 * a byte order mark and blanks. */
Refusal byMarkup(std::string_view head) {
  // The mark has to go before the blanks: it is not among the characters skipped next, and would
  // hide the tag behind it.
  if (startsWith(head, "\xef\xbb\xbf")) head.remove_prefix(3);
  size_t start = head.find_first_not_of(" \t\r\n\f");
  if (start == std::string_view::npos) return {};
  // 16 bytes are enough for the longest start compared below, "<!doctype html" with 14, and
  // lowering them makes the tags match in any case.
  std::string text = lowered(head.substr(start, 16));
  static const char *const kPages[] = {"<!doctype html", "<html", "<head", "<body", "<script",
                                       "<iframe"};
  for (const char *tag : kPages)
    if (startsWith(text, tag))
      return {Hazard::WebPage, "it holds an html document: its scripts would run in the browser"};
  if (startsWith(text, "<svg"))
    return {Hazard::ActiveDocument, "it holds an svg image: its scripts would run in the browser"};
  // An xhtml or svg file that opens with an xml declaration is refused here as xml, without a look
  // at its root tag.
  if (startsWith(text, "<?xml"))
    return {Hazard::ActiveDocument,
            "it holds an xml document: its scripts and style sheets would run in the browser"};
  return {};
}

// Goes by the first bytes, whatever the name and the type claim. Fixed signatures come first, the
// two container formats are then searched for what they hold, and only what matches none of these
// is tried as markup.
Refusal byContent(std::string_view head, std::string_view tail) {
  static const char *const kProgramMagic[] = {
      "MZ", "\x7f\x45LF", /* ELF */
      /* Mach-O, 32 and 64 bits either way round, and universal (fat)
       * files, whose magic is also a Java class file's */
      "\xfe\xed\xfa\xce", "\xce\xfa\xed\xfe", "\xfe\xed\xfa\xcf", "\xcf\xfa\xed\xfe",
      "\xca\xfe\xba\xbe", "\xbe\xba\xfe\xca", "\xca\xfe\xba\xbf", "\xbf\xba\xfe\xca"};
  for (const char *magic : kProgramMagic)
    if (startsWith(head, magic)) return {Hazard::Program, "it holds a program"};
  if (startsWith(head, "#!")) return {Hazard::Program, "it holds a script (#!)"};
  /* The shell link header: its size, 0x4C, and its class. */
  static const std::string_view kShellLink(
      "\x4c\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0\x46", 20);
  // This signature has zero bytes inside, so it is a string_view of a stated length and is
  // compared apart from the list above.
  if (startsWith(head, kShellLink))
    return {Hazard::Program, "it holds a Windows shortcut, which runs what it points at"};
  // The second signature is the end record, with which a zip without entries begins.
  if (startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06")) return byZip(head, tail);
  if (startsWith(head, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) return byCompoundFile(head, tail);
  return byMarkup(head);
}

/* The start and the end of the file at path ("" for what cannot be read). */
void readEnds(const std::string &path, std::string *head, std::string *tail) {
  FILE *in = openForReading(path);
  if (in == nullptr) return;
  head->resize(kSniffBytes);
  // The string is first made large enough for fread and then cut to what was read, so a short file
  // leaves no padding that a search could run into.
  head->resize(fread(&(*head)[0], 1, kSniffBytes, in));
  // The end is read only when the start filled its buffer; a shorter file is in head whole and
  // tail stays empty. For a file less than twice kSniffBytes long the two overlap, which does no
  // harm to a search.
  if (head->size() == kSniffBytes && fseek(in, -static_cast<long>(kSniffBytes), SEEK_END) == 0) {
    tail->resize(kSniffBytes);
    tail->resize(fread(&(*tail)[0], 1, kSniffBytes, in));
  }
  fclose(in);
}

} // namespace

// Makes the controls readable in place, so the user sees the bytes in their real order: the name
// in the example above bidiControlAt comes out as "invoice<U+202E>fdp.exe".
std::string visibleName(std::string_view name) {
  std::string shown;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned code = bidiControlAt(name, i);
    if (code == 0) {
      shown += name[i];
      continue;
    }
    // The longest mark, such as "<U+202E>", takes 8 characters and the closing zero.
    char mark[16];
    snprintf(mark, sizeof mark, "<U+%04X>", code);
    shown += mark;
    // Skips the rest of the control: U+061C has two bytes and the others three, and the loop's own
    // step counts for one of them.
    i += code == 0x061C ? 1 : 2;
  }
  return shown;
}

Refusal refusalFor(std::string_view name, std::string_view type, std::string_view head,
                   std::string_view tail) {
  // The first objection stands and the later checks are not made, so the reason speaks of the name
  // before the type, and of the type before the content.
  Refusal r = byName(name);
  if (r.hazard == Hazard::None) r = byType(type);
  if (r.hazard == Hazard::None) r = byContent(head, tail);
  return r;
}

// Judges every name the attachment could go by, since a harmless one must not cover for another.
// The types follow, and the file is opened only when they raise no objection.
Refusal refusalForAttachment(const Label &label, const FoundName &found,
                             const std::string &copy, const std::string &beginName) {
  /* A label's name the reader cut short may end anywhere, a blank
   * included: only its bidi controls and its extension count then. */
  std::string labelName = nameCandidate(label);
  if (label.name.size() >= kLabelNameMax) {
    while (size_t blank = trailingBlank(labelName)) labelName.resize(labelName.size() - blank);
    while (!labelName.empty() && labelName.back() == '.') labelName.pop_back();
  }
  // The undecoded name is judged too, but not when it may be cut: its end would then be the
  // reader's doing and not the sender's. Names that are missing are empty and pass. The last is
  // the name the file is saved under, so a nameless part is judged by the extension its type gives
  // it.
  const std::string names[] = {label.hasName && label.name.size() < kLabelNameMax ? label.name : "",
                               labelName, found.header, found.begin, beginName,
                               safeName(label, found)};
  for (const std::string &name : names) {
    Refusal r = byName(name);
    if (r.hazard != Hazard::None) return r;
  }
  // The label's type and the header block's may differ, and either is enough to refuse.
  for (const std::string &type : {shownType(label, found), found.type}) {
    Refusal r = byType(type);
    if (r.hazard != Hazard::None) return r;
  }
  // Without a copy on disk the answer rests on names and types alone.
  if (copy.empty()) return {};
  std::string head, tail;
  readEnds(copy, &head, &tail);
  return byContent(head, tail);
}

} // namespace mv
