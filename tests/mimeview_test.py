#!/usr/bin/env python3
"""mimeview run as a real process: the output formats on the bundled
samples, the attachment list, extraction and its safe names, every error
path with its exit code, standard input, colour and pager choices, and a
smoke run over the shared mail corpus when it is present.

    mimeview_test.py --mimeview PATH --samples DIR [--corpus DIR] [unittest args]
"""
import argparse
import base64
import hashlib
import binascii
import errno
import html.parser
import os
import pty
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

MIMEVIEW = ""
SAMPLES = ""
CORPUS = ""

EXIT_OK, EXIT_FAILURE, EXIT_USAGE, EXIT_INPUT, EXIT_LIBRARY = 0, 1, 2, 3, 4
EXIT_STOPPED, EXIT_NO_ATTACHMENT, EXIT_SAVE, EXIT_EXISTS = 5, 6, 7, 8

ANSI = re.compile(rb"\x1b\[[0-9;]*m")


def run(*args, stdin=None, env=None, cwd=None):
    full_env = dict(os.environ)
    full_env.pop("NO_COLOR", None)
    full_env.pop("MIMEVIEW_LIB_DIR", None)
    full_env.pop("MIMEVIEW_OPTIONS", None)
    full_env.update(env or {})
    return subprocess.run([MIMEVIEW, *args], input=stdin, env=full_env, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def run_on_terminal(*args, env=None, cwd=None):
    """Runs mimeview with standard output on a pseudo-terminal; returns
    (exit code, what it wrote there)."""
    master, slave = pty.openpty()
    full_env = dict(os.environ)
    full_env.pop("NO_COLOR", None)
    full_env.update(env or {})
    proc = subprocess.Popen([MIMEVIEW, *args], stdout=slave, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=full_env, cwd=cwd)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO once the child's side is closed
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    proc.stderr.read()
    return proc.wait(timeout=120), b"".join(chunks).replace(b"\r\n", b"\n")


def sample(name):
    return os.path.join(SAMPLES, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- Token stream, as the header defines it -------------------------------

def parse_tokens(data):
    """[(code, operands...)] for the raw format; fails on a malformed stream."""
    tokens, i = [], 0
    u32 = lambda at: struct.unpack_from("<I", data, at)[0]
    while i < len(data):
        code = data[i]
        if code == 0x00:
            n = u32(i + 1)
            tokens.append(("TEXT", data[i + 5:i + 5 + n]))
            i += 5 + n
        elif code == 0x0D:
            tokens.append(("BREAK",))
            i += 1
        elif code == 0x0F:
            count = u32(i + 10)
            stops = [(data[i + 14 + 5 * k], u32(i + 15 + 5 * k)) for k in range(count)]
            tokens.append(("TABSTOPS", u32(i + 1), u32(i + 5), data[i + 9], stops))
            i += 14 + 5 * count
        elif code == 0x10:
            tokens.append(("PAGE", data[i + 1], *struct.unpack_from("<8I", data, i + 2)))
            i += 34
        elif code == 0x11 and data[i + 1] == 1:
            tokens.append(("BEGIN", *struct.unpack_from("<4I", data, i + 2)))
            i += 18
        elif code == 0x11 and data[i + 1] == 0:
            tokens.append(("END",))
            i += 2
        elif code == 0x13:
            tokens.append(("COLOR", data[i + 1], u32(i + 2)))
            i += 6
        else:
            raise AssertionError("no token at byte %d: code %#x" % (i, code))
        if i > len(data):
            raise AssertionError("token cut short at the end")
    return tokens


def listing_to_bytes(listing):
    """Re-encodes the tokens format; returns the bytes and checks that each
    line's offset is where its token begins."""
    out = bytearray()
    for line in listing.decode("ascii").splitlines():
        if line.startswith("#"):
            continue
        m = re.match(r"^ *(\d+)  (\w+) *(.*)$", line)
        assert m, "not a token line: %r" % line
        offset, name, rest = int(m.group(1)), m.group(2), m.group(3)
        assert offset == len(out), "offset %d, expected %d" % (offset, len(out))
        if name == "TEXT":
            n, quoted = rest.split(" ", 1)
            text = quoted[1:-1].encode("ascii").decode("unicode_escape").encode("latin-1")
            assert len(text) == int(n)
            out += b"\x00" + struct.pack("<I", len(text)) + text
        elif name == "BREAK":
            out += b"\x0d"
        elif name == "TABSTOPS":
            head, stops = rest.split(" stops:")
            a, b, c, n = (int(x) for x in head.split())
            out += b"\x0f" + struct.pack("<IIBI", a, b, c, n)
            pairs = stops.split()
            assert len(pairs) == n
            for pair in pairs:
                kind, pos = pair.split("@")
                out += struct.pack("<BI", int(kind), int(pos))
        elif name == "PAGE":
            f = rest.replace("margins ", "").split()
            out += b"\x10" + struct.pack("<B8I", int(f[0]), *(int(x, 0) for x in f[1:]))
        elif name == "HOTSPOT" and rest == "end":
            out += b"\x11\x00"
        elif name == "HOTSPOT":
            f = rest.split()
            assert f[0] == "begin" and f[1] == "id" and f[3] == "style" and f[5] == "cursor"
            out += b"\x11\x01" + struct.pack("<4I", int(f[2]), int(f[4]), int(f[6], 0), int(f[7]))
        elif name == "COLOR":
            byte, colour = rest.split()
            out += b"\x13" + struct.pack("<BI", int(byte), int(colour, 0))
        else:
            raise AssertionError("unknown token name %r" % name)
    return bytes(out)


# ---- HTML ---------------------------------------------------------------

class PageChecker(html.parser.HTMLParser):
    """Checks that tags nest and collects what the page says."""
    VOID = {"meta", "br", "link", "img", "hr", "input"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors = [], []
        self.title, self.charset, self.pre = "", None, None
        self.links, self.grey, self.fetches, self.frames = [], [], [], []
        self.policy, self.scripts = None, []
        self._grey_text = None
        self._link = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        # An html part's frame: sandboxed without scripts, its document in
        # srcdoc (checked by check_page), nothing loaded by the frame itself.
        if tag == "iframe" and "srcdoc" in attrs and "src" not in attrs and \
                attrs.get("sandbox") is not None and "allow-scripts" not in attrs["sandbox"]:
            self.frames.append(attrs["srcdoc"])
        elif tag == "script" and not attrs:
            self.scripts.append("")  # the page's own, allowed by its hash (check_page)
        elif tag in ("script", "img", "link", "iframe", "object") or "src" in attrs or \
                ":" in (attrs.get("href") or ""):
            self.fetches.append((tag, attrs))
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "content-security-policy":
            self.policy = attrs.get("content")
        if tag in self.VOID:
            return
        self.stack.append(tag)
        if tag == "pre" and self.pre is None:
            self.pre = ""  # the text may be split around an html part's frame
        if tag == "a":
            self._link = {"href": attrs.get("href"), "class": attrs.get("class"), "text": ""}
        if tag == "span" and "808080" in (attrs.get("style") or ""):
            self._grey_text = ""

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes %s" % (tag, self.stack[-1:] or "nothing"))
            return
        self.stack.pop()
        if tag == "a" and self._link is not None:
            self.links.append(self._link)
            self._link = None
        if tag == "span" and self._grey_text is not None:
            self.grey.append(self._grey_text)
            self._grey_text = None

    def handle_data(self, data):
        if self.stack and self.stack[-1] == "title":
            self.title += data
        if self.stack and self.stack[-1] == "script":
            self.scripts[-1] += data
        # The text of the message; a download link is the page's own.
        if self.pre is not None and "pre" in self.stack and \
                not (self._link is not None and self._link["class"] == "download"):
            self.pre += data
        if self._link is not None:
            self._link["text"] += data
        if self._grey_text is not None:
            self._grey_text += data


def check_page(testcase, page_bytes):
    checker = PageChecker()
    text = page_bytes.decode("utf-8", errors="replace")
    testcase.assertTrue(text.startswith("<!DOCTYPE html>"))
    checker.feed(text)
    checker.close()
    testcase.assertEqual(checker.errors, [])
    testcase.assertEqual(checker.stack, [])
    testcase.assertIsNotNone(checker.pre)
    # A newline right after <pre> is not part of the content.
    if checker.pre.startswith("\n"):
        checker.pre = checker.pre[1:]
    testcase.assertEqual(checker.fetches, [], "the page must load nothing")
    # The one script the page may run is its own, pinned by its hash in the
    # page's policy, which runs nothing else.
    directives = dict((d.strip().split(" ", 1) + [""])[:2] for d in (checker.policy or "").split(";"))
    testcase.assertIn("default-src", directives)
    allowed = directives.get("script-src", "").split()
    testcase.assertTrue(all(a.startswith("'sha256-") for a in allowed), allowed)
    for script in checker.scripts:
        digest = base64.b64encode(hashlib.sha256(script.encode()).digest()).decode()
        testcase.assertIn("'sha256-%s'" % digest, allowed)
    for frame in checker.frames:
        testcase.assertEqual(frame_problems(frame), [], frame[:200])
    return checker


class FrameChecker(html.parser.HTMLParser):
    """What an html part's frame document holds that could run or load."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems, self.policy = [], None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "content-security-policy":
            if self.policy is None:
                self.policy = attrs.get("content")
            return
        if tag == "meta" and (set(attrs) == {"charset"} or attrs == {"name": "referrer",
                                                                      "content": "no-referrer"}):
            return
        if tag in ("script", "iframe", "frame", "object", "embed", "base", "link", "meta", "form",
                   "svg", "math", "input", "button", "textarea", "select", "audio", "video"):
            self.problems.append(tag)
        for name, value in attrs.items():
            value = "".join((value or "").split()).lower()
            if name.startswith("on"):
                self.problems.append(tag + " " + name)
            if name == "href" and not value.startswith(("http:", "https:", "mailto:", "#")):
                self.problems.append(tag + " href " + value[:30])
            if name == "src" and not value.startswith(self.sources):
                self.problems.append(tag + " src " + value[:30])
            if name in ("action", "formaction", "srcset", "background", "poster", "data",
                        "xlink:href", "srcdoc"):
                self.problems.append(tag + " " + name)


def frame_problems(document):
    """Everything in a frame's document that could run or fetch; its
    policy must block every load but data: images."""
    checker = FrameChecker()
    # Remote images only where the policy lets them load.
    remote = "img-src data: https: http:" in document
    checker.sources = ("data:image/", "https:", "http:") if remote else ("data:image/",)
    checker.feed(document)
    checker.close()
    problems = list(checker.problems)
    if checker.policy is None or "default-src 'none'" not in checker.policy or \
            "script-src" in checker.policy:
        problems.append("policy: %r" % checker.policy)
    return problems


# ---- Messages written by the tests ----------------------------------------

def multipart(parts, boundary="b-test-1", eol=b"\n"):
    """A multipart/mixed message; parts are (header lines, body) pairs."""
    out = [b"From: t@example.org", b"Subject: generated", b"Mime-Version: 1.0",
           b'Content-Type: multipart/mixed; boundary="' + boundary.encode() + b'"', b"",
           b"--" + boundary.encode(), b"Content-Type: text/plain", b"", b"Body text.", b""]
    for headers, body in parts:
        out.append(b"--" + boundary.encode())
        out.extend(headers)
        out.append(b"")
        out.append(body)
    out.append(b"--" + boundary.encode() + b"--")
    out.append(b"")
    return eol.join(out)


def base64_part(name, payload):
    headers = [b'Content-Type: application/octet-stream; name="' + name + b'"',
               b"Content-Transfer-Encoding: base64"]
    return headers, base64.encodebytes(payload).rstrip(b"\n")


class Workdir:
    """A fresh directory, with a "run" directory inside to work in, so that
    anything written next to it shows."""

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="mimeview-test-")
        self.cwd = os.path.join(self.root, "run")
        self.temp = os.path.join(self.root, "temp")
        os.mkdir(self.cwd)
        os.mkdir(self.temp)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root)

    def write(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def everything(self):
        """Every path below the root except the message files written there."""
        found = set()
        for dirpath, dirnames, filenames in os.walk(self.root):
            for name in dirnames + filenames:
                found.add(os.path.relpath(os.path.join(dirpath, name), self.root))
        return found

    def mimeview(self, *args, **kw):
        env = dict(kw.pop("env", {}))
        env.setdefault("TEMP", self.temp)
        return run(*args, cwd=kw.pop("cwd", self.cwd), env=env, **kw)


SAMPLE_NAMES = ["multipart-attachment.eml", "uuencoded.eml", "plain-note.eml",
                "html-alternative.eml"]

# What each sample lists: number, label text.
SAMPLE_LABELS = {
    "multipart-attachment.eml":
        ["1\tATTACHMENT 1  : swatch.png ( application/octet-stream; encoding in base64 )"],
    "uuencoded.eml": ["1\tATTACHMENT 1 -- encoding is UUENCODED"],
    "plain-note.eml": [],
    # The html alternative of the text, as one quiet line.
    "html-alternative.eml": ["1\thtml version of this message"],
}


def expected_attachment(name):
    """The file saved for a sample's one attachment, worked out from the
    message itself."""
    data = read(sample(name))
    if name == "multipart-attachment.eml":
        body = data.split(b"Content-Disposition: attachment", 1)[1].split(b"\n\n", 1)[1]
        return base64.b64decode(body.split(b"--mv-sample-7f3a--")[0])
    if name == "uuencoded.eml":
        start = data.index(b"\nbegin 644 ")
        return binascii_a2b_uu_block(data[start:data.index(b"\nend\n", start) + 5])
    if name == "html-alternative.eml":  # the body, without the boundary's line break
        part = data[data.index(b"Content-Type: text/html"):]
        return part[part.index(b"\r\n\r\n") + 4:part.index(b"\r\n--mv-alt-19c2--")]
    raise KeyError(name)


def delivered_attachment(name):
    """The reader's bytes as they stand, what --as-delivered saves."""
    data = read(sample(name))
    if name == "uuencoded.eml":
        start = data.index(b"\nbegin 644 ")
        return data[start:data.index(b"\nend\n", start) + 5]
    if name == "html-alternative.eml":  # raw, from its Content-Type line
        start = data.index(b"Content-Type: text/html")
        return data[start:data.index(b"--mv-alt-19c2--")]
    return expected_attachment(name)


def binascii_a2b_uu_block(block):
    lines = block.strip(b"\r\n").split(b"\n")[1:]
    out = b""
    for line in lines:
        line = line.rstrip(b"\r")
        if line == b"end" or not line or (line[0] - 32) & 63 == 0:
            break
        out += binascii.a2b_uu(line)
    return out


# ---- Tests ------------------------------------------------------------------

class FormatTests(unittest.TestCase):
    """Every format on every sample, each checked against the others."""

    def render(self, name, *args):
        result = run(*args, sample(name))
        self.assertEqual(result.returncode, EXIT_OK, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout

    def test_raw_is_a_token_stream_with_the_prologue(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                raw = self.render(name, "--format=raw")
                tokens = parse_tokens(raw)
                self.assertEqual(tokens[0][0], "TABSTOPS")
                self.assertEqual([s[1] for s in tokens[0][4]],
                                 [1152, 2304, 3456, 4608, 5760, 6912, 8064, 9216, 10240])
                self.assertEqual(tokens[1][0], "PAGE")
                self.assertEqual(raw[93:94], b"\x13")  # the prologue is 93 bytes
                texts = b"".join(t[1] for t in tokens if t[0] == "TEXT")
                self.assertIn(b"=" * 60, texts)

    def test_tokens_listing_spells_out_the_raw_bytes(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                listing = self.render(name, "--format=tokens")
                self.assertEqual(listing_to_bytes(listing), self.render(name, "--format=raw"))
                calls = re.findall(rb"^# call \d+: result (\d), \d+ bytes, (\d+)%$", listing, re.M)
                self.assertEqual(calls[-1], (b"0", b"100"))

    def test_text_shows_header_separator_body_and_labels(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                text = self.render(name)
                self.assertEqual(text, self.render(name, "--format=text"))
                self.assertNotIn(b"\x1b", text)
                self.assertNotIn(b"\t", text)
                lines = text.split(b"\n")
                separator = lines.index(b"=" * 60)
                self.assertTrue(any(l.startswith(b"Subject: ") for l in lines[:separator]))
                labels = [l for l in lines if l.startswith(b"[")]
                self.assertEqual(len(labels), len(SAMPLE_LABELS[name]))
                for n, line in enumerate(labels, 1):
                    # The label as --list shows it, behind its number.
                    listed = SAMPLE_LABELS[name][n - 1].split("\t")[1]
                    self.assertEqual(line.decode().rstrip(), "[%d] %s" % (n, listed))

    def test_ansi_is_text_with_grey_header_and_marked_labels(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                ansi = self.render(name, "--format=ansi")
                self.assertEqual(ANSI.sub(b"", ansi), self.render(name))
                for line in ansi.split(b"\n"):
                    if line.startswith(b"\x1b[90mSubject:"):
                        break
                else:
                    self.fail("no grey Subject line")
                self.assertEqual(ansi.count(b"\x1b[1;36m["), len(SAMPLE_LABELS[name]))
                # The html alternative is a quiet line, in grey.
                quiet = b"\x1b[90mhtml version of this message" in ansi
                self.assertEqual(quiet, name == "html-alternative.eml")
                # Every line closes what it opened.
                for line in ansi.split(b"\n"):
                    if b"\x1b[" in line:
                        self.assertTrue(line.endswith(b"\x1b[0m"), line)

    def test_html_page_shows_the_text_with_grey_header_and_links(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                page = check_page(self, self.render(name, "--format=html"))
                text = self.render(name).decode("utf-8")
                self.assertEqual(page.pre, text)
                self.assertEqual(page.charset, "utf-8")
                subject = [l for l in text.split("\n") if l.startswith("Subject: ")][0]
                self.assertEqual(page.title, subject[len("Subject: "):])
                self.assertIn(subject, page.grey)
                labels = [l for l in page.links if l["class"] == "attachment"]
                self.assertEqual(len(labels), len(SAMPLE_LABELS[name]))
                for link, label in zip(labels, SAMPLE_LABELS[name]):
                    self.assertEqual(link["class"], "attachment")
                    self.assertEqual(link["text"].rstrip(), label.split("\t")[1])

    def test_html_links_name_the_files_extract_all_writes(self):
        payload = b"\x00\x01payload"
        message = multipart([base64_part(b"report.pdf", payload), base64_part(b"report.pdf", payload),
                             base64_part(b"a b&c.txt", payload), ([b"Content-Type: text/html"], b"<p>x</p>")])
        with Workdir() as w:
            path = w.write("m.eml", message)
            page = check_page(self, w.mimeview("--format=html", path).stdout)
            # The html part's label goes to its frame on the page; its file
            # is offered as a download, never linked to be opened.
            self.assertEqual([(l["class"], l["href"]) for l in page.links],
                             [("attachment", "report.pdf"), ("attachment", "report-2.pdf"),
                              ("attachment", "a%20b%26c.txt"), ("attachment", "#html-view-4"),
                              ("download", "attachment-4.html")])
            self.assertEqual(len(page.frames), 1)
            self.assertEqual(w.mimeview("--extract=all", path).returncode, EXIT_OK)
            self.assertEqual(sorted(os.listdir(w.cwd)),
                             ["a b&c.txt", "attachment-4.html", "report-2.pdf", "report.pdf"])

    def test_html_escapes_the_message_and_is_utf8(self):
        # A run that is not UTF-8 is read as windows-1252, each on its own.
        message = (b"Subject: <b>&\"bold\"</b>\n\n<script>alert(1)</script> caf\xe9 \x80\n"
                   b"na\xc3\xafve\n")
        with Workdir() as w:
            raw = w.mimeview("--format=html", w.write("m.eml", message)).stdout
            page = check_page(self, raw)
            self.assertNotIn(b"<script>", raw)
            self.assertEqual(page.charset, "utf-8")
            self.assertEqual(page.title, '<b>&"bold"</b>')
            self.assertIn("<script>alert(1)</script> caf\u00e9 \u20ac\nna\u00efve\n", page.pre)

    def test_tabs_expand_to_the_document_stops(self):
        # Stops every 8 columns up to 64, then 71 (10240 twips), then every 8.
        cases = [
            (b"a\tb", b"a       b"),
            (b"12345678\tx", b"12345678" + b" " * 8 + b"x"),
            (b"\t" * 8 + b"x", b" " * 64 + b"x"),
            (b"\t" * 9 + b"x", b" " * 71 + b"x"),
            (b"\t" * 10 + b"x", b" " * 79 + b"x"),
            ("\u00e9\tx".encode(), "\u00e9       x".encode()),  # one column for a UTF-8 character
        ]
        with Workdir() as w:
            for line, shown in cases:
                with self.subTest(line):
                    out = w.mimeview(w.write("m.eml", b"Subject: t\n\n" + line + b"\n")).stdout
                    self.assertEqual(out.split(b"\n")[3], shown)

    def test_a_message_of_many_fill_calls_renders_as_its_whole_token_stream(self):
        # Each call's output is rendered as it comes: lines, TAB columns and
        # labels must carry over from one call to the next, and the totals at
        # the top of the listing must be those of every call.
        lines = []
        for n in range(20000):
            lines.append(b"line %d\tcol\t%d\tend" % (n, n * 7))
            if n % 2000 == 0:
                lines.append(b"\t".join(b"w%d" % k for k in range(900)))  # spans calls
        message = multipart([([b"Content-Type: text/plain"], b"\n".join(lines)),
                             base64_part(b"big.bin", bytes(range(256)) * 40)])
        with Workdir() as w:
            path = w.write("m.eml", message)
            raw = w.mimeview("--format=raw", path).stdout
            tokens = parse_tokens(raw)
            listing = w.mimeview("--format=tokens", path).stdout
            self.assertEqual(listing_to_bytes(listing), raw)
            calls = re.findall(rb"^# call \d+: result \d, (\d+) bytes", listing, re.M)
            self.assertGreater(len(calls), 100)
            self.assertEqual(sum(int(c) for c in calls), len(raw))
            self.assertIn(b": %d bytes from %d mimeFillBuffer calls\n" % (len(raw), len(calls)),
                          listing.split(b"\n", 1)[0] + b"\n")
            # The text, worked out here from the tokens (ASCII, TABs, labels).
            stops, shown, line, column, labels = [], [], "", 0, 0
            for t in tokens:
                if t[0] == "TABSTOPS":
                    stops = []
                    for _, twips in t[4]:
                        if twips // 144 > 0 and (not stops or twips // 144 > stops[-1]):
                            stops.append(twips // 144)
                elif t[0] == "TEXT":
                    for ch in t[1].decode("ascii"):
                        if ch == "\t":
                            later = [s for s in stops if s > column]
                            last = stops[-1] if stops else 0
                            stop = later[0] if later else last + ((column - last) // 8 + 1) * 8
                            line, column = line + " " * (stop - column), stop
                        else:
                            line, column = line + ch, column + 1
                elif t[0] == "BEGIN":
                    tag = "[%d] " % (labels + 1)
                    line, column = line + tag, column + len(tag)
                elif t[0] == "END":
                    labels += 1
                elif t[0] == "BREAK":
                    shown.append(line + "\n")
                    line, column = "", 0
            text = w.mimeview("--headers=all", path).stdout
            self.assertEqual(text.decode("ascii"), "".join(shown) + (line + "\n" if line else ""))
            self.assertEqual(labels, 1)
            page = check_page(self, w.mimeview("--format=html", "--headers=all", path).stdout)
            self.assertEqual(page.pre, text.decode("ascii"))
            self.assertEqual([l["href"] for l in page.links], ["big.bin"])
            # Standard input, held in memory, gives the same.
            self.assertEqual(w.mimeview("--format=raw", "-", stdin=message).stdout, raw)
            self.assertEqual(w.mimeview("--headers=all", "-", stdin=message).stdout, text)

    def test_control_characters_are_shown_not_sent(self):
        message = b"Subject: a\x1b[31mred\n\nbell\x07 del\x7f c1\xc2\x9b[2J\n"
        with Workdir() as w:
            path = w.write("m.eml", message)
            for fmt in ("text", "ansi", "html"):
                with self.subTest(fmt):
                    out = ANSI.sub(b"", w.mimeview("--format=" + fmt, path).stdout)
                    self.assertNotIn(b"\x1b", out)
                    self.assertNotIn(b"\x07", out)
                    self.assertNotIn(b"\xc2\x9b", out)
            text = w.mimeview(path).stdout
            self.assertIn(b"Subject: a^[[31mred", text)
            self.assertIn(b"bell^G del^? c1?[2J", text)


class ListTests(unittest.TestCase):
    def test_samples(self):
        for name, labels in SAMPLE_LABELS.items():
            with self.subTest(name):
                result = run("--list", sample(name))
                self.assertEqual(result.returncode, EXIT_OK)
                self.assertEqual(result.stdout.decode().splitlines(), labels)
                self.assertEqual(result.stderr, b"")

    def test_bidi_controls_in_names_are_shown_escaped(self):
        cases = [("invoice\u202egpj.exe", "invoice^[U+202E]gpj.exe"),
                 ("a\u202ab\u202cc\u200ed\u200fe", "a^[U+202A]b^[U+202C]c^[U+200E]d^[U+200F]e"),
                 ("\u2066x\u2069\u061c.txt", "^[U+2066]x^[U+2069]^[U+061C].txt"),
                 ("caf\u00e9\u2014ok.txt", "caf\u00e9\u2014ok.txt")]
        for name, shown in cases:
            with self.subTest(name), Workdir() as w:
                path = w.write("m.eml", multipart([base64_part(name.encode(), b"data")]))
                for env in ({"LC_ALL": "C.UTF-8"}, {"LC_ALL": "C"}):
                    listed = w.mimeview("--list", path, env=env).stdout.decode("utf-8", "replace")
                    if env["LC_ALL"] == "C" and not name.isascii():
                        self.assertNotIn("\u202e", listed)
                        continue
                    self.assertEqual(listed.split(" : ")[1].split(" ( ")[0], shown)

    def test_numbers_follow_display_order_when_the_reader_repeats_one(self):
        # A hidden body without Mime-Version is a row of its own, labelled
        # with its type; the uuencoded block reopens that row, so
        # "ATTACHMENT 1" shows twice and
        # both labels carry hotspot id 0.  (No delimiter closes the row: it
        # ends with the document.)
        message = (b"Subject: x\nContent-Type: application/octet-stream\n\ntext\n"
                   b"begin 644 a.txt\n#86)C\n`\nend\n")
        with Workdir() as w:
            path = w.write("m.eml", message)
            lines = w.mimeview("--list", path).stdout.decode().splitlines()
            self.assertEqual(lines, ["1\tATTACHMENT 1  ( application/octet-stream; encoding in Unknown )",
                                     "2\tATTACHMENT 1 -- encoding is UUENCODED"])
            # Label 2 is clicked by its id, 0; there is no row 1.  The row is
            # the uuencoded block, saved decoded under its begin line's name.
            self.assertEqual(w.mimeview("-x", "2", "-q", path).returncode, EXIT_OK)
            self.assertEqual(read(os.path.join(w.cwd, "a.txt")), b"abc")
            # --extract=all saves the row once.
            self.assertEqual(w.mimeview("--extract=all", "-d", w.temp, path).returncode, EXIT_OK)
            self.assertEqual(os.listdir(w.temp), ["a.txt"])


class ExtractTests(unittest.TestCase):
    def test_each_sample_attachment_three_ways(self):
        for name in ("multipart-attachment.eml", "uuencoded.eml", "html-alternative.eml"):
            expected = expected_attachment(name)
            default_name = {"multipart-attachment.eml": "swatch.png",
                            "uuencoded.eml": "packing.txt"}.get(name, "attachment-1.html")
            with self.subTest(name), Workdir() as w:
                result = w.mimeview("--extract=1", sample(name))
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                self.assertEqual(result.stdout.decode(),
                                 "saved attachment 1 as %s (%d bytes)\n" % (default_name, len(expected)))
                self.assertEqual(read(os.path.join(w.cwd, default_name)), expected)

                out = os.path.join(w.root, "chosen.bin")
                self.assertEqual(w.mimeview("-x", "1", "-o", out, sample(name)).returncode, EXIT_OK)
                self.assertEqual(read(out), expected)

                piped = w.mimeview("--extract=1", "-o", "-", sample(name))
                self.assertEqual(piped.stdout, expected)
                self.assertIn(b"standard output", piped.stderr)

                as_delivered = w.mimeview("-x", "1", "--as-delivered", "-o", "-", sample(name))
                self.assertEqual(as_delivered.stdout, delivered_attachment(name))

                # The host owns the reader's temporary files and removes them.
                self.assertEqual(os.listdir(w.temp), [])
                self.assertEqual(w.everything() - {"chosen.bin"}, {"run", "temp", "run/" + default_name})

    def test_extract_all_into_a_directory(self):
        with Workdir() as w:
            dest = os.path.join(w.root, "out")  # made by mimeview
            result = w.mimeview("--extract=all", "-d", dest, sample("multipart-attachment.eml"))
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(os.listdir(dest), ["swatch.png"])
            self.assertEqual(read(os.path.join(dest, "swatch.png")),
                             expected_attachment("multipart-attachment.eml"))
            self.assertIn(b"swatch.png", result.stdout)
            # An explicit format prints the message before saving.
            shown = w.mimeview("--format=raw", "-q", "--force", "--extract=all", "-d", dest,
                               sample("multipart-attachment.eml"))
            self.assertEqual(shown.returncode, EXIT_OK, shown.stderr)
            self.assertEqual(shown.stdout, run("--format=raw", sample("multipart-attachment.eml")).stdout)
            self.assertEqual(os.listdir(dest), ["swatch.png"])
            result = w.mimeview("--extract=all", "-q", sample("plain-note.eml"))
            self.assertEqual((result.returncode, result.stdout, os.listdir(w.cwd)), (EXIT_OK, b"", []))

    def test_no_overwrite_without_force(self):
        message = multipart([base64_part(b"a.txt", b"new one"), base64_part(b"b.txt", b"other")])
        with Workdir() as w:
            path = w.write("m.eml", message)
            kept = os.path.join(w.cwd, "b.txt")
            with open(kept, "wb") as f:
                f.write(b"keep me")
            for args in (["--extract=2"], ["-x", "2", "-o", kept], ["--extract=all"]):
                with self.subTest(args):
                    result = w.mimeview(*args, path)
                    self.assertEqual(result.returncode, EXIT_EXISTS)
                    self.assertIn(b"--force", result.stderr)
                    self.assertEqual(read(kept), b"keep me")
            # --extract=all writes nothing when one file is in the way.
            self.assertEqual(sorted(os.listdir(w.cwd)), ["b.txt"])
            self.assertEqual(os.listdir(w.temp), [])
            self.assertEqual(w.mimeview("--extract=all", "--force", path).returncode, EXIT_OK)
            self.assertEqual(read(kept), b"other")
            self.assertEqual(read(os.path.join(w.cwd, "a.txt")), b"new one")

    def test_force_replaces_a_link_instead_of_writing_through_it(self):
        with Workdir() as w:
            path = w.write("m.eml", multipart([base64_part(b"a.txt", b"payload")]))
            target = w.write("outside.txt", b"untouched")
            link = os.path.join(w.cwd, "a.txt")
            os.symlink(target, link)
            self.assertEqual(w.mimeview("-x", "1", path).returncode, EXIT_EXISTS)
            os.unlink(link)
            os.symlink(os.path.join(w.root, "missing.txt"), link)  # dangling
            self.assertEqual(w.mimeview("-x", "1", path).returncode, EXIT_EXISTS)
            self.assertFalse(os.path.exists(os.path.join(w.root, "missing.txt")))
            os.unlink(link)
            os.symlink(target, link)
            self.assertEqual(w.mimeview("-x", "1", "--force", path).returncode, EXIT_OK)
            self.assertFalse(os.path.islink(link))
            self.assertEqual(read(link), b"payload")
            self.assertEqual(read(target), b"untouched")

    def test_a_full_disk_is_named_whoever_writes(self):
        # A disk that fills while the reader writes its file (decoded, and
        # raw) gets the platform's words, as one mimeview fills itself does.
        big = bytes(range(256)) * 800
        message = multipart([base64_part(b"big.bin", big),
                             ([b"Content-Type: application/octet-stream; name=\"raw.bin\""],
                              b"x" * 200000)])
        full = os.strerror(errno.ENOSPC).encode()
        with Workdir() as w:
            path = w.write("m.eml", message)
            small = os.path.join(w.root, "small")
            os.mkdir(small)
            # A tiny file system of its own, in a mount namespace of its own.
            mounted = ["unshare", "-rm", "sh", "-c",
                       'mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"', small, MIMEVIEW]
            try:
                probe = subprocess.run(mounted + ["--version"], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, timeout=60)
            except OSError:
                self.skipTest("no unshare to mount a small file system")
            if probe.returncode != 0:
                self.skipTest("cannot mount a small file system: " + probe.stderr.decode())
            result = subprocess.run(mounted + ["--extract=all", "-d", small, path],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                    env=dict(os.environ, TEMP=w.temp))
            self.assertEqual(result.returncode, EXIT_SAVE, result.stderr)
            self.assertEqual(result.stderr.splitlines(),
                             [b"mimeview: the reader did not deliver attachment %d: it could not"
                              b" write its temporary file: " % n + full for n in (1, 2)])
            self.assertEqual(os.listdir(small), [])
            if os.path.exists("/dev/full"):
                own = w.mimeview("--extract=1", "-o", "/dev/full", path)
                self.assertEqual(own.stderr, b"mimeview: cannot save attachment 1 as /dev/full: "
                                 + full + b"\n")


class SafeNameTests(unittest.TestCase):
    # (name in the message, name saved under)
    CASES = [
        (b"../../x", "x"),
        (b"/etc/passwd", "passwd"),
        (b"a\x1b[31m", "a[31m"),
        (b"..\\..\\windows\\win.ini", "win.ini"),
        (b"dir/../..", "attachment-1.bin"),
        (b"..", "attachment-1.bin"),
        (b"", "attachment-1.bin"),
        (b"....hidden..txt", "hidden.txt"),
        # The line break ends the header line and its quoted name.
        (b"a\nb\x01\tc", "a"),
        (b"x/\x01/\x7f../y", "y"),
        (b"evil\xc2\x9b[2J.txt", "evil[2J.txt"),
        (b"what?*<>|:.doc", "what______.doc"),
        (b"CON.txt", "_CON.txt"),
        (b"clock$", "_clock$"),
        (b"COM\xc2\xb9.log", "_COM\u00b9.log"),
        (b"lpt\xc2\xb3", "_lpt\u00b3"),
        (b"COM\xe2\x81\xb4", "COM\u2074"),
        (b"caf\xc3\xa9.txt", "caf\u00e9.txt"),
    ]

    def test_hostile_names_stay_inside_the_directory(self):
        for name, saved in self.CASES:
            with self.subTest(name), Workdir() as w:
                path = w.write("m.eml", multipart([base64_part(name, b"data")]))
                listed = w.mimeview("--list", path).stdout
                self.assertNotIn(b"\x1b", listed)
                for args, where in ((["-x", "1"], w.cwd), (["--extract=all"], w.cwd),
                                    (["--extract=all", "-d", w.temp], w.temp)):
                    result = w.mimeview(*args, path)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    self.assertNotIn(b"\x1b", result.stdout + result.stderr)
                    self.assertEqual(os.listdir(where), [saved])
                    self.assertEqual(read(os.path.join(where, saved)), b"data")
                    os.unlink(os.path.join(where, saved))
                self.assertEqual(w.everything(), {"m.eml", "run", "temp"})

    def test_a_name_taken_twice_gets_a_number(self):
        parts = [base64_part(n, n) for n in (b"a.txt", b"dir/a.txt", b"A.TXT", b"noext", b"noext",
                                              b"attachment-7")]
        parts.append(base64_part(b"", b"unnamed"))
        with Workdir() as w:
            path = w.write("m.eml", multipart(parts))
            self.assertEqual(w.mimeview("--extract=all", "-q", path).returncode, EXIT_OK)
            saved = {n: read(os.path.join(w.cwd, n)) for n in os.listdir(w.cwd)}
            self.assertEqual(saved, {"a.txt": b"a.txt", "a-2.txt": b"dir/a.txt",
                                     "A-3.TXT": b"A.TXT", "noext": b"noext", "noext-2": b"noext",
                                     "attachment-7": b"attachment-7", "attachment-7.bin": b"unnamed"})


class ErrorTests(unittest.TestCase):
    def test_a_file_that_is_no_message(self):
        elf = b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 8
        cases = [  # (file, whether it is told apart as no message)
            (elf, True),
            (b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4, True),
            (bytes((i * 37 + 11) % 256 for i in range(4096)).replace(b"\n", b" "), True),
            (b"Subject: a header line\x00 and a NUL\n\nbody\n", False),
            (b"From sender@example.org Mon Jan  4 00:00:00 2027\n" + elf, False),
            (b"plain text without a header line\nand more of it\n", False),
            (b"caf\xe9 in windows-1252, no header line\n" * 20, False),
            (b"", False),
        ]
        with Workdir() as w:
            for data, refused in cases:
                with self.subTest(data[:20]):
                    path = w.write("m", data)
                    result = w.mimeview(path)
                    if refused:
                        self.assertEqual((result.returncode, result.stdout), (EXIT_INPUT, b""))
                        self.assertIn(b"not a mail message", result.stderr)
                        for args in (["--list"], ["--extract=all"], ["--format=html"]):
                            self.assertEqual(w.mimeview(*args, path).returncode, EXIT_INPUT)
                        # The token formats show what the reader wrote.
                        for form in ("tokens", "raw"):
                            shown = w.mimeview("--format=" + form, path)
                            self.assertEqual(shown.returncode, EXIT_OK, shown.stderr)
                            self.assertNotEqual(shown.stdout, b"")
                    else:
                        self.assertNotIn(b"not a mail message", result.stderr)
                        self.assertNotEqual(result.returncode, EXIT_INPUT)
                        os.unlink(path)

    def test_usage_errors(self):
        cases = [
            ([], b"no MESSAGE"),
            (["--bogus", "m"], b"unknown option"),
            (["--format=pdf", "m"], b"unknown format"),
            (["--color=sometimes", "m"], b"--color"),
            (["--format"], b"needs"),
            (["--extract=0", "m"], b"--extract"),
            (["--extract=1x", "m"], b"--extract"),
            (["--extract=-1", "m"], b"--extract"),
            (["--list", "--extract=1", "m"], b"cannot be combined"),
            (["-o", "x", "m"], b"-o needs"),
            (["--extract=all", "-o", "x", "m"], b"-o needs"),
            (["-x", "1", "-o", "x", "-d", ".", "m"], b"cannot be combined"),
            (["-d", ".", "m"], b"-d needs"),
            (["--list=yes", "m"], b"takes no value"),
            (["a", "b"], b"only one MESSAGE"),
        ]
        for args, message in cases:
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, EXIT_USAGE)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr)
                self.assertIn(b"--help", result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)

    def test_help_and_version(self):
        result = run("--help")
        self.assertEqual(result.returncode, EXIT_OK)
        for text in (b"--format=FORMAT", b"--extract=all", b"MIMEVIEW_LIB_DIR", b"Exit status",
                     b"8  a file exists"):
            self.assertIn(text, result.stdout)
        # The version, then the libraries this mimeview would use.
        version = run("-V")
        self.assertEqual(version.returncode, EXIT_OK)
        found = re.fullmatch(rb"mimeview \d+\.\d+\.\d+\nreader library: (.+)\n"
                             rb"decoder library: (.+)\n", version.stdout)
        self.assertIsNotNone(found, version.stdout)
        for path in found.groups():
            self.assertTrue(os.path.isfile(path), path)

    def test_input_errors(self):
        with Workdir() as w:
            cases = [(os.path.join(w.root, "absent.eml"), b"No such file"), (w.root, b"directory")]
            if os.geteuid() != 0:  # root reads anything
                locked = w.write("locked.eml", b"x")
                os.chmod(locked, 0)
                cases.append((locked, b"denied"))
            for path, reason in cases:
                with self.subTest(path):
                    result = w.mimeview(path)
                    self.assertEqual(result.returncode, EXIT_INPUT)
                    self.assertIn(b"cannot read", result.stderr)
                    self.assertIn(reason, result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1)

    def test_library_errors(self):
        here = os.path.dirname(os.path.realpath(MIMEVIEW))
        reader = os.path.join(here, "libmimereader.so")
        decoder = os.path.join(here, "libzqbase64.so")
        with Workdir() as w:
            def libdir(name, files):
                d = os.path.join(w.root, name)
                os.mkdir(d)
                for source, target in files:
                    if isinstance(source, bytes):
                        with open(os.path.join(d, target), "wb") as f:
                            f.write(source)
                    else:
                        shutil.copy(source, os.path.join(d, target))
                return d
            cases = [
                (os.path.join(w.root, "nowhere"), b"reader library not found"),
                (libdir("empty", []), b"reader library not found"),
                (libdir("junk", [(b"not a library", "libmimereader.so")]), b"cannot load"),
                (libdir("other", [(decoder, "libmimereader.so")]), b"not the reader library"),
                (libdir("nodecoder", [(reader, "libmimereader.so")]), b"decoder library not found"),
                (libdir("baddecoder", [(reader, "libmimereader.so"), (reader, "libzqbase64.so")]),
                 b"no munpkmain"),
            ]
            for directory, reason in cases:
                for how in ("option", "environment"):
                    with self.subTest(directory=directory, how=how):
                        if how == "option":
                            result = w.mimeview("--lib-dir", directory, sample("plain-note.eml"))
                        else:
                            result = w.mimeview(sample("plain-note.eml"),
                                                env={"MIMEVIEW_LIB_DIR": directory})
                        self.assertEqual(result.returncode, EXIT_LIBRARY)
                        self.assertIn(reason, result.stderr)
                        self.assertIn(directory.encode(), result.stderr)
                        self.assertIn(b"--lib-dir", result.stderr)
                        self.assertEqual(result.stderr.count(b"\n"), 1)
                        self.assertEqual(result.stdout, b"")
            # The option wins over the variable; a good directory works.
            result = w.mimeview("--lib-dir", here, sample("plain-note.eml"),
                                env={"MIMEVIEW_LIB_DIR": os.path.join(w.root, "nowhere")})
            self.assertEqual(result.returncode, EXIT_OK)

    def test_unquoted_boundaries_are_read_to_the_end(self):
        # A multipart type whose boundary is not quoted, in a part or in the
        # message's own header, no longer stops the reader.
        in_a_part = (b'Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary="b1"\n\n'
                     b"--b1\nContent-Type: text/plain\n\nfirst\n"
                     b"--b1\nContent-Type: multipart/alternative; boundary=b2\n\nsecond\n--b1--\n")
        at_once = b'Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b1\n\nfirst\n--b1\n\nsecond\n'
        with Workdir() as w:
            for message in (in_a_part, at_once):
                path = w.write("m.eml", message)
                with self.subTest(message[-20:]):
                    result = w.mimeview(path)
                    self.assertEqual(result.returncode, EXIT_OK)
                    self.assertEqual(result.stderr, b"")
                    self.assertIn(b"first", result.stdout)
                    self.assertIn(b"second", result.stdout)

    def test_attachment_errors(self):
        with Workdir() as w:
            message = sample("multipart-attachment.eml")
            not_a_dir = w.write("file", b"")
            cases = [
                (["--extract=2", message], EXIT_NO_ATTACHMENT, b"no attachment 2"),
                (["--extract=1", sample("plain-note.eml")], EXIT_NO_ATTACHMENT, b"has 0 attachments"),
                (["-x", "1", "-o", os.path.join(w.root, "no", "dir", "x"), message], EXIT_SAVE,
                 b"cannot save attachment 1"),
                (["-x", "1", "-o", w.root, message], EXIT_EXISTS, b"exists"),
                (["-x", "1", "--force", "-o", w.root, message], EXIT_SAVE, b"directory"),
                (["--extract=all", "-d", not_a_dir, message], EXIT_SAVE, b"not a directory"),
                (["--extract=all", "-d", os.path.join(not_a_dir, "dir"), message], EXIT_SAVE,
                 b"cannot create the directory"),
            ]
            for args, code, reason in cases:
                with self.subTest(args):
                    result = w.mimeview(*args)
                    self.assertEqual(result.returncode, code, result.stderr)
                    self.assertIn(reason, result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1)
            # A reader that cannot create its temporary file delivers nothing;
            # the report names the directory.  (Saving into a directory, the
            # reader writes beside the target instead.)
            absent = os.path.join(w.root, "absent")
            result = w.mimeview("-x", "1", "-o", "-", message, env={"TEMP": absent})
            self.assertEqual(result.returncode, EXIT_SAVE)
            self.assertIn(b"did not deliver", result.stderr)
            self.assertIn(absent.encode() + b" (from TEMP)", result.stderr)
            self.assertEqual(result.stderr.count(b"\n"), 1)
            self.assertEqual(os.listdir(w.cwd), [])
            self.assertEqual(os.listdir(w.temp), [])


OCTET = b"Content-Type: application/octet-stream"


def uu_lines(data):
    """data uuencoded as the begin line's body: full lines, then "`"."""
    return b"".join(binascii.b2a_uu(data[i:i + 45], backtick=True)
                    for i in range(0, len(data), 45)) + b"`\n"


def saved_files(w, where=None):
    where = where or w.cwd
    return {n: read(os.path.join(where, n)) for n in os.listdir(where)}


class DecodeTests(unittest.TestCase):
    """What a saved raw part holds: its body decoded by its transfer
    encoding, without the part's header lines or the boundary's line break."""

    # (part header lines, body as the message has it, saved as, file, warned)
    CASES = [
        # Soft line breaks, upper and lower case hex, white space at line ends.
        ([OCTET + b'; name="q.txt"', b"Content-Transfer-Encoding: quoted-printable"],
         b"caf=C3=A9 au =\nlait=2e=2E\ntrailing \t\nlast", "q.txt",
         b"caf\xc3\xa9 au lait..\ntrailing\nlast", False),
        # A soft line break right before the boundary; a line break of the body's own.
        ([OCTET + b'; name="s.txt"', b"Content-Transfer-Encoding: quoted-printable"],
         b"no break=", "s.txt", b"no break", False),
        ([OCTET + b'; name="t.txt"', b"Content-Transfer-Encoding: quoted-printable"],
         b"own break\n", "t.txt", b"own break\n", False),
        # Bad sequences stay as they are; the rest is decoded.
        ([OCTET + b'; name="bad.txt"', b"Content-Transfer-Encoding: quoted-printable"],
         b"=4G, =\tx, =ZZ and =41", "bad.txt", b"=4G, =\tx, =ZZ and A", True),
        # An encoding name the reader does not know; one it reads from the label
        # because the encoding line came before the Content-Type line.
        ([OCTET + b'; name="cap.txt"', b"Content-Transfer-Encoding: Quoted-Printable"],
         b"a=3Db", "cap.txt", b"a=b", False),
        ([b"Content-Transfer-Encoding: quoted-printable", OCTET + b'; name="first.txt"'],
         b"a=3Db", "first.txt", b"a=b", False),
        ([OCTET + b'; name="b64.bin"', b"Content-Transfer-Encoding: BASE64"],
         base64.encodebytes(b"\x00\x01\xffbin").rstrip(b"\n"), "b64.bin", b"\x00\x01\xffbin", False),
        # As they stand: 7bit, an unknown encoding, a part without an encoding line.
        ([OCTET + b'; name="7.txt"', b"Content-Transfer-Encoding: 7bit"],
         b"seven\nbit =41", "7.txt", b"seven\nbit =41", False),
        ([OCTET + b'; name="x.txt"', b"Content-Transfer-Encoding: x-foo"],
         b"=41 stays", "x.txt", b"=41 stays", False),
        ([OCTET + b'; name="none.txt"'], b"plain\n\nlines", "none.txt", b"plain\n\nlines", False),
        # A uuencoded body is decoded; without a name of its own the part is
        # saved under the begin line's, made safe.
        ([OCTET, b"Content-Transfer-Encoding: x-uuencode"],
         b"begin 644 ../from-begin.txt\n" + uu_lines(b"uu data") + b"end", "from-begin.txt",
         b"uu data", False),
    ]

    def test_parts_are_saved_decoded(self):
        for headers, body, name, saved, warned in self.CASES:
            for eol in (b"\n", b"\r\n"):
                with self.subTest(name=name, eol=eol), Workdir() as w:
                    fix = lambda b: b.replace(b"\n", eol)
                    path = w.write("m.eml", multipart([(headers, fix(body))], eol=eol))
                    result = w.mimeview("--extract=all", "-q", path)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    self.assertEqual(saved_files(w), {name: fix(saved)})
                    # -q leaves damaged quoted-printable unsaid.
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(w.everything(), {"m.eml", "run", "temp", "run/" + name})
                    result = w.mimeview("--extract=all", "--force", path)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    self.assertEqual(result.stderr.count(b"saved as they stand\n"), int(warned),
                                     result.stderr)

    def test_as_delivered_keeps_the_reader_bytes(self):
        headers = [OCTET + b'; name="q.txt"', b"Content-Transfer-Encoding: quoted-printable"]
        with Workdir() as w:
            path = w.write("m.eml", multipart([(headers, b"a=3Db")]))
            result = w.mimeview("-x", "1", "--as-delivered", path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(read(os.path.join(w.cwd, "q.txt")),
                             b"\n".join(headers) + b"\n\na=3Db\n")

    def test_a_part_ended_by_a_dash_line_keeps_its_last_line_break(self):
        # Without a boundary the reader ends a part at a line break followed by
        # a "--" line and a Content-Type line: that line break is already
        # outside what it delivers.
        message = (b"Mime-Version: 1.0\nContent-Type: text/plain\n\nbody\n"
                   b'--\nContent-Type: application/octet-stream; name="a.txt"\n\nline1\n\n--\n'
                   b"Content-Type: text/plain\n\nafter\n")
        with Workdir() as w:
            path = w.write("m.eml", message)
            self.assertEqual(w.mimeview("--extract=all", "-q", path).returncode, EXIT_OK)
            self.assertEqual(saved_files(w), {"a.txt": b"line1\n"})


class UuencodeTests(unittest.TestCase):
    """A message of uuencoded blocks: each saved decoded, under the name its
    begin line gives, made safe."""

    @staticmethod
    def message(blocks, eol=b"\n"):
        out = b"From: t@example.org\nSubject: uu\nContent-Type: text/plain\n\nSee below.\n"
        for name, lines in blocks:
            out += b"\nbegin 644 " + name + b"\n" + lines + b"end\ntext between\n"
        return out.replace(b"\n", eol)

    def test_blocks_are_decoded_under_their_begin_names(self):
        payload = bytes(range(256)) * 3
        blocks = [(b"notes.txt", uu_lines(b"first")), (b"../../evil.sh", uu_lines(payload)),
                  (b"notes.txt", uu_lines(b"second"))]
        for eol in (b"\n", b"\r\n"):
            with self.subTest(eol=eol), Workdir() as w:
                path = w.write("m.eml", self.message(blocks, eol))
                result = w.mimeview("--extract=all", path)
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(saved_files(w), {"notes.txt": b"first", "evil.sh": payload,
                                                  "notes-2.txt": b"second"})
                self.assertEqual(w.everything(), {"m.eml", "run", "temp", "run/notes.txt",
                                                  "run/evil.sh", "run/notes-2.txt"})
                # The page links the same names; one attachment alone too.
                page = check_page(self, w.mimeview("--format=html", path).stdout)
                self.assertEqual([l["href"] for l in page.links],
                                 ["notes.txt", "evil.sh", "notes-2.txt"])
                one = w.mimeview("-x", "2", "-d", "one", path)
                self.assertEqual(one.returncode, EXIT_OK, one.stderr)
                self.assertEqual(saved_files(w, os.path.join(w.cwd, "one")), {"evil.sh": payload})

    def test_a_damaged_line_is_kept_and_reported_once(self):
        good = binascii.b2a_uu(b"good line", backtick=True)
        short = b"M" + good[1:]  # says 45 bytes, holds 9
        blocks = [(b"d.bin", good + short + short + good + b"`\n")]
        with Workdir() as w:
            path = w.write("m.eml", self.message(blocks))
            result = w.mimeview("--extract=all", "-q", path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(saved_files(w), {"d.bin": b"good line" + short + short + b"good line"})
            self.assertEqual(result.stderr.count(b"\n"), 1)
            self.assertIn(b"attachment 1: uuencoded line 3 is shorter", result.stderr)
            self.assertIn(b"2 such places in all; saved as they stand", result.stderr)


class DebrisTests(unittest.TestCase):
    """Files appear complete under their final names or not at all; a stop
    or an error leaves nothing behind; devices and FIFOs are written into."""

    QP = [OCTET + b'; name="q.txt"', b"Content-Transfer-Encoding: quoted-printable"]

    def test_devices_and_fifos_are_written_into(self):
        with Workdir() as w:
            path = w.write("m.eml", multipart([(self.QP, b"to the fifo=21")]))
            for args in (["-x", "1", "-o", os.devnull], ["-x", "1", "--force", "-o", os.devnull]):
                result = w.mimeview(*args, path)
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertTrue(stat.S_ISCHR(os.stat(os.devnull).st_mode))
            fifo = os.path.join(w.cwd, "q.txt")
            os.mkfifo(fifo)
            got = []
            reader = threading.Thread(target=lambda: got.append(read(fifo)))
            reader.start()
            result = w.mimeview("--extract=all", "-q", path)  # no --force needed
            reader.join(30)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(got, [b"to the fifo!"])
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            self.assertEqual(w.everything(), {"m.eml", "run", "temp", "run/q.txt"})

    def test_a_stop_leaves_nothing_behind(self):
        # The second attachment goes to a FIFO nobody reads: mimeview waits
        # there with the reader's file in hand when the signal comes.
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig), Workdir() as w:
                path = w.write("m.eml", multipart([base64_part(b"a.txt", b"first"),
                                                   (self.QP, b"second")]))
                os.mkfifo(os.path.join(w.cwd, "q.txt"))
                env = dict(os.environ, TEMP=w.temp)
                proc = subprocess.Popen([MIMEVIEW, "--extract=all", "-q", path], cwd=w.cwd, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.time() + 30
                while not any(f.startswith(".mimeview-") and os.listdir(os.path.join(w.cwd, f))
                              for f in os.listdir(w.cwd)):
                    self.assertLess(time.time(), deadline, "mimeview never reached the FIFO")
                    time.sleep(0.01)
                time.sleep(0.1)
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, -sig, err)
                self.assertEqual(err, b"")
                self.assertEqual(w.everything(), {"m.eml", "run", "temp", "run/a.txt", "run/q.txt"})

    def test_a_closed_pipe_stops_quietly(self):
        body = b"=41" * 400000  # 400 KB decoded, more than a pipe holds
        with Workdir() as w:
            path = w.write("m.eml", multipart([(self.QP, body)]))
            env = dict(os.environ, TEMP=w.temp)
            proc = subprocess.Popen([MIMEVIEW, "-x", "1", "-o", "-", path], cwd=w.cwd, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual(proc.stdout.read(10), b"A" * 10)
            proc.stdout.close()
            err = proc.stderr.read()
            proc.stderr.close()
            self.assertEqual(proc.wait(timeout=30), -signal.SIGPIPE, err)
            self.assertEqual(w.everything(), {"m.eml", "run", "temp"})

    def test_saved_files_get_the_usual_permissions(self):
        # The reader's own file is private to its owner; a saved one is not.
        with Workdir() as w:
            path = w.write("m.eml", multipart([base64_part(b"a.bin", b"x"), (self.QP, b"y")]))
            old = os.umask(0o027)
            try:
                self.assertEqual(w.mimeview("--extract=all", "-q", path).returncode, EXIT_OK)
            finally:
                os.umask(old)
            for name in ("a.bin", "q.txt"):
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(w.cwd, name)).st_mode), 0o640)

    def test_directories_and_messages_without_attachments(self):
        with Workdir() as w:
            deep = os.path.join(w.root, "a", "b", "c")
            result = w.mimeview("--extract=all", "-q", "-d", deep, sample("multipart-attachment.eml"))
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(os.listdir(deep), ["swatch.png"])
            result = w.mimeview("--extract=all", "-d", os.path.join(w.root, "new"),
                                sample("plain-note.eml"))
            self.assertEqual((result.returncode, result.stdout), (EXIT_OK, b""))
            self.assertIn(b"no attachments", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(w.root, "new")))

    def test_ten_thousand_attachments(self):
        count = 10000
        parts = [base64_part(b"", b"%d" % n) if n % 2 else (self.QP[:1] + [self.QP[1]], b"n=3D%d" % n)
                 for n in range(1, count + 1)]
        with Workdir() as w:
            path = w.write("m.eml", multipart(parts))
            result = w.mimeview("--extract=all", "-q", "-d", "out", path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr[:300])
            out = os.path.join(w.cwd, "out")
            names = os.listdir(out)
            self.assertEqual(len(names), count)
            self.assertEqual(read(os.path.join(out, "attachment-1.bin")), b"1")
            self.assertEqual(read(os.path.join(out, "q-2.txt")), b"n=4")
            self.assertEqual(read(os.path.join(out, "q-5000.txt")), b"n=10000")
            self.assertFalse([n for n in names if n.startswith((".", "zq"))])
            self.assertEqual(os.listdir(w.temp), [])


class InputAndTerminalTests(unittest.TestCase):
    def test_standard_input_is_read_like_a_file(self):
        for name in SAMPLE_NAMES:
            data = read(sample(name))
            for args in (["--format=raw"], ["--list"], ["--format=html"]):
                with self.subTest(name=name, args=args):
                    piped = run(*args, "-", stdin=data)
                    self.assertEqual(piped.returncode, EXIT_OK)
                    if args == ["--format=html"]:  # the title falls back to the input's name
                        continue
                    self.assertEqual(piped.stdout, run(*args, sample(name)).stdout)
        with Workdir() as w:
            result = w.mimeview("-x", "1", "-", stdin=read(sample("multipart-attachment.eml")))
            self.assertEqual(result.returncode, EXIT_OK)
            self.assertEqual(read(os.path.join(w.cwd, "swatch.png")),
                             expected_attachment("multipart-attachment.eml"))
        self.assertEqual(run("-", stdin=b"").returncode, EXIT_OK)  # empty: nothing to show

    def test_colour_choice(self):
        path = sample("multipart-attachment.eml")
        # (arguments, environment, on a terminal, coloured)
        cases = [
            ([], {}, False, False),
            ([], {}, True, True),
            ([], {"NO_COLOR": "1"}, True, False),
            ([], {"NO_COLOR": ""}, True, True),
            (["--color=never"], {}, True, False),
            (["--color=always"], {}, False, True),
            (["--color=always"], {"NO_COLOR": "1"}, False, True),
            (["--format=ansi"], {"NO_COLOR": "1"}, False, True),
            (["--format=ansi", "--color=never"], {}, False, True),
            (["--format=html", "--color=always"], {}, False, False),
        ]
        for args, env, terminal, coloured in cases:
            with self.subTest(args=args, env=env, terminal=terminal):
                if terminal:
                    code, out = run_on_terminal(*args, path, env=env)
                else:
                    result = run(*args, path, env=env)
                    code, out = result.returncode, result.stdout
                self.assertEqual(code, EXIT_OK)
                self.assertEqual(b"\x1b[90m" in out, coloured)

    def test_pager_only_when_asked_and_on_a_terminal(self):
        with Workdir() as w:
            paged = os.path.join(w.root, "paged")
            env = {"PAGER": "cat > '%s'" % paged}
            path = sample("plain-note.eml")
            code, out = run_on_terminal(path, env=env)
            self.assertFalse(os.path.exists(paged))
            code, out = run_on_terminal("--pager", path, env=env)
            self.assertEqual((code, out), (EXIT_OK, b""))
            self.assertEqual(ANSI.sub(b"", read(paged)), run(path).stdout)
            os.unlink(paged)
            result = w.mimeview("--pager", path, env=env)  # not a terminal: no pager
            self.assertEqual(result.stdout, run(path).stdout)
            self.assertFalse(os.path.exists(paged))


class CorpusSmokeTests(unittest.TestCase):
    """Every corpus mail: listed, rendered as a valid page, and every
    attachment saved inside the directory."""

    def test_corpus(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            self.skipTest("no mail corpus at %r" % CORPUS)
        paths = sorted(os.path.join(d, f) for d, _, files in os.walk(CORPUS) for f in files
                       if f not in ("MANIFEST.tsv", "README.md"))
        self.assertGreater(len(paths), 0)
        for path in paths:
            with self.subTest(os.path.relpath(path, CORPUS)), Workdir() as w:
                listed = w.mimeview("--list", path)
                self.assertIn(listed.returncode, (EXIT_OK, EXIT_STOPPED), listed.stderr)
                self.assertEqual(listed.returncode == EXIT_STOPPED, b"stopped" in listed.stderr)
                labels = listed.stdout.splitlines()
                self.assertEqual([l.split(b"\t")[0] for l in labels],
                                 [b"%d" % n for n in range(1, len(labels) + 1)])
                page = w.mimeview("--format=html", path)
                self.assertEqual(page.returncode, listed.returncode)
                checker = check_page(self, page.stdout)
                self.assertEqual(len([l for l in checker.links if l["class"] == "attachment"]),
                                 len(labels))
                saved = w.mimeview("--extract=all", "-q", path)
                self.assertEqual(saved.returncode, listed.returncode, saved.stderr)
                # The page links the very files --extract=all writes.
                hrefs = {urllib.parse.unquote_to_bytes(l["href"]) for l in checker.links
                         if not l["href"].startswith("#")}
                self.assertEqual(set(os.listdir(w.cwd.encode())), hrefs)
                self.assertEqual(os.listdir(w.temp), [])
                self.assertEqual({p.split(os.sep)[0] for p in w.everything()}, {"run", "temp"})


def main():
    global MIMEVIEW, SAMPLES, CORPUS
    parser = argparse.ArgumentParser()
    parser.add_argument("--mimeview", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--corpus", default="")
    args, rest = parser.parse_known_args()
    MIMEVIEW, SAMPLES = os.path.abspath(args.mimeview), os.path.abspath(args.samples)
    CORPUS = os.environ.get("MIME_CORPUS") or args.corpus
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)


if __name__ == "__main__":
    main()
