#!/usr/bin/env python3
"""mimeview's command line and what it shows: options as users type them,
the attachment list as lines and JSON, decoded header words and names,
text that is not UTF-8, the pager fallback, the page written by --html-dir
(checked in headless Chromium where it is installed) and the help text
against the man page and the README.

    mimeview_present_test.py --mimeview PATH --samples DIR [--corpus DIR] [unittest args]
"""
import argparse
import base64
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import mimeview_test as mv
from mimeview_test import (EXIT_EXISTS, EXIT_OK, EXIT_USAGE, Workdir, base64_part, check_page,
                           multipart, read, run, run_on_terminal, sample)

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def b64word(text, charset="utf-8"):
    return b"=?" + charset.encode() + b"?B?" + base64.b64encode(text.encode(charset)) + b"?="


def header_line(text, *args):
    """The Subject line mimeview shows for a message whose Subject is text."""
    with Workdir() as w:
        path = w.write("m.eml", b"Subject: " + text + b"\n\nbody\n")
        out = w.mimeview(*args, path).stdout
    return out.split(b"\n")[0]


class OptionTests(unittest.TestCase):
    def test_spellings_of_one_command_give_one_result(self):
        message = sample("multipart-attachment.eml")
        # Each group: command lines that must do the same thing.
        groups = [
            [["-q", "-l", message], ["-ql", message], ["-lq", message], [message, "-ql"],
             ["--list", "--quiet", message], ["--li" + "st", "--qu", message]],
            [["--format=html", message], ["--format", "html", message], ["--form=html", message],
             ["--forma", "html", message]],
            [["--color=always", message], ["--colour=always", message], ["--col", "always", message]],
            [["-x", "1", "-o", "-", message], ["-x1", "-o-", message], ["--extract=1", "--output=-", message],
             ["--ex", "1", "--out", "-", message]],
        ]
        for group in groups:
            with self.subTest(group[0]):
                first = run(*group[0])
                self.assertEqual(first.returncode, EXIT_OK, first.stderr)
                for args in group[1:]:
                    result = run(*args)
                    self.assertEqual((result.returncode, result.stdout), (EXIT_OK, first.stdout), args)

    def test_double_dash_ends_the_options(self):
        with Workdir() as w:
            shutil.copy(sample("multipart-attachment.eml"), os.path.join(w.cwd, "--list"))
            result = w.mimeview("-q", "--", "--list")
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            self.assertEqual(result.stdout, run(sample("multipart-attachment.eml")).stdout)
            self.assertEqual(w.mimeview("--", "-q", "--list").returncode, EXIT_USAGE)

    def test_usage_errors(self):
        message = sample("multipart-attachment.eml")
        cases = [
            (["--li", message], b"ambiguous (--list, --list-messages, --lib-dir)"),
            (["--zzz", message], b"unknown option '--zzz'"),
            (["-qz", message], b"unknown option '-z'"),
            (["-x"], b"-x needs a value"),
            (["--output"], b"--output needs a value"),
            (["--quiet=1", message], b"--quiet takes no value"),
            (["--format=raw", "-x", "1", "-o", "-", message], b"two streams"),
            (["--format=text", "-x", "1", "-o", "-", message], b"two streams"),
            (["--json", message], b"--json needs --list"),
            (["--charset=latin9", message], b"--charset"),
            (["--html-dir", "d", "--list", message], b"--html-dir cannot be combined"),
            (["--html-dir", "d", "-x", "1", message], b"--html-dir cannot be combined"),
            (["--html-dir", "d", "--format=text", message], b"--html-dir writes the html"),
            (["--html-dir=", message], b"empty"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, EXIT_USAGE)
                self.assertIn(reason, result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)
                self.assertIn(b"--help", result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_help_fits_a_terminal(self):
        text = run("--help").stdout.decode()
        self.assertEqual([l for l in text.splitlines() if len(l) > 80], [])


class ListingTests(unittest.TestCase):
    def test_json_describes_each_attachment(self):
        parts = [base64_part(b"plain.txt", b"data"), base64_part(b64word("r\u00e9sum\u00e9.pdf"), b"data"),
                 base64_part(b"tab\there.txt", b"data"), base64_part(b"plain.txt", b"data"),
                 ([b"Content-Type: application/octet-stream"], b"no name at all"),
                 ([b"Content-Type: text/html"], b"<p>x</p>")]
        with Workdir() as w:
            path = w.write("m.eml", multipart(parts))
            result = w.mimeview("--list", "--json", path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            lines = result.stdout.decode("utf-8").splitlines()
            objects = [json.loads(line) for line in lines]
            plain = w.mimeview("--list", path).stdout.decode("utf-8").splitlines()
            self.assertEqual([o["label"].replace("\t", "^I") for o in objects],
                             [l.split("\t", 1)[1] for l in plain])
            self.assertEqual([(o["number"], o["name"], o["file"]) for o in objects], [
                (1, "plain.txt", "plain.txt"),
                (2, "r\u00e9sum\u00e9.pdf", "r\u00e9sum\u00e9.pdf"),
                (3, "tab\there.txt", "tabhere.txt"),
                (4, "plain.txt", "plain-2.txt"),
                (5, None, "attachment-5.bin"),
                (6, None, "attachment-6.html"),
            ])
            self.assertEqual({(o["type"], o["encoding"]) for o in objects[:4]},
                             {("application/octet-stream", "base64")})
            self.assertEqual((objects[5]["type"], objects[5]["encoding"]), ("text/html", "Unknown"))
            # The names are what --extract=all saves.
            self.assertEqual(w.mimeview("-q", "--extract=all", path).returncode, EXIT_OK)
            self.assertEqual(sorted(os.listdir(w.cwd)), sorted(o["file"] for o in objects))

    def test_json_of_a_uuencoded_block(self):
        obj = json.loads(run("--list", "--json", sample("uuencoded.eml")).stdout)
        self.assertEqual((obj["name"], obj["type"], obj["encoding"], obj["file"]),
                         (None, None, "uuencode", "packing.txt"))  # its begin line's

    def test_plain_list_escapes_control_characters(self):
        with Workdir() as w:
            path = w.write("m.eml", multipart([base64_part(b"a\tb\x1b[31m\xc2\x9bc.txt", b"data")]))
            listed = w.mimeview("--list", path).stdout
            self.assertEqual(listed.count(b"\t"), 1)
            self.assertIn(b"a^Ib^[[31m?c.txt", listed)
            # Like the text: a label that is not UTF-8 is windows-1252 on a UTF-8 terminal.
            path = w.write("m.eml", multipart([base64_part(b"caf\xe9.txt", b"data")]))
            self.assertIn("caf\u00e9.txt".encode(), w.mimeview("--list", "--charset=utf-8", path).stdout)
            self.assertIn(b"caf\xe9.txt", w.mimeview("--list", "--charset=bytes", path).stdout)


class CharsetTests(unittest.TestCase):
    def test_encoded_words_in_header_lines(self):
        # (Subject as written, as shown on a UTF-8 terminal)
        cases = [
            (b"=?utf-8?Q?caf=C3=A9_cr=C3=A8me?=", "caf\u00e9 cr\u00e8me"),
            (b"=?ISO-8859-1?q?caf=E9?= au lait", "caf\u00e9 au lait"),
            (b64word("\u00e9t\u00e9"), "\u00e9t\u00e9"),
            # Adjacent words join; the space between them is dropped.
            (b"=?utf-8?Q?a?= =?utf-8?Q?b?=  =?utf-8?Q?c?= d", "abc d"),
            # A character cut between two words of one charset.
            (b"=?utf-8?Q?x=C3?= =?utf-8?Q?=A9y?=", "x\u00e9y"),
            (b"=?iso-2022-jp?B?GyRCJF4kXyRgJGEkYhsoQg==?=", "\u307e\u307f\u3080\u3081\u3082"),
            (b"=?utf-8*en?Q?lang?=", "lang"),
            (b"=?windows-1252?Q?=80_5?=", "\u20ac 5"),
            # Unknown charset: UTF-8 where valid, else windows-1252.
            (b"=?x-nothing?Q?ab=FFc?=", "ab\u00ffc"),
            # Malformed words stand as written.
            (b"=?utf-8?B?####?=", "=?utf-8?B?####?="),
            # An "=" without two digits stands as written inside the word.
            (b"=?utf-8?Q?bad=G1?=", "bad=G1"),
            (b"=?utf-8?Q?no end", "=?utf-8?Q?no end"),
            (b"=?utf-8?X?zz?=", "=?utf-8?X?zz?="),
            (b"=??Q?a?=", "=??Q?a?="),
            # Bytes that are not UTF-8 around a word: windows-1252.
            (b"\xe0 =?utf-8?Q?=C3=A9?=", "\u00e0 \u00e9"),
            # Decoded controls are shown, not sent.
            (b"=?utf-8?Q?a=1B[2Jb?=", "a^[[2Jb"),
        ]
        for written, shown in cases:
            with self.subTest(written):
                line = header_line(written, "--charset=utf-8")
                self.assertEqual(line.decode("utf-8"), "Subject: " + shown)
                self.assertEqual(header_line(written, "--charset=utf-8", "--format=ansi"),
                                 b"\x1b[90m" + line + b"\x1b[0m")

    def test_raw_headers_bytes_tokens_and_raw_keep_the_words(self):
        written = b"=?utf-8?Q?caf=C3=A9?= \xe9"
        with Workdir() as w:
            path = w.write("m.eml", b"Subject: " + written + b"\n\nbody\n")
            for args in (["--charset=utf-8", "--raw-headers"], ["--charset=bytes"]):
                with self.subTest(args):
                    line = w.mimeview(*args, path).stdout.split(b"\n")[0]
                    expected = written if "--charset=bytes" in args else written[:-1] + b"\xc3\xa9"
                    self.assertEqual(line, b"Subject: " + expected)
            raw = w.mimeview("--format=raw", path).stdout
            self.assertIn(b"\x00" + len(b"Subject: " + written).to_bytes(4, "little") +
                          b"Subject: " + written, raw)
            self.assertIn(b'"Subject: =?utf-8?Q?caf=C3=A9?= \\xe9"',
                          w.mimeview("--format=tokens", path).stdout)

    def test_text_that_is_not_utf8_reads_as_windows_1252(self):
        body = b"caf\xe9\t|\n\x93quoted\x94 \x80 \x81\nna\xc3\xafve\t|\n"
        with Workdir() as w:
            path = w.write("m.eml", b"Subject: t\n\n" + body)
            shown = w.mimeview("--charset=utf-8", path).stdout.split(b"\n")[3:6]
            self.assertEqual([l.decode("utf-8") for l in shown],
                             ["caf\u00e9    |", "\u201cquoted\u201d \u20ac \ufffd",
                              "na\u00efve   |"])
            as_is = w.mimeview("--charset=bytes", path).stdout.split(b"\n")[3]
            self.assertEqual(as_is, b"caf\xe9    |")
            # The locale decides when no --charset is given.
            for lang, first in (("C.UTF-8", "caf\u00e9    |".encode()), ("C", b"caf\xe9    |")):
                with self.subTest(lang):
                    out = w.mimeview(path, env={"LC_ALL": lang}).stdout
                    self.assertEqual(out.split(b"\n")[3], first)

    def test_names_are_decoded_before_they_are_made_safe(self):
        # (name as the label gives it, name saved under)
        cases = [
            (b64word("r\u00e9sum\u00e9.pdf"), "r\u00e9sum\u00e9.pdf"),
            (b"=?iso-8859-1?Q?Fr=F6sche.txt?=", "Fr\u00f6sche.txt"),
            (b"utf-8''r%C3%A9sum%C3%A9.pdf", "r\u00e9sum\u00e9.pdf"),
            (b"iso-8859-1'de'caf%E9%20au%20lait.txt", "caf\u00e9 au lait.txt"),
            (b"ks_c_5601-1987''%BB%E7%C1%F8.jpg", "\uc0ac\uc9c4.jpg"),
            (b"it's John's.txt", "it's John's.txt"),
            (b"caf\xe9.txt", "caf\u00e9.txt"),
            (b"bad\xff\xfe.bin", "bad\u00ff\u00fe.bin"),
            (b"=?utf-8?B?invalid base64?=.txt", "=_utf-8_B_invalid base64_=.txt"),
            # A charset no one knows reads as the reader reads it (UTF-8,
            # else windows-1252); what cannot be read is U+FFFD.
            (b"=?x-nothing?Q?r=E9sum=E9.pdf?=", "r\u00e9sum\u00e9.pdf"),
            (b"utf-8''%ZZ%C3.txt", "%ZZ\ufffd.txt"),
            # The header's fold is no part of the name.
            (b"r\xc3\xa9sum\n \xc3\xa9.pdf", "r\u00e9sum\u00e9.pdf"),
            # A word the reader cut at 63 characters: what is left of it.
            (b"=?utf-8?B?csOpc3Vtw6kgbG9uZw", "r\u00e9sum\u00e9 lon"),
            (b"=?utf-8?Q?caf=C3=A9_au_l=C", "caf\u00e9 au l"),
            (b"=?utf-8?B?44GL44GN44GP44GR44GT44GL44GN44GP44GR44GT44GL44GN44GP?",
             "\u304b\u304d\u304f\u3051\u3053" * 2 + "\u304b\u304d\u304f"),
            # Decoding cannot reach outside the directory or smuggle controls.
            (b64word("../../etc/passwd"), "passwd"),
            (b64word("..\\..\\win.ini"), "win.ini"),
            (b"utf-8''..%2F..%2Fx", "x"),
            (b64word("a\x1b[31m\u009bb.txt"), "a[31mb.txt"),
            (b64word("CON.txt"), "_CON.txt"),
            (b64word(".."), "attachment-1.bin"),
        ]
        for written, saved in cases:
            with self.subTest(written), Workdir() as w:
                path = w.write("m.eml", multipart([base64_part(written, b"data")]))
                result = w.mimeview("--extract=all", "-q", path)
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                self.assertEqual(os.listdir(w.cwd), [saved])
                self.assertEqual(w.everything(), {"m.eml", "run", "temp", os.path.join("run", saved)})


def disposed(*params):
    """A base64 part without a name in its Content-Type line and with
    params after its Content-Disposition line's "attachment"."""
    return ([b"Content-Type: application/octet-stream", b"Content-Transfer-Encoding: base64",
             b"Content-Disposition: attachment" + b"".join(b";\n\t" + p for p in params)],
            base64.b64encode(b"data"))


class HeaderNameTests(unittest.TestCase):
    """Names the label does not carry, read from the part's own header block."""

    def test_disposition_filename_wins_in_either_order(self):
        type_line = b'Content-Type: application/pgp-signature; name="OpenPGP_signature.asc"'
        disposition = b'Content-Disposition: attachment; filename="OpenPGP_signature"'
        only_type = b'Content-Type: application/pgp-signature; name="signature.asc"'
        cases = [  # (header lines, the name both --list --json and --extract=all give)
            ([type_line, disposition], "OpenPGP_signature"),
            ([disposition, type_line], "OpenPGP_signature"),
            ([only_type], "signature.asc"),
            ([b"Content-Type: application/pdf", b'Content-Disposition: attachment; filename="a.pdf"'],
             "a.pdf"),
            # A name= on a Content-Disposition is no filename=.
            ([only_type, b'Content-Disposition: attachment; name="other.asc"'], "signature.asc"),
        ]
        for headers, name in cases:
            with self.subTest(headers), Workdir() as w:
                part = (headers + [b"Content-Transfer-Encoding: base64"], base64.b64encode(b"data"))
                path = w.write("m.eml", multipart([part]))
                listed = [json.loads(l) for l in w.mimeview("--list", "--json", path).stdout.splitlines()]
                self.assertEqual([(o["name"], o["file"]) for o in listed], [(name, name)])
                self.assertEqual(w.mimeview("--extract=all", "-q", path).returncode, EXIT_OK)
                self.assertEqual(os.listdir(w.cwd), [name])

    def test_a_nameless_part_gets_the_extension_of_its_type(self):
        # The system's table (/etc/mime.types) first, where it has the type.
        table = {}
        if os.path.exists("/etc/mime.types"):
            for line in read("/etc/mime.types").decode("utf-8", "replace").splitlines():
                fields = line.split("#")[0].split()
                if len(fields) > 1:
                    table.setdefault(fields[0].lower(), fields[1])
        cases = [("image/gif", "gif"), ("image/jpeg", "jpg"), ("image/png", "png"),
                 ("application/pdf", "pdf"), ("application/zip", "zip"),
                 ("message/rfc822", "eml"), ("text/calendar", "ics"),
                 ("application/octet-stream", "bin"), ("text/html", "html"),
                 ("application/x-mv-unknown", "")]
        for number, (kind, builtin) in enumerate(cases, 1):
            extension = table.get(kind, builtin)
            want = "attachment-1" + ("." + extension if extension else "")
            with self.subTest(kind), Workdir() as w:
                part = ([b"Content-Type: " + kind.encode(), b"Content-Disposition: attachment",
                         b"Content-Transfer-Encoding: base64"], base64.b64encode(b"data"))
                path = w.write("m.eml", multipart([part]))
                listed = [json.loads(l) for l in w.mimeview("--list", "--json", path).stdout.splitlines()]
                self.assertEqual([(o["name"], o["file"]) for o in listed], [(None, want)])
                self.assertEqual(w.mimeview("-x", "1", "-q", path).returncode, EXIT_OK)
                self.assertEqual(os.listdir(w.cwd), [want])

    def test_continuations_are_joined_decoded_and_made_safe(self):
        # (part, name --list --json gives, name saved under)
        cases = [
            (disposed(b"filename*0*=utf-8''r%C3%A9sum", b"filename*1*=%C3%A9.pdf"),
             "r\u00e9sum\u00e9.pdf", "r\u00e9sum\u00e9.pdf"),
            (([b'Content-Type: application/octet-stream; name*0="long"; name*1="name.txt"',
               b"Content-Transfer-Encoding: base64"], base64.b64encode(b"data")),
             "longname.txt", "longname.txt"),
            # Encoded and plain sections mixed; the charset only in section 0.
            (disposed(b"filename*0*=iso-8859-1'de'caf%E9", b'filename*1=" au lait.txt"'),
             "caf\u00e9 au lait.txt", "caf\u00e9 au lait.txt"),
            (disposed(b"filename*=utf-8''%E2%82%AC.txt"), "\u20ac.txt", "\u20ac.txt"),
            # Encoded words in plain sections, as some mailers write them.
            (disposed(b'filename*0="' + b64word("r\u00e9sum\u00e9") + b'"', b'filename*1=".pdf"'),
             "r\u00e9sum\u00e9.pdf", "r\u00e9sum\u00e9.pdf"),
            # Sections out of order, with a gap, twice, unterminated.
            (disposed(b'filename*1="b.txt"', b'filename*0="a"'), "ab.txt", "ab.txt"),
            (disposed(b'filename*0="a"', b'filename*2=".txt"'), "a.txt", "a.txt"),
            (disposed(b'filename*0="a"', b'filename*0="x"', b'filename*1=".txt"'), "a.txt", "a.txt"),
            (disposed(b'filename*0="ab"', b'filename*1="c.txt'), "abc.txt", "abc.txt"),
            # Bad escapes stand, bytes no charset can take become U+FFFD.
            (disposed(b"filename*0*=utf-8''%ZZ%C3", b"filename*1*=.txt"),
             "%ZZ\ufffd.txt", "%ZZ\ufffd.txt"),
            (disposed(b"filename*0*=x-nothing''r%E9sum", b"filename*1*=%E9.pdf"),
             "r\u00e9sum\u00e9.pdf", "r\u00e9sum\u00e9.pdf"),
            # Decoding cannot reach outside the directory or smuggle controls.
            (disposed(b"filename*0*=utf-8''..%2F..%2F", b"filename*1*=etc%2Fpasswd"),
             "../../etc/passwd", "passwd"),
            (disposed(b"filename*0*=utf-8''a%1B%5B31m", b"filename*1*=%C2%9Bb.txt"),
             "a\x1b[31m\u009bb.txt", "a[31mb.txt"),
            (disposed(b"filename*0*=utf-8''..", b"filename*1*=%2F"), "../", "attachment-1.bin"),
            # 10,000 sections: those in the first 16 KB, the name cut to 200 bytes.
            (disposed(*(b'filename*%d="a"' % n for n in range(10000))), "a" * 200, "a" * 200),
            # A Content-Disposition line before the Content-Type line, where
            # the reader's row begins.
            (([b'Content-Disposition: attachment; filename*0="be"; filename*1="fore.txt"',
               b"Content-Type: application/octet-stream", b"Content-Transfer-Encoding: base64"],
              base64.b64encode(b"data")), "before.txt", "before.txt"),
            # The Content-Disposition's filename wins over the Content-Type's
            # name the label shows; one the reader cut at 63 characters
            # gives way to the whole.
            (([b'Content-Type: application/octet-stream; name="label.txt"',
               b"Content-Transfer-Encoding: base64", b'Content-Disposition: attachment;'
               b' filename*0="other"; filename*1=".txt"'], base64.b64encode(b"data")),
             "other.txt", "other.txt"),
            (base64_part(b"n" * 70 + b".txt", b"data"), "n" * 70 + ".txt", "n" * 70 + ".txt"),
            # A long name folded inside its quotes: the fold is no part of
            # it, as the reader reads it.
            (disposed(b'filename="' + b"n" * 70 + b'\n  m.txt"'), "n" * 70 + "m.txt",
             "n" * 70 + "m.txt"),
        ]
        for part, name, saved in cases:
            with self.subTest(part[0][-1][:80]), Workdir() as w:
                path = w.write("m.eml", multipart([part]))
                listed = w.mimeview("--list", "--json", path)
                self.assertEqual(listed.returncode, EXIT_OK, listed.stderr)
                self.assertEqual([(o["name"], o["file"]) for o in map(json.loads,
                                  listed.stdout.splitlines())], [(name, saved)])
                result = w.mimeview("--extract=all", "-q", path)
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                self.assertEqual(w.everything(), {"m.eml", "run", "temp", os.path.join("run", saved)})
                self.assertEqual(read(os.path.join(w.cwd, saved)), b"data")

    def test_every_command_saves_under_the_same_names(self):
        raw = ([b"Content-Disposition: attachment;", b"\tfilename*0*=utf-8''caf%C3%A9;",
                b"\tfilename*1*=.txt", b"Content-Type: application/octet-stream",
                b"Content-Transfer-Encoding: 7bit"], b"raw bytes")
        parts = [disposed(b"filename*0*=utf-8''r%C3%A9sum", b"filename*1*=%C3%A9.pdf"), raw,
                 disposed(b'filename*0="r\xc3\xa9sum"', b'filename*1="\xc3\xa9.pdf"')]
        names = ["r\u00e9sum\u00e9.pdf", "caf\u00e9.txt", "r\u00e9sum\u00e9-2.pdf"]
        with Workdir() as w:
            path = w.write("m.eml", multipart(parts, eol=b"\r\n"))
            listed = [json.loads(l) for l in w.mimeview("--list", "--json", path).stdout.splitlines()]
            self.assertEqual([o["file"] for o in listed], names)
            # Saved one at a time, each is named on its own: the third takes
            # the first one's name.
            for number, saved in ((1, names[0]), (2, names[1]), (3, names[0])):
                result = w.mimeview("-q", "--force", "-x", str(number), path)
                self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                self.assertTrue(os.path.exists(os.path.join(w.cwd, saved)))
            self.assertEqual(read(os.path.join(w.cwd, names[1])), b"raw bytes")
            out = os.path.join(w.root, "page")
            result = w.mimeview("-q", "--html-dir", out, path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            page = check_page(self, read(os.path.join(out, "index.html")))
            self.assertEqual([urllib.parse.unquote(l["href"]) for l in page.links], names)
            self.assertEqual(sorted(os.listdir(out)), sorted(names + ["index.html"]))


class PagerTests(unittest.TestCase):
    def test_a_missing_pager_warns_and_writes_directly(self):
        path = sample("plain-note.eml")
        for pager in ("/nonexistent/pager", "no-such-pager-anywhere --flag"):
            with self.subTest(pager):
                master_code, out = run_on_terminal("--pager", path, env={"PAGER": pager})
                self.assertEqual(master_code, EXIT_OK)
                self.assertEqual(mv.ANSI.sub(b"", out), run(path).stdout)
        proc = subprocess.run([mv.MIMEVIEW, "--pager", path], env=dict(os.environ, PAGER="nope-pager"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(proc.stderr, b"")  # not a terminal: no pager wanted, no warning
        master, slave = os.openpty()
        try:
            proc = subprocess.run([mv.MIMEVIEW, "--pager", path], stdout=slave,
                                  stderr=subprocess.PIPE, env=dict(os.environ, PAGER="nope-pager"))
        finally:
            os.close(slave)
            os.close(master)
        self.assertIn(b"warning: cannot start the pager 'nope-pager'", proc.stderr)
        self.assertEqual(proc.stderr.count(b"\n"), 1)


def page_message():
    """A message whose page is hard to lay out: long names and lines, a
    name that is the page's own, an encoded name, names that need
    escaping in a link."""
    body = b"\n".join([b"x" * 300, b"word " * 80, b"\t\t\t\t\t\t\t\t\t\tfar right", b"caf\xe9"])
    parts = [([b"Content-Type: text/plain"], body),
             base64_part(b"index.html", b"<p>attached page</p>"),
             base64_part(b"a b&c#d?.txt", b"data"),
             base64_part(b64word("r\u00e9sum\u00e9 " + "long " * 8 + ".pdf"), b"data"),
             base64_part(b"n" * 63, b"data"),
             ([b"Content-Type: application/octet-stream"], b"nameless"),
             ([b"Content-Type: application/mac-binhex40"], b"(binhex)")]
    return multipart(parts)


class HtmlDirTests(unittest.TestCase):
    def test_page_and_attachments_side_by_side(self):
        with Workdir() as w:
            path = w.write("m.eml", page_message())
            out = os.path.join(w.root, "page")
            result = w.mimeview("--html-dir", out, path)
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            page = check_page(self, read(os.path.join(out, "index.html")))
            self.assertEqual(read(os.path.join(out, "index-2.html")), b"<p>attached page</p>")
            hrefs = [urllib.parse.unquote(l["href"]) for l in page.links]
            self.assertEqual(sorted(hrefs + ["index.html"]), sorted(os.listdir(out)))
            self.assertEqual(os.listdir(w.cwd), [])
            # The same page as --format=html but for the page's own name.
            alone = check_page(self, w.mimeview("--format=html", path).stdout)
            self.assertEqual(alone.pre, page.pre)
            self.assertEqual([l["href"] for l in alone.links][0], "index.html")
            # A second run finds the files in the way.
            again = w.mimeview("--html-dir", out, path)
            self.assertEqual(again.returncode, EXIT_EXISTS)
            self.assertEqual(w.mimeview("--html-dir", out, "--force", "-q", path).returncode, EXIT_OK)

    def test_nothing_is_left_when_saving_fails(self):
        with Workdir() as w:
            path = w.write("m.eml", multipart([base64_part(b"a.txt", b"data")]))
            out = os.path.join(w.root, "page")
            os.mkdir(out)
            w.write(os.path.join("page", "a.txt"), b"keep")
            result = w.mimeview("--html-dir", out, path)
            self.assertEqual(result.returncode, EXIT_EXISTS)
            self.assertEqual(os.listdir(out), ["a.txt"])  # no index.html without its files
            self.assertEqual(w.mimeview("--html-dir", w.write("file", b""), path).returncode, mv.EXIT_SAVE)

    def test_labels_keep_their_parentheses_on_one_line(self):
        with Workdir() as w:
            raw = w.mimeview("--format=html", w.write("m.eml", page_message())).stdout.decode()
        links = [l for l in raw.split("<a ")[1:]]
        self.assertGreater(len(links), 3)
        for link in links:
            text = link.split(">", 1)[1].split("</a>")[0]
            if ")" in text:
                self.assertRegex(text, r'<span class="keep">(\( )?[^ <]+ \)</span>$')
            if "(" in text:
                self.assertRegex(text, r'<span class="keep">\( [^ <]+( \))?</span>')


CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]

# Shows index.html in a frame of the width asked for (a window cannot be
# made narrower than 500 px), measures it as laid out and writes the result
# into the DOM that --dump-dom prints.
PROBE = """<!DOCTYPE html><html><body style="margin: 0">
<iframe id="page" src="index.html" style="border: 0; width: %dpx; height: 900px"></iframe>
<script>
window.addEventListener("load", () => {  /* after the frame's own load */
  const doc = document.getElementById("page").contentDocument;
  const width = doc.documentElement.clientWidth;
  const over = [];
  for (const e of doc.querySelectorAll("body *")) {
    const r = e.getBoundingClientRect();
    if (r.right > width + 0.5) over.push(e.tagName + " " + e.textContent.slice(0, 30));
  }
  const split = [...doc.querySelectorAll(".keep")].filter(e => e.getClientRects().length != 1)
    .map(e => e.textContent);
  document.body.setAttribute("data-probe", JSON.stringify({window: doc.defaultView.innerWidth,
    width, over, split,
    scroll: doc.documentElement.scrollWidth, links: [...doc.querySelectorAll("a")].map(a => a.href)}));
});
</script></body></html>"""


class BrowserTests(unittest.TestCase):
    """The --html-dir page in headless Chromium at a phone's and a desktop's
    width: nothing wider than the window, and every link a saved file."""

    def test_page_in_chromium(self):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium is None:
            self.skipTest("chromium is not installed: the page is not checked in a browser")
        with Workdir() as w:
            out = os.path.join(w.root, "page")
            result = w.mimeview("-q", "--html-dir", out, w.write("m.eml", page_message()))
            self.assertEqual(result.returncode, EXIT_OK, result.stderr)
            for width in (420, 1200):
                with self.subTest(width=width):
                    with open(os.path.join(out, "probe.html"), "w") as f:
                        f.write(PROBE % width)
                    profile = tempfile.mkdtemp(prefix="chromium-", dir=w.root)
                    # The probe reads the frame's document: file pages are
                    # of one origin only with --allow-file-access-from-files.
                    flags = CHROMIUM_FLAGS + ["--user-data-dir=" + profile, "--dump-dom",
                                              "--window-size=%d,1000" % (width + 100),
                                              "--allow-file-access-from-files"]
                    if os.geteuid() == 0:
                        flags.append("--no-sandbox")
                    dom = subprocess.run([chromium, *flags, "file://" + os.path.join(out, "probe.html")],
                                         stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, timeout=120).stdout.decode()
                    start = dom.index('data-probe="') + len('data-probe="')
                    found = json.loads(html.unescape(dom[start:dom.index('"', start)]))
                    self.assertEqual(found["window"], width)
                    self.assertLessEqual(found["scroll"], found["width"])
                    self.assertEqual(found["over"], [])
                    self.assertEqual(found["split"], [])
                    self.assertEqual(len(found["links"]), 6)
                    for href in found["links"]:
                        target = urllib.parse.unquote(urllib.parse.urlparse(href).path)
                        self.assertEqual(os.path.dirname(target), out)
                        self.assertTrue(os.path.isfile(target), href)
                    os.unlink(os.path.join(out, "probe.html"))


    def test_page_text_in_its_charset(self):
        """The page --html-dir writes shows a part's text converted from its
        charset, as --format=html does, read back from the browser's DOM."""
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium is None:
            self.skipTest("chromium is not installed: the page is not checked in a browser")
        words = {"koi8-r": "\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435",
                 "iso-2022-jp": "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c"}
        with Workdir() as w:
            for charset, word in words.items():
                with self.subTest(charset):
                    message = (b"From: a@example.org\nSubject: greeting\nMIME-Version: 1.0\n"
                               b"Content-Type: text/plain; charset=" + charset.encode() +
                               b"\nContent-Transfer-Encoding: 8bit\n\n" +
                               word.encode(charset) + b"\n")
                    path = w.write(charset + ".eml", message)
                    out = os.path.join(w.root, charset)
                    result = w.mimeview("-q", "--html-dir", out, path)
                    self.assertEqual(result.returncode, EXIT_OK, result.stderr)
                    profile = tempfile.mkdtemp(prefix="chromium-", dir=w.root)
                    flags = CHROMIUM_FLAGS + ["--user-data-dir=" + profile, "--dump-dom"]
                    if os.geteuid() == 0:
                        flags.append("--no-sandbox")
                    dom = subprocess.run([chromium, *flags, "file://" + os.path.join(out, "index.html")],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         timeout=120).stdout.decode()
                    self.assertIn(word, dom)
                    alone = w.mimeview("--format=html", path).stdout.decode()
                    self.assertIn(word, alone)


class DocumentationTests(unittest.TestCase):
    """Every option of the help (made from the option table) is in the man
    page and the README, and the man page names no option that is gone."""

    def options_of_help(self):
        text = run("--help").stdout.decode()
        return set(re.findall(r"^(?:  -\w, |      )(--[a-z-]+)", text, re.M))

    def test_man_page_and_readme_list_every_option(self):
        options = self.options_of_help()
        self.assertIn("--html-dir", options)
        self.assertIn("--as-delivered", options)
        man = read(os.path.join(SOURCE_DIR, "tools", "mimeview", "mimeview.1")).decode()
        man_options = set(re.findall(r"--([a-z][a-z-]*)", man.replace("\\-", "-")))
        readme = read(os.path.join(SOURCE_DIR, "README.md")).decode()
        for option in sorted(options):
            with self.subTest(option):
                self.assertIn(option[2:], man_options)
                self.assertIn("`" + option, readme)
        self.assertEqual({"--" + o for o in man_options} - options - {"--opt"}, set())

    def test_man_page_renders_without_warnings(self):
        groff = shutil.which("groff")
        if groff is None:
            self.skipTest("groff is not installed: the man page is not checked")
        page = os.path.join(SOURCE_DIR, "tools", "mimeview", "mimeview.1")
        result = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", page],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mimeview", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--corpus", default="")
    args, rest = parser.parse_known_args()
    mv.MIMEVIEW, mv.SAMPLES = os.path.abspath(args.mimeview), os.path.abspath(args.samples)
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=1, exit=False).result
    # A group whose every test was skipped is reported to CTest as skipped.
    if result.wasSuccessful() and result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
