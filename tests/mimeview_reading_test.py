#!/usr/bin/env python3
"""mimeview as a mail reader: the short header block and --headers, the
MIMEVIEW_OPTIONS defaults, wrapping at 40, 80 and 120 columns, and labels
with decoded names and whole types.

    mimeview_reading_test.py --mimeview PATH --samples DIR [unittest args]
"""
import argparse
import signal
import time
import html
import shutil
import struct
import subprocess
import tempfile
import zlib
import base64
import json
import urllib.parse
import os
import re
import sys
import unittest

import mimeview_test as mv
from mimeview_test import (ANSI, EXIT_OK, EXIT_USAGE, Workdir, base64_part, multipart, run,
                           run_on_terminal)

# A delivered message's header block: trace and signature fields, folded
# lines, an encoded Subject folded between two words.
DELIVERED = (
    b"Received: from mx.example.net (mx.example.net [192.0.2.1])\n"
    b"\tby inbox.example.org with ESMTPS id 12345\n"
    b"\tfor <bruno@example.org>; Mon, 14 Dec 2026 09:30:01 +0100\n"
    b"ARC-Seal: i=1; a=rsa-sha256; t=1; cv=none;\n"
    b"        b=AAAAB3NzaC1yc2EAAAADAQABAAABAQC\n"
    b"DKIM-Signature: v=1; a=rsa-sha256; d=example.net; s=sel;\n"
    b"        h=from:to:subject; bh=abc=; b=def=\n"
    b"From: =?utf-8?Q?Ada_Lindqvist?= <ada@example.net>\n"
    b"To: Bruno Okafor <bruno@example.org>,\n"
    b"  Chen Wei <chen@example.org>\n"
    b"cc: team@example.org\n"
    b"Subject: =?utf-8?B?TGViZW5z?=\n"
    b" =?utf-8?Q?l=C3=A4ufe?=\n"
    b"Date: Mon, 14 Dec 2026 09:30:00 +0100\n"
    b"Message-ID: <a@example.net>\n"
    b"X-Mailer: test\n"
    b"MIME-Version: 1.0\n"
    b"Content-Type: text/plain; charset=utf-8\n"
    b"\n"
    b"Body line one.\n"
)

SHORT = ("From: Ada Lindqvist <ada@example.net>\n"
         "To: Bruno Okafor <bruno@example.org>, Chen Wei <chen@example.org>\n"
         "cc: team@example.org\n"
         "Subject: Lebensläufe\n"
         "Date: Mon, 14 Dec 2026 09:30:00 +0100\n")

UTF8 = {"LC_ALL": "C.UTF-8"}


def show(w, *args, env=None, message=DELIVERED):
    result = w.mimeview(*args, w.write("m.eml", message), env=env or {})
    return result


class HeaderTests(unittest.TestCase):
    def test_header_choices_per_format(self):
        separator = "=" * 60 + "\n"
        with Workdir() as w:
            cases = [
                ((), SHORT + separator + "\nBody line one.\n"),
                (("--headers=short",), SHORT + separator + "\nBody line one.\n"),
                (("--headers=none",), "Body line one.\n"),
            ]
            for args, want in cases:
                with self.subTest(args):
                    result = show(w, *args, env=UTF8)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    self.assertEqual(result.stdout.decode(), want)
                    ansi = show(w, "--format=ansi", *args, env=UTF8).stdout
                    self.assertEqual(ANSI.sub(b"", ansi).decode(), want)
                    page = mv.check_page(self, show(w, "--format=html", *args).stdout)
                    self.assertEqual(page.pre, want)
            every = show(w, "--headers=all", env=UTF8).stdout.decode()
            self.assertIn("ARC-Seal: i=1", every)
            # A folded field is one line, all its continuation lines joined.
            self.assertIn("(mx.example.net [192.0.2.1]) by inbox.example.org with ESMTPS id 12345 "
                          "for <bruno@example.org>; Mon, 14 Dec 2026 09:30:01 +0100\n", every)
            self.assertIn("Message-ID: <a@example.net>\n", every)
            # The page's title is the Subject whatever is shown.
            page = mv.check_page(self, show(w, "--format=html", "--headers=none").stdout)
            self.assertEqual(page.title, "Lebensläufe")

    def test_folded_fields_joined_whole(self):
        # Every continuation line of a field joins it, in both header choices.
        message = (b"From: a@example.org\nSubject: one\n two\n\tthree\n four\n"
                   b"Cc: b@example.org,\n c@example.org,\n d@example.org\nX-Long: x\n y\n z\n\nbody\n")
        with Workdir() as w:
            for choice in ("short", "all"):
                with self.subTest(choice):
                    text = show(w, "--headers=" + choice, env=UTF8, message=message).stdout.decode()
                    self.assertIn("Subject: one two three four\n", text)
                    self.assertIn("Cc: b@example.org, c@example.org, d@example.org\n", text)
                    self.assertEqual("X-Long: x y z\n" in text, choice == "all")

    def test_page_title_fallbacks(self):
        cases = [
            (b"Subject: \nFrom: =?utf-8?Q?Ada_L=C3=B6f?= <ada@example.org>\n\nx\n",
             "Ada Löf <ada@example.org>"),
            (b"To: b@example.org\n\nx\n", "m.eml"),   # the name, not the path typed
            (b"Subject: one\n two\n\nx\n", "one two"),
        ]
        with Workdir() as w:
            for message, title in cases:
                with self.subTest(title):
                    page = mv.check_page(self, show(w, "--format=html", message=message).stdout)
                    self.assertEqual(page.title, title)

    def test_tokens_and_raw_stay_exact(self):
        with Workdir() as w:
            for fmt in ("tokens", "raw"):
                with self.subTest(fmt):
                    full = show(w, "--format=" + fmt).stdout
                    self.assertIn(b"ARC-Seal", full)
                    self.assertEqual(show(w, "--format=" + fmt, "--headers=none").stdout, full)

    def test_forwarded_and_headerless_messages(self):
        # A forwarded message's header block is a header block: short too.
        forwarded = multipart([
            ([b"Content-Type: text/plain"], b"see below"),
            ([b"Content-Type: message/rfc822"],
             b"From: inner@example.org\nX-Spam: yes\nSubject: inner\n\ninner body"),
        ])
        with Workdir() as w:
            text = show(w, message=forwarded).stdout.decode()
            self.assertNotIn("Mime-Version", text)
            self.assertIn("From: inner@example.org\nSubject: inner\n\ninner body", text)
            every = show(w, "--headers=all", message=forwarded).stdout.decode()
            self.assertIn("From: inner@example.org\nX-Spam: yes\nSubject: inner\n\ninner body",
                          every)
            # A message with no header block at all keeps its text.
            for choice in ("short", "none"):
                bare = show(w, "--headers=" + choice, message=b"\njust text\n").stdout.decode()
                self.assertIn("just text\n", bare)

    def test_options_variable(self):
        with Workdir() as w:
            every = show(w, "--headers=all").stdout
            cases = [
                ("--headers=all", EXIT_OK, every),
                ("'--headers=all'  --color=never", EXIT_OK, every),
                ("--headers=none", EXIT_OK, None),
                ("--headers=", EXIT_USAGE, None),
                ("'--headers=all", EXIT_USAGE, None),   # quote left open
                ("m.eml", EXIT_USAGE, None),           # no MESSAGE in the variable
                ("--bogus", EXIT_USAGE, None),
            ]
            for value, code, want in cases:
                with self.subTest(value):
                    result = show(w, env={"MIMEVIEW_OPTIONS": value})
                    self.assertEqual(result.returncode, code, result.stderr)
                    if code != EXIT_OK:
                        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                    if want is not None:
                        self.assertEqual(result.stdout, want)
            # The command line comes after the variable and wins.
            result = show(w, "--headers=short", env={"MIMEVIEW_OPTIONS": "--headers=all"})
            self.assertNotIn(b"ARC-Seal", result.stdout)


LONG_WORD = "x" * 130
PARAGRAPH = ("The quick brown fox jumps over the lazy dog, and then it runs far away "
             "into the woods where nobody can see it any more, not even the owl. ")


class WrapTests(unittest.TestCase):
    BODY = ("short line\n"
            + PARAGRAPH * 3 + "\n"
            + "    " + PARAGRAPH * 2 + "\n"
            + LONG_WORD + " tail\n"
            + "caf\u00e9 " * 40 + "\n")

    def message(self):
        return (b"From: a@example.org\nSubject: " + b"word " * 40 +
                b"\nContent-Type: text/plain; charset=utf-8\n\n" + self.BODY.encode())

    def check_wrapped(self, text, width):
        lines = text.split("\n")[:-1]
        for line in lines:
            self.assertLessEqual(len(line), width, line)
        return lines

    def test_widths(self):
        with Workdir() as w:
            path = w.write("m.eml", self.message())
            whole = w.mimeview(path, env=UTF8).stdout.decode()
            self.assertIn(PARAGRAPH.strip(), whole)  # no wrapping off a terminal
            for width in (40, 80, 120):
                with self.subTest(width=width):
                    text = w.mimeview("--width=%d" % width, path, env=UTF8).stdout.decode()
                    lines = self.check_wrapped(text, width)
                    # Only blanks changed, and no word was cut but the one longer
                    # than the line.
                    def words(t):
                        return "".join(l for l in t.split() if set(l) != {"="})
                    self.assertEqual(words(text), words(whole))
                    known = set(whole.split())
                    for word in text.split():
                        self.assertTrue(word in known or set(word) in ({"x"}, {"="}), word)
                    # The separator is cut, not wrapped.
                    self.assertIn("=" * min(width, 60), lines)
                    self.assertEqual(sum(1 for l in lines if l.startswith("=")), 1)
                    # The indented paragraph keeps its indent on each line.
                    start = next(i for i, l in enumerate(lines) if l.startswith("    The quick"))
                    follow = lines[start + 1]
                    self.assertTrue(follow.startswith("    ") and follow[4] != " ", follow)
                    # The long word fills whole lines.
                    if width < len(LONG_WORD):
                        self.assertIn("x" * width, lines)
                    ansi = w.mimeview("--format=ansi", "--width=%d" % width, path,
                                      env=UTF8).stdout.decode()
                    self.assertEqual(ANSI.sub(b"", ansi.encode()).decode(), text)
                    for line in ansi.split("\n"):
                        if "\x1b[" in line:
                            self.assertTrue(line.endswith("\x1b[0m"), line)

    def test_quoted_lines_keep_their_prefix(self):
        sentence = "the quick brown fox jumps over the lazy dog " * 4
        cases = [  # (the line's prefix, as the message writes it)
            "> ", "> > ", "> > > ", ">> ", ">>>", "> >> ", "  > ", "    ",
        ]
        with Workdir() as w:
            for prefix in cases:
                for width in (40, 80):
                    with self.subTest(prefix=prefix, width=width):
                        body = "before\n" + prefix + sentence.strip() + "\nafter\n"
                        message = (b"From: a@example.org\nSubject: q\n"
                                   b"Content-Type: text/plain; charset=utf-8\n\n" + body.encode())
                        text = w.mimeview("--width=%d" % width, w.write("m.eml", message),
                                          env=UTF8).stdout.decode()
                        lines = self.check_wrapped(text, width)
                        quoted = lines[lines.index("before") + 1:lines.index("after")]
                        self.assertGreater(len(quoted), 1)
                        for line in quoted:
                            self.assertTrue(line.startswith(prefix), line)
                            self.assertNotEqual(line[len(prefix):len(prefix) + 1], " ", line)
                        self.assertEqual(" ".join(l[len(prefix):] for l in quoted), sentence.strip())

    def test_flowed_text_is_joined_then_wrapped(self):
        # (Content-Type parameters, body lines, the paragraphs shown at width 0)
        plain = "text/plain; charset=utf-8"
        cases = [
            (plain + "; format=flowed",
             ["A paragraph the sender ", "wrapped short, ", "on three lines.", "", "Next one."],
             ["A paragraph the sender wrapped short, on three lines.", "", "Next one."]),
            # delsp=yes: the space that ends a line is no part of the text.
            (plain + "; format=flowed; delsp=yes",
             ["Ein Wort, das ge ", "trennt wurde, und  ", "mehr."],
             ["Ein Wort, das getrennt wurde, und mehr."]),
            (plain + '; format="Flowed"; DelSp="no"',
             ["kept ", "apart"], ["kept apart"]),
            # The quote depth: a paragraph ends where it changes.
            (plain + "; format=flowed",
             ["> quoted and ", "> flowed", ">> deeper ", ">> still", "> back ", "out"],
             ["> quoted and flowed", ">> deeper still", "> back ", "out"]),
            # Space-stuffing goes; the signature line stays fixed.
            (plain + "; format=flowed",
             [" From the stuffed ", " line", "-- ", "signature"],
             ["From the stuffed line", "-- ", "signature"]),
            # Fixed text keeps its lines, trailing spaces and all.
            (plain, ["fixed ", "lines"], ["fixed ", "lines"]),
        ]
        with Workdir() as w:
            for params, body, want in cases:
                for multipart_message in (False, True):
                    with self.subTest(params=params, body=body[0], multipart=multipart_message):
                        text = "\n".join(body).encode() + b"\n"
                        if multipart_message:
                            message = (b"From: a@example.org\nSubject: f\nMIME-Version: 1.0\n"
                                       b"Content-Type: multipart/alternative; boundary=\"b\"\n\n"
                                       b"--b\nContent-Type: " + params.encode() + b"\n\n" + text +
                                       b"--b\nContent-Type: text/html\n\n<p>html</p>\n--b--\n")
                        else:
                            message = (b"From: a@example.org\nSubject: f\nContent-Type: " +
                                       params.encode() + b"\n\n" + text)
                        path = w.write("m.eml", message)
                        shown = w.mimeview("--width=0", "--headers=none", path, env=UTF8).stdout.decode()
                        self.assertEqual(shown.split("\n")[:len(want)], want)
                        for width in (40, 80):
                            wrapped = w.mimeview("--width=%d" % width, "--headers=none", path,
                                                 env=UTF8).stdout.decode()
                            lines = self.check_wrapped(wrapped, width)
                            # Only blanks and line breaks differ from the joined text.
                            self.assertEqual(" ".join(wrapped.split()), " ".join(shown.split()))

    def test_flowed_text_leaves_header_lines_alone(self):
        # A header line ending in a blank, and a folded one, are no flowed lines
        # (a folded field is joined as every header field is).
        header = [b"X-Mailer: Client 4.2 ", b"X-Priority: 1", b"Received: from a",
                  b"  by b", b"Content-Type: text/plain; format=flowed"]
        message = b"\r\n".join(header) + b"\r\n\r\nbody \r\ntext\r\n"
        with Workdir() as w:
            shown = w.mimeview("--width=0", "--headers=all", "--color=never",
                               w.write("m.eml", message), env=UTF8).stdout.decode()
            lines = shown.split("\n")
            for line in ("X-Mailer: Client 4.2 ", "X-Priority: 1", "Received: from a by b",
                         "body text"):
                self.assertIn(line, lines)

    def test_terminal_width_is_the_default(self):
        with Workdir() as w:
            path = w.write("m.eml", self.message())
            code, out = run_on_terminal("--color=never", path, env=dict(UTF8, COLUMNS="50"))
            self.assertEqual(code, EXIT_OK)
            lines = out.decode().replace("\r\n", "\n").split("\n")
            self.assertGreater(len(lines), 10)
            self.assertTrue(all(len(l) <= 50 for l in lines), max(lines, key=len))
            self.assertEqual(run("--width=x", path).returncode, EXIT_USAGE)


DOCX = b"application/vnd.openxmlformats-officedocument.wordprocessingml.document"
PPTX = b"application/vnd.openxmlformats-officedocument.presentationml.presentation"
LONG_NAME = "Quartalsbericht f\u00fcr das erste Halbjahr mit allen Anh\u00e4ngen und Tabellen.docx"


class LabelTests(unittest.TestCase):
    PARTS = [
        ([b"Content-Type: text/plain"], b"before"),
        ([b"Content-Type: " + PPTX + b';\n name="=?UTF-8?B?TGViZW5zbGF1Zi5kb2N4?="',
          b"Content-Transfer-Encoding: base64"], b"aGVsbG8=\n"),
        ([b"Content-Type: application/pdf",
          b"Content-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
          b"Content-Transfer-Encoding: base64"], b"aGVsbG8=\n"),
        ([b"Content-Type: " + DOCX,
          b"Content-Disposition: attachment; filename*=UTF-8''" +
          urllib.parse.quote(LONG_NAME).encode(),
          b"Content-Transfer-Encoding: base64"], b"aGVsbG8=\n"),
        ([b"Content-Type: text/plain"], b"after the labels"),
    ]
    SHOWN = [
        "ATTACHMENT 1  : Lebenslauf.docx ( %s; encoding in base64 )" % PPTX.decode(),
        "ATTACHMENT 2  : r\u00e9sum\u00e9.pdf ( application/pdf; encoding in base64 )",
        "ATTACHMENT 3  : %s ( %s; encoding in base64 )" % (LONG_NAME, DOCX.decode()),
    ]

    def test_names_decoded_and_types_whole_in_every_view(self):
        with Workdir() as w:
            path = w.write("m.eml", multipart(self.PARTS))
            text = w.mimeview(path, env=UTF8).stdout.decode()
            labels = [l.split("] ", 1)[1].rstrip() for l in text.split("\n") if l.startswith("[")]
            self.assertEqual(labels, self.SHOWN)
            # Looking a label up between fill calls leaves the rest as it was.
            raw_view = w.mimeview("--raw-headers", path, env=UTF8).stdout.decode()
            every = w.mimeview("--headers=all", path, env=UTF8).stdout.decode()
            self.assertIn("after the labels", text)
            self.assertEqual(len(every.split("\n")), len(raw_view.split("\n")))
            self.assertIn("=?UTF-8?B?TGViZW5zbGF1Zi5kb2N4?=", raw_view)
            listed = w.mimeview("--list", path, env=UTF8).stdout.decode().splitlines()
            self.assertEqual([l.split("\t")[1] for l in listed], self.SHOWN)
            page = mv.check_page(self, w.mimeview("--format=html", path).stdout)
            self.assertEqual([l["text"].rstrip() for l in page.links], self.SHOWN)
            objects = [json.loads(l) for l in w.mimeview("--list", "--json", path).stdout.splitlines()]
            self.assertEqual([o["type"] for o in objects], [PPTX.decode(), "application/pdf", DOCX.decode()])
            self.assertEqual([o["label"] for o in objects], self.SHOWN)
            # The token stream is the reader's.
            tokens = w.mimeview("--format=tokens", path).stdout
            self.assertIn(b'"' + DOCX[:63] + b'"', tokens)
            self.assertNotIn(DOCX + b'"', tokens)
            # Bytes to a terminal that takes no UTF-8: the labels as written.
            plain = w.mimeview("--charset=bytes", path).stdout
            self.assertIn(b"=?UTF-8?B?TGViZW5zbGF1Zi5kb2N4?=", plain)


def html_message(html, headers=(b"Content-Type: text/html; charset=iso-8859-1",
                                 b"Content-Transfer-Encoding: quoted-printable"),
                 preamble=b"This is a multi-part message in MIME format.\n\n", body=None):
    body = html if body is None else body
    return (b"From: Shop <news@shop.example>\nSubject: Sale\nMIME-Version: 1.0\n"
            b"Content-Type: multipart/alternative; boundary=\"alt\"\n\n" + preamble +
            b"--alt\n" + b"\n".join(headers) + b"\n\n" + body + b"\n--alt--\n")


NEWSLETTER = (
    b"<html><head><title>T</title><style>p{color:red}</style>"
    b"<script>document.title=3D'pwned'</script></head><body>"
    b"<h1>Gr=FC=DFe aus dem Laden</h1><p>Dear customer, our <b>summer</b> sale starts  today "
    b"and runs for two whole weeks. Visit <a href=3D\"https://shop.example/sale\">our shop</a> "
    b"or <a href=3D\"javascript:alert(1)\">this</a>.</p>"
    b"<ul><li>Shoes</li><li>Hats<ul><li>Straw</li></ul></li></ul>"
    b"<ol><li>first</li><li>second</li></ol>"
    b"<table><tr><th>Item</th><th>Price</th></tr><tr><td>Shoe</td><td>10</td></tr></table>"
    b"<blockquote>quoted text</blockquote><img src=3D\"https://track.example/p.gif\" alt=3D\"\">"
    b"<form><input value=3D\"field\"><button>Send</button></form>"
    b"<p>Writing to <a href=3D\"mailto:help@shop.example\">help</a> works too.</p>"
    b"</body></html>")


class HtmlTextTests(unittest.TestCase):
    def lines(self, w, message, *args):
        result = w.mimeview(*args, w.write("m.eml", message), env=UTF8)
        self.assertEqual(result.returncode, EXIT_OK, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout.decode().split("\n")

    def test_html_only_mail_is_read_as_text_at_each_width(self):
        with Workdir() as w:
            for width in (40, 80, 120):
                with self.subTest(width=width):
                    lines = self.lines(w, html_message(NEWSLETTER), "--width=%d" % width)
                    text = "\n".join(lines)
                    self.assertTrue(all(len(l) <= width for l in lines), max(lines, key=len))
                    self.assertIn("Grüße aus dem Laden", lines)
                    words = " ".join(text.split())
                    self.assertIn("Dear customer, our summer sale starts today and runs for two "
                                  "whole weeks. Visit our shop <https://shop.example/sale> or "
                                  "this.", words)
                    self.assertIn("* Shoes", lines)
                    self.assertIn("  * Straw", lines)
                    self.assertIn("1. first", lines)
                    self.assertIn("Item | Price", lines)
                    self.assertIn("Shoe | 10", lines)
                    self.assertIn("> quoted text", lines)
                    self.assertIn("Writing to help <mailto:help@shop.example> works too.", words)
                    body = text.split("=" * min(width, 60), 1)[1]
                    for hidden in ("pwned", "color:red", "javascript", "track.example", "field",
                                   "<a", "<p", "<h1", "<img", "<script"):
                        self.assertNotIn(hidden, body)
                    # Under the header block, before the label.
                    self.assertLess(lines.index("Grüße aus dem Laden"),
                                    next(i for i, l in enumerate(lines) if l.startswith("[1] html version")))

    def test_text_wins_unless_html_is_preferred(self):
        with Workdir() as w:
            message = w.write("m.eml", mv.read(mv.sample("html-alternative.eml")))
            plain = w.mimeview(message, env=UTF8).stdout.decode()
            html = w.mimeview("--prefer-html", message, env=UTF8).stdout.decode()
            self.assertEqual(plain.count("December update"), 2)  # Subject and text
            self.assertNotEqual(plain, html)
            self.assertEqual(html.count("December update"), 2)
            self.assertIn("The reading room café keeps its usual hours.", html)
            # No html part: --prefer-html shows the text.
            note = mv.sample("plain-note.eml")
            self.assertEqual(w.mimeview("--prefer-html", note, env=UTF8).stdout,
                             w.mimeview(note, env=UTF8).stdout)
            # The token stream is the reader's either way.
            self.assertEqual(w.mimeview("--prefer-html", "--format=raw", message).stdout,
                             w.mimeview("--format=raw", message).stdout)

    def test_encodings_and_charsets(self):
        word = "Gr\u00fc\u00dfe"
        cases = [
            ("base64 utf-8", (b"Content-Type: text/html; charset=utf-8",
                              b"Content-Transfer-Encoding: base64"),
             base64.encodebytes(("<p>%s</p>" % word).encode())),
            ("meta charset", (b"Content-Type: text/html",),
             b'<meta charset="iso-8859-1"><p>' + word.encode("latin-1") + b"</p>"),
            ("8bit, no charset", (b"Content-Type: text/html",), ("<p>%s</p>" % word).encode()),
        ]
        with Workdir() as w:
            for name, headers, body in cases:
                with self.subTest(name):
                    lines = self.lines(w, html_message(b"", headers=headers, body=body))
                    self.assertIn(word, lines)

    def test_hostile_html_stays_text(self):
        deep = b"<div>" * 10000 + b"deep inside" + b"</div>" * 10000
        tags = b"<b><i><u>" * 3000 + b"tangled"
        big = b"<p>" + b"word " * (1200 * 1024) + b"</p><p>the end</p>"
        cases = [
            ("10,000 levels", deep, "deep inside"),
            ("misnested", tags, "tangled"),
            ("6 MB, streamed whole", big, "the end"),
        ]
        with Workdir() as w:
            for name, html, shown in cases:
                with self.subTest(name):
                    message = html_message(b"", headers=(b"Content-Type: text/html",), body=html)
                    lines = self.lines(w, message)
                    self.assertIn(shown, " ".join(lines))


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_pixels(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width * step)
    stride = width * step
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


HOSTILE = (
    b"<html><head><meta http-equiv=\"refresh\" content=\"0; url=https://evil.example/refresh\">"
    b"<base href=\"https://evil.example/base/\">"
    b"<link rel=\"stylesheet\" href=\"https://evil.example/sheet.css\">"
    b"<link rel=\"dns-prefetch\" href=\"//prefetch.evil.example\">"
    b"<style>@import url(https://evil.example/import.css);"
    b" body { background-image: url(https://evil.example/bg.png); } .big { font-size: 20px; }</style>"
    b"<script>document.documentElement.style.background = '#00ff00';</script></head>"
    b"<body onload=\"document.body.style.background='#00ff00'\">"
    b"<p class=\"big\">Your order has shipped.</p>"
    b"<img src=\"cid:logo@shop.example\" width=\"60\" height=\"40\" alt=\"logo\">"
    b"<img src=\"https://track.example/pixel.gif\" width=\"1\" height=\"1\">"
    b"<img src=\"x\" onerror=\"document.body.style.background='#00ff00'\">"
    b"<a href=\"javascript:document.body.style.background='#00ff00'\">js</a>"
    b"<a href=\"data:text/html,<script>alert(1)</script>\">data</a>"
    b"<svg width=\"10\" height=\"10\"><image href=\"https://evil.example/svg.png\"/>"
    b"<script>document.documentElement.style.background='#00ff00'</script></svg>"
    b"<form action=\"https://evil.example/form\"><input autofocus onfocus=\"document.body.style."
    b"background='#00ff00'\"></form>"
    b"<iframe src=\"https://evil.example/frame\"></iframe><object data=\"https://evil.example/obj\">"
    b"</object><video poster=\"https://evil.example/poster.png\"></video>"
    b"<p style=\"background-image: image-set('https://evil.example/set.png' 1x)\">set</p>"
    b"<p style=\"background-image: -webkit-image-set('https://evil.example/set.png' 1x)\">set</p>"
    b"<p style=\"background: u\\rl(https://evil.example/escaped.png); color: red\">escaped</p>"
    b"<div style=\"background: url(https://evil.example/div.png)\">" + b"<div>" * 2000 +
    b"nested" + b"</div>" * 2000 + b"</div>"
    b"<p>" + b"A long paragraph of words that wraps in a narrow window. " * 20 + b"</p>"
    b"</body></html>")
RED = png(60, 40, (255, 0, 0))


def hostile_page_message():
    return (b"From: Shop <news@shop.example>\nSubject: Shipped\nMIME-Version: 1.0\n"
            b"Content-Type: multipart/related; boundary=\"rel\"\n\n"
            b"--rel\nContent-Type: text/html; charset=utf-8\n\n" + HOSTILE +
            b"\n--rel\nContent-Type: image/png; name=\"logo.png\"\nContent-ID: <logo@shop.example>\n"
            b"Content-Transfer-Encoding: base64\n\n" + base64.encodebytes(RED) + b"--rel--\n")


class PageTests(unittest.TestCase):
    """The html part in the page: what the page holds, and what headless
    Chromium makes of it (no script runs, no request leaves, the cid:
    image shows, readable at a phone's and a desktop's width)."""

    def test_page_holds_a_sandboxed_frame(self):
        with Workdir() as w:
            path = w.write("m.eml", hostile_page_message())
            for args in ((), ("--prefer-html",), ("--remote-images",)):
                with self.subTest(args):
                    raw = w.mimeview("--format=html", *args, path).stdout
                    page = mv.check_page(self, raw)  # frames checked there too
                    self.assertEqual(len(page.frames), 1)
                    frame = page.frames[0]
                    self.assertIn("Your order has shipped.", frame)
                    self.assertIn("data:image/png;base64," + base64.b64encode(RED).decode(), frame)
                    remote = args == ("--remote-images",)
                    self.assertEqual("evil.example" in frame, remote)  # CSS images only
                    self.assertNotIn("@import", frame)
                    self.assertNotIn("set.png", frame)  # image-set() is never kept
                    self.assertEqual("escaped.png" in frame, remote)
                    self.assertEqual("track.example" in frame, args == ("--remote-images",))
                    # The pixel, the style's, the div's and the escaped background
                    # images, and the two image-sets, which are blocked even when
                    # remote images are allowed.
                    blocked = b"2" if remote else b"6"
                    self.assertIn(blocked + b" remote images were blocked", raw)
                    self.assertEqual([(l["class"], l["href"]) for l in page.links],
                                     [("attachment", "#html-view-1"),
                                      ("download", "attachment-1.html"),
                                      ("attachment", "logo.png")])

    def chromium(self):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium is None:
            self.skipTest("chromium is not installed: the page is not checked in a browser")
        return chromium

    def run_chromium(self, w, url, *flags):
        profile = tempfile.mkdtemp(prefix="chromium-", dir=w.root)
        every = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, *flags]
        if os.geteuid() == 0:
            every.append("--no-sandbox")
        return subprocess.run([self.chromium(), *every, url], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120).stdout.decode()

    def test_page_in_chromium(self):
        self.chromium()
        with Workdir() as w:
            out = os.path.join(w.root, "page")
            result = w.mimeview("-q", "--html-dir", out, w.write("m.eml", hostile_page_message()))
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            index = "file://" + os.path.join(out, "index.html")
            for width in (500, 1200):  # a window is never narrower than 500 px
                with self.subTest(screenshot=width):
                    shot, log = os.path.join(w.root, "shot.png"), os.path.join(w.root, "net.json")
                    self.run_chromium(w, index, "--screenshot=" + shot, "--log-net-log=" + log,
                                      "--window-size=%d,1400" % width)
                    _, _, rows = png_pixels(mv.read(shot))
                    red = sum(1 for row in rows for (r, g, b) in row if r > 200 and g < 60 and b < 60)
                    green = sum(1 for row in rows for (r, g, b) in row if g > 200 and r < 60 and b < 60)
                    self.assertGreater(red, 60 * 40 * 0.9)   # the cid: image, at its size
                    self.assertLess(red, 60 * 40 * 1.1)
                    self.assertEqual(green, 0)               # no script, no handler ran
                    net = mv.read(log).decode(errors="replace")
                    for host in ("evil.example", "track.example"):
                        self.assertNotIn(host, net)
                    # Chromium's own requests aside, nothing the message names.
                    urls = re.findall(r'"url":"(https?://[^"]*)"', net)
                    self.assertEqual([u for u in urls if ".example" in u], [])
            # Readable: nothing wider than the window, the frame tall enough.
            for width in (420, 1200):
                with self.subTest(layout=width):
                    with open(os.path.join(out, "probe.html"), "w") as f:
                        f.write(PROBE % width)
                    dom = self.run_chromium(w, "file://" + os.path.join(out, "probe.html"),
                                            "--dump-dom", "--window-size=%d,1000" % (width + 100),
                                            "--allow-file-access-from-files")
                    start = dom.index('data-probe="') + len('data-probe="')
                    found = json.loads(html.unescape(dom[start:dom.index('"', start)]))
                    self.assertEqual(found["over"], [])
                    self.assertLessEqual(found["scroll"], found["width"])
                    self.assertGreaterEqual(found["frame"][0], width * 0.85)
                    # The frame takes the height of its content: nothing to
                    # scroll inside it, and no room left over.
                    self.assertGreaterEqual(found["frame"][1], 300)
                    self.assertEqual(found["inside"], found["content"])
                    self.assertLessEqual(found["frame"][1] - found["content"], 4)


PROBE = """<!DOCTYPE html><html><body style="margin: 0">
<iframe id="page" src="index.html" style="border: 0; width: %dpx; height: 900px"></iframe>
<script>
window.addEventListener("load", () => {
  const doc = document.getElementById("page").contentDocument;
  const width = doc.documentElement.clientWidth;
  const over = [];
  for (const e of doc.querySelectorAll("body *")) {
    const r = e.getBoundingClientRect();
    if (r.right > width + 0.5) over.push(e.tagName + " " + e.textContent.slice(0, 30));
  }
  const frame = doc.querySelector(".htmlpart iframe"), f = frame.getBoundingClientRect();
  const inner = frame.contentDocument.documentElement;
  document.body.setAttribute("data-probe", JSON.stringify({width, over,
    scroll: doc.documentElement.scrollWidth, frame: [f.width, f.height],
    content: inner.scrollHeight, inside: inner.clientHeight}));
});
</script></body></html>"""


class StandardInputTests(unittest.TestCase):
    def test_a_pipe_is_read_from_a_private_copy_that_leaves_nothing(self):
        message = multipart([base64_part(b"data.bin", bytes(range(256)) * 64)])
        with Workdir() as w:
            path = w.write("m.eml", message)
            cases = [("--format=raw",), ("--list", "--json"), ("--extract=1", "-o", "-"),
                     ("--format=html",), ()]
            for args in cases:
                with self.subTest(args):
                    piped = w.mimeview(*args, "-", stdin=message)
                    self.assertEqual(piped.returncode, EXIT_OK, piped.stderr)
                    # The same as the file, but for the name it is shown under.
                    direct = w.mimeview(*args, path).stdout
                    self.assertEqual(piped.stdout.replace(b"standard input", b"m.eml"),
                                     direct.replace(path.encode(), b"m.eml"))
                    self.assertEqual(os.listdir(w.temp), [])
            # A redirected file is read where it is; an empty pipe is an empty message.
            with open(path, "rb") as f:
                redirected = subprocess.run([mv.MIMEVIEW, "--format=raw", "-"], stdin=f,
                                            stdout=subprocess.PIPE, env=dict(os.environ, TEMP=w.temp))
            self.assertEqual(redirected.stdout, w.mimeview("--format=raw", path).stdout)
            self.assertEqual(w.mimeview("-", stdin=b"").returncode, EXIT_OK)

    def test_a_pipe_past_two_gib_stops_there_and_leaves_nothing(self):
        with Workdir() as w:
            if shutil.disk_usage(w.temp).free < 3 << 30:
                self.skipTest("less than 3 GiB free for the copy of standard input")
            with open("/dev/zero", "rb") as zeros:
                result = subprocess.run([mv.MIMEVIEW, "-"], stdin=zeros, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=dict(os.environ, TEMP=w.temp),
                                        timeout=120)
            self.assertEqual(result.returncode, mv.EXIT_INPUT)
            self.assertEqual(result.stderr, b"mimeview: cannot read standard input: larger than"
                             b" 2 GiB, more than the reader can address\n")
            self.assertEqual(result.stdout, b"")
            self.assertEqual(os.listdir(w.temp), [])

    def test_a_signal_while_reading_leaves_nothing(self):
        with Workdir() as w:
            proc = subprocess.Popen([mv.MIMEVIEW, "-"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=dict(os.environ, TEMP=w.temp))
            proc.stdin.write(b"Subject: x\n\n" + b"line\n" * 200000)
            proc.stdin.flush()
            time.sleep(0.3)
            self.assertEqual(os.listdir(w.temp), [])  # the copy has no name
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=30)
            proc.stdin.close()
            self.assertEqual(os.listdir(w.temp), [])


ENVELOPE = b"From sender@example.org Mon Dec 14 09:30:00 2026\n"


def mailbox_messages():
    """Messages of today's shapes, each with an attachment of the same name
    (names that collide across messages) and awkward lines in the body."""
    messages = []
    for n in range(1, 7):
        body = b"Body of message %d.\n\nFrom the desk of nobody, a line that begins with From.\n" \
               b">From quoted once\n" % n
        message = multipart([([b"Content-Type: text/plain"], body),
                             base64_part(b"report.pdf", b"%%PDF-1.4 payload %d" % n)])
        message = message.replace(b"Subject: generated", b"Subject: Report %d/6: caf\xc3\xa9" % n)
        messages.append(message)
    return messages


def mboxrd(messages, eol=b"\n"):
    """The messages as an mboxrd file: envelope lines, ">From " quoting."""
    out = b""
    for message in messages:
        quoted = re.sub(rb"(?m)^(>*From )", rb">\1", message)
        out += ENVELOPE + quoted + b"\n"
    return out.replace(b"\n", eol)


class MailboxTests(unittest.TestCase):
    def test_split_convert_extract_as_one_by_one(self):
        messages = mailbox_messages()
        with Workdir() as w:
            singles = [w.write("m%d.eml" % i, m) for i, m in enumerate(messages, 1)]
            maildir = os.path.join(w.root, "Maildir")
            for sub in ("cur", "new", "tmp"):
                os.makedirs(os.path.join(maildir, sub))
            for i, m in enumerate(messages, 1):
                where = "cur" if i % 2 else "new"
                with open(os.path.join(maildir, where, "1700000%03d.M1P1.host:2,S" % i), "wb") as f:
                    f.write(m)
            plain = os.path.join(w.root, "plain")
            os.mkdir(plain)
            for i, m in enumerate(messages, 1):
                with open(os.path.join(plain, "%02d.eml" % i), "wb") as f:
                    f.write(m)
            boxes = {"mbox": w.write("box.mbox", mboxrd(messages)),
                     "crlf mbox": w.write("crlf.mbox", mboxrd(messages, b"\r\n")),
                     "Maildir": maildir, "directory": plain}
            for kind, box in boxes.items():
                for jobs in ("1", "4"):
                    with self.subTest(kind, jobs=jobs):
                        listed = w.mimeview("--list-messages", "-j", jobs, box, env=UTF8)
                        self.assertEqual(listed.returncode, EXIT_OK, listed.stderr)
                        lines = listed.stdout.decode().splitlines()
                        self.assertEqual([l.split("\t")[0] for l in lines], [str(n) for n in range(1, 7)])
                        self.assertEqual([l.split("\t")[3] for l in lines],
                                         ["Report %d/6: café" % n for n in range(1, 7)])
                        self.assertEqual({l.split("\t")[4] for l in lines}, {"1"})
                        objects = [json.loads(l) for l in
                                   w.mimeview("--list-messages", "--json", "-j", jobs, box).stdout.splitlines()]
                        self.assertEqual([o["subject"] for o in objects],
                                         ["Report %d/6: café" % n for n in range(1, 7)])
                        # Each message shows as it does on its own.
                        for n in (1, 3, 6):
                            one = w.mimeview("--message=%d" % n, "--headers=all", box, env=UTF8).stdout
                            alone = w.mimeview("--headers=all", singles[n - 1], env=UTF8).stdout
                            self.assertEqual(one.replace(b"\r", b""), alone, n)
                        out = os.path.join(w.root, "out-%s-%s" % (kind.replace(" ", "-"), jobs))
                        saved = w.mimeview("--extract=all", "-q", "-j", jobs, "-d", out, box)
                        self.assertEqual(saved.returncode, EXIT_OK, saved.stderr)
                        self.assertEqual(sorted(os.listdir(out)),
                                         sorted("%d-Report %d_6_ café" % (n, n) for n in range(1, 7)))
                        for n in range(1, 7):
                            with open(os.path.join(out, "%d-Report %d_6_ café" % (n, n), "report.pdf"), "rb") as f:
                                self.assertEqual(f.read(), b"%%PDF-1.4 payload %d" % n)
                        self.assertEqual(os.listdir(w.temp), [])

    def test_held_and_spooled_messages_alike(self):
        # Small messages are held in memory and go to the threads in
        # batches; one past the size held goes through a private file.
        payload = bytes(range(256)) * 1200  # 300 KB
        messages = mailbox_messages() * 25  # more than one batch
        messages[70] = multipart([base64_part(b"big.bin", payload)]).replace(
            b"Subject: generated", b"Subject: big")
        with Workdir() as w:
            box = w.write("box.mbox", mboxrd(messages))
            listed = {jobs: w.mimeview("--list-messages", "-j", jobs, box) for jobs in ("1", "4")}
            self.assertEqual(listed["1"].returncode, EXIT_OK, listed["1"].stderr)
            self.assertEqual(listed["1"].stdout, listed["4"].stdout)
            self.assertEqual(len(listed["1"].stdout.splitlines()), 150)
            for jobs in ("1", "4"):
                out = os.path.join(w.root, "out-" + jobs)
                saved = w.mimeview("--extract=all", "-q", "-j", jobs, "-d", out, box)
                self.assertEqual(saved.returncode, EXIT_OK, saved.stderr)
                self.assertEqual(len(os.listdir(out)), 150)
                with open(os.path.join(out, "71-big", "big.bin"), "rb") as f:
                    self.assertEqual(f.read(), payload)
                with open(os.path.join(out, "150-Report 6_6_ café", "report.pdf"), "rb") as f:
                    self.assertEqual(f.read(), b"%PDF-1.4 payload 6")
            self.assertEqual(os.listdir(w.temp), [])

    def test_selection(self):
        with Workdir() as w:
            box = w.write("box.mbox", mboxrd(mailbox_messages()))
            cases = [("2", [2]), ("2-4", [2, 3, 4]), ("5-", [5, 6])]
            for value, numbers in cases:
                with self.subTest(value):
                    out = w.mimeview("--message=" + value, "--list-messages", box).stdout.decode()
                    self.assertEqual([int(l.split("\t")[0]) for l in out.splitlines()], numbers)
                    shown = w.mimeview("--message=" + value, box, env=UTF8).stdout.decode()
                    self.assertEqual(re.findall(r"Subject: Report (\d)", shown), [str(n) for n in numbers])
            self.assertEqual(w.mimeview("--message=9", box).returncode, mv.EXIT_NO_ATTACHMENT)
            for args in (("--list",), ("--format=html",), ("--open=1",), ("--extract=1",)):
                with self.subTest(args):
                    result = w.mimeview(*args, box)
                    self.assertEqual(result.returncode, EXIT_USAGE)
                    self.assertIn(b"--message=N", result.stderr)
            self.assertIn(b"report.pdf", w.mimeview("--message=2", "--list", box).stdout)
            for bad in ("0", "x", "3-2", "-2"):
                self.assertEqual(w.mimeview("--message=" + bad, box).returncode, EXIT_USAGE, bad)

    def test_bad_mailboxes(self):
        messages = mailbox_messages()
        cases = [
            # No envelope line: one message, whatever it holds.
            ("no From line", b"".join(messages[:2]), ["--mbox"], 1),
            # Text before the first separator is a message of its own.
            ("text before", b"stray text\n\n" + mboxrd(messages[:2]), ["--mbox"], 3),
            # A "From " line in a body that is no envelope stays text.
            ("From in a body", mboxrd(messages[:2]).replace(b"Body of message 1.",
                                                            b"Body.\n\nFrom here on, nothing"), [], 2),
            ("cut short", mboxrd(messages[:3])[:-120], [], 3),
        ]
        with Workdir() as w:
            for name, data, args, count in cases:
                with self.subTest(name):
                    box = w.write("bad.mbox", data)
                    result = w.mimeview("--list-messages", *args, box)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    self.assertEqual(len(result.stdout.splitlines()), count, result.stdout)
                    # Text that is no message of the mailbox is said so, once.
                    self.assertEqual(result.stderr.count(b"before the first"),
                                     1 if args and name != "From in a body" else 0, result.stderr)
            # A message file that cannot be read: one line, the others go on.
            plain = os.path.join(w.root, "plain")
            os.mkdir(plain)
            for i, m in enumerate(messages[:3], 1):
                with open(os.path.join(plain, "%d.eml" % i), "wb") as f:
                    f.write(m)
            os.symlink("/nonexistent/mail", os.path.join(plain, "2b.eml"))
            result = w.mimeview("--list-messages", plain)
            self.assertEqual(result.returncode, mv.EXIT_INPUT)
            self.assertEqual(len(result.stdout.splitlines()), 3)

    def test_splitter_table(self):
        # The mbox bytes and the messages they hold, as the splitter gives them.
        cases = [
            (ENVELOPE + b"A: 1\n\nx\n\n" + ENVELOPE + b"A: 2\n\ny\n", [b"A: 1\n\nx\n", b"A: 2\n\ny\n"]),
            (ENVELOPE + b"A: 1\n\n>From x\n>>From y\n>Fro\n", [b"A: 1\n\nFrom x\n>From y\n>Fro\n"]),
            (ENVELOPE + b"A: 1\n\nbody\nFrom a@b Mon Dec 14 2026\n", [b"A: 1\n\nbody\nFrom a@b Mon Dec 14 2026\n"]),
            (ENVELOPE.replace(b"\n", b"\r\n") + b"A: 1\r\n\r\nx\r\n\r\n" + ENVELOPE.replace(b"\n", b"\r\n") +
             b"A: 2\r\n", [b"A: 1\r\n\r\nx\r\n", b"A: 2\r\n"]),
        ]
        with Workdir() as w:
            for data, want in cases:
                with self.subTest(data[:40]):
                    box = w.write("t.mbox", data)
                    got = []
                    for n in range(1, len(want) + 1):
                        raw = w.mimeview("--message=%d" % n, "--format=tokens", box).stdout
                        got.append(raw)
                    singles = [w.mimeview("--format=tokens", w.write("s%d.eml" % i, m)).stdout
                               for i, m in enumerate(want)]
                    strip = lambda t: re.sub(rb"^# token stream of [^\n]*\n", b"", t)
                    self.assertEqual([strip(g) for g in got], [strip(s) for s in singles])
                    count = w.mimeview("--list-messages", box).stdout.splitlines()
                    self.assertEqual(len(count), len(want))


NEVER_OPEN_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                                "neveropen-cases.txt")


def never_open_cases():
    """(line, verdict, name, type, first bytes) of the table both hosts share."""
    def field(text):
        if text == "-":
            return b""
        out, i = bytearray(), 0
        raw = text.encode()
        while i < len(raw):
            if raw[i:i + 1] == b"\\" and i + 1 < len(raw):
                c = raw[i + 1:i + 2]
                if c == b"x":
                    out.append(int(raw[i + 2:i + 4], 16))
                    i += 4
                    continue
                out += {b"n": b"\n", b"r": b"\r", b"t": b"\t"}.get(c, c)
                i += 2
                continue
            out += raw[i:i + 1]
            i += 1
        return bytes(out)
    with open(NEVER_OPEN_CASES, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if line and not line.startswith("#"):
                verdict, name, type_, head = line.split("\t")
                yield number, verdict, field(name), field(type_), field(head)


def fake_opener(w):
    """A fake xdg-open first in PATH that logs its arguments, a copy of the
    file and the permissions of the file and its directory."""
    bin_dir = os.path.join(w.root, "bin")
    os.mkdir(bin_dir)
    log = os.path.join(w.root, "opened")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$#" "$@" > "%s"\ncat -- "$1" > "%s.copy"\n'
                'stat -c %%a -- "$1" "$(dirname -- "$1")" >> "%s"\n' % (log, log, log))
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    return {"PATH": bin_dir + os.pathsep + os.environ["PATH"]}, log


class OpenTests(unittest.TestCase):
    def test_every_entry_of_the_never_open_table(self):
        cases = list(never_open_cases())
        parts = []
        for _, _, name, type_, head in cases:
            header = b"Content-Type: " + (type_ or b"application/octet-stream")
            if re.fullmatch(rb"[A-Za-z0-9._-]+", name):
                header += b'; name="' + name + b'"'
            elif name:
                # Blanks, dots and controls at the end survive only encoded.
                header += b"; name*=UTF-8''" + urllib.parse.quote_from_bytes(name).encode()
            parts.append(([header, b"Content-Transfer-Encoding: base64"],
                          base64.encodebytes(head).rstrip(b"\n") if head else b""))
        message = multipart(parts)
        with Workdir() as w:
            path = w.write("table.eml", message)
            env, log = fake_opener(w)
            for number, (line, verdict, name, _, head) in enumerate(cases, 1):
                with self.subTest(line=line, verdict=verdict, name=name):
                    if os.path.exists(log):
                        os.unlink(log)
                    result = w.mimeview("--open=%d" % number, path, env=env)
                    if verdict != "opens":
                        self.assertEqual(result.returncode, mv.EXIT_SAVE, result.stderr)
                        self.assertIn(b"is not opened: it", result.stderr)
                        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                        # A bidi control is shown, never obeyed.
                        self.assertNotIn(b"\xe2\x80\xae", result.stderr)
                        self.assertEqual(b"--html-dir" in result.stderr, verdict == "webpage",
                                         result.stderr)
                        self.assertFalse(os.path.exists(log))
                        continue
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    argc, opened, mode, _ = open(log).read().splitlines()
                    self.assertEqual(argc, "1")
                    self.assertTrue(os.path.isabs(opened))
                    self.assertEqual(mode, "600")
                    self.assertEqual(mv.read(log + ".copy"), head)
            # Only the copies handed over are left, each in a directory of its own.
            left = [f for d in os.listdir(w.temp) for f in os.listdir(os.path.join(w.temp, d))]
            self.assertEqual(len(left), sum(1 for case in cases if case[1] == "opens"), left)

    def test_open_refuses_programs_and_passes_names_safely(self):
        payloads = [(b"report.pdf", b"%PDF-1.4 x"), (b"-rf", b"plain words"),
                    (b"setup.exe", b"text"), (b"notes.txt", b"\x7fELF\x02"),
                    (b"a\x1b[31mb.txt", b"x"), (b"install.SH ", b"echo"),
                    (b"run.txt", b"#!/bin/sh\nrm -rf /\n")]
        message = multipart([base64_part(n, p) for n, p in payloads] +
                            [([b"Content-Type: application/x-msdownload; name=tool"], b"MZ")])
        with Workdir() as w:
            path = w.write("m.eml", message)
            env, log = fake_opener(w)
            cases = [(1, "report.pdf", b"%PDF-1.4 x"), (2, "-rf", b"plain words"),
                     (3, None, None), (4, None, None), (5, "a[31mb.txt", b"x"), (6, None, None),
                     (7, None, None), (8, None, None)]
            for number, name, content in cases:
                with self.subTest(number):
                    if os.path.exists(log):
                        os.unlink(log)
                    result = w.mimeview("--open=%d" % number, path, env=env)
                    if name is None:
                        self.assertEqual(result.returncode, mv.EXIT_SAVE, result.stderr)
                        self.assertIn(b"is not opened", result.stderr)
                        self.assertEqual(result.stderr.count(b"\n"), 1)
                        self.assertFalse(os.path.exists(log))
                        continue
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    argc, opened, mode, dir_mode = open(log).read().splitlines()
                    self.assertEqual(argc, "1")
                    self.assertTrue(os.path.isabs(opened))
                    self.assertEqual(os.path.basename(opened), name)
                    self.assertEqual(os.path.dirname(os.path.dirname(opened)), w.temp)
                    self.assertEqual((mode, dir_mode), ("600", "700"))
                    self.assertEqual(mv.read(log + ".copy"), content)
            self.assertEqual(w.mimeview("--open=9", path, env=env).returncode, mv.EXIT_NO_ATTACHMENT)
            self.assertEqual(w.mimeview("--open=1", "--list", path).returncode, EXIT_USAGE)


class CompletionTests(unittest.TestCase):
    def options_of_help(self):
        text = run("--help").stdout.decode()
        return set(re.findall(r"^(?:  -\w, |      )(--[a-z-]+)", text, re.M))

    def test_scripts_know_every_option(self):
        options = self.options_of_help()
        self.assertIn("--list-messages", options)
        for shell in ("bash", "zsh"):
            with self.subTest(shell):
                script = run("--completion=" + shell).stdout.decode()
                for option in options:
                    self.assertRegex(script, re.escape(option) + r"[=\[ \"]")
        self.assertEqual(run("--completion=fish").returncode, EXIT_USAGE)

    def test_bash_completes(self):
        bash = shutil.which("bash")
        if bash is None:
            self.skipTest("no bash")
        with Workdir() as w:
            script = w.write("mimeview.bash", run("--completion=bash").stdout)
            cases = [
                (["mimeview", "--list-m"], ["--list-messages"]),
                (["mimeview", "--form"], ["--format="]),
                (["mimeview", "--format", "=", "ht"], ["html"]),
                (["mimeview", "--format", "="], ["text", "ansi", "html", "tokens", "raw"]),
                (["mimeview", "--headers", "n"], ["none"]),
            ]
            for words, want in cases:
                with self.subTest(words):
                    quoted = " ".join("'%s'" % word for word in words)
                    line = ('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; _mimeview; '
                            'printf "%%s\\n" "${COMPREPLY[@]}"' % (script, quoted, len(words) - 1))
                    out = subprocess.run([bash, "-c", line], stdout=subprocess.PIPE).stdout.decode()
                    self.assertEqual(out.split(), want)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mimeview", required=True)
    parser.add_argument("--samples", required=True)
    args, rest = parser.parse_known_args()
    mv.MIMEVIEW, mv.SAMPLES = os.path.abspath(args.mimeview), os.path.abspath(args.samples)
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=1, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
