#!/usr/bin/env python3
"""Compare the text mimeview shows in UTF-8 (the reader asked for UTF-8)
with Python's decoding of the same messages, over a folder of messages.

    scripts/compare-charsets.py build/tools/mimeview/mimeview [FOLDER]

FOLDER defaults to ../shared/corpus.  The reference of a message is its
header values (str(msg[h])) and the get_content() of each text/plain part
that is not an attachment; only its words with a non-ASCII letter count.
A message is equal when mimeview's output holds every such word as often
as the reference does and no more U+FFFD than it.  Prints one line per
message that is not, then the share that is and how many outputs were not
valid UTF-8.  A line is marked "python-strict" when every word left over is
one where Python wrote U+FFFD (it drops 8-bit header bytes and bytes its
codec refuses, where the reader reads UTF-8 or else windows-1252).
A developer's tool: the reference has its own rules, so read the
differences, do not test against them.
"""
import collections
import email
import email.policy
import os
import re
import subprocess
import sys
import unicodedata

ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
EDGE = "\"'<>()[],;:.!?*_=-/\\|{}`~@#$%^&+"


def words(text):
    """The words of text with a non-ASCII character, in order."""
    out = []
    for w in re.split(r'[\s"<>(),;\[\]]+', text):
        w = w.strip(EDGE)
        if w and any(ord(c) > 127 for c in w):
            out.append(unicodedata.normalize("NFC", w))
    return out


def reference(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    found = []
    for name in msg.keys():
        try:
            found += words(str(msg[name]))
        except Exception:  # a header Python cannot parse has no reference
            pass
    for part in msg.walk():
        if part.get_content_type() != "text/plain":
            continue
        if part.get_content_disposition() == "attachment":
            continue
        try:
            found += words(part.get_content())
        except Exception:
            pass
    return found


def main():
    mimeview = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")
    total = equal = invalid = 0
    for root, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            if name in ("MANIFEST.tsv", "README.md"):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                ref = reference(f.read())
            if not ref:
                continue
            total += 1
            run = subprocess.run([mimeview, "--format=text", "--charset=utf-8", "--headers=all",
                                  "--width=0", "--color=never", path],
                                 capture_output=True, env=ENV, timeout=120)
            try:
                shown = run.stdout.decode("utf-8")
            except UnicodeDecodeError:
                invalid += 1
                shown = run.stdout.decode("utf-8", "replace")
            have = collections.Counter(words(shown))
            need = collections.Counter(ref)
            left = need - have
            more = (sum(n for w, n in have.items() if "\ufffd" in w) -
                    sum(n for w, n in need.items() if "\ufffd" in w))
            if not left and more <= 0:
                equal += 1
                continue
            strict = left and all("\ufffd" in w for w in left)
            print("%s\t%s\t%s%s" % (os.path.relpath(path, folder),
                                    "python-strict" if strict else "differs",
                                    " ".join(list(left)[:6]),
                                    "\t+%d U+FFFD" % more if more > 0 else ""))
    print("%d of %d non-ASCII messages equal (%.1f %%), %d outputs not valid UTF-8" %
          (equal, total, 100.0 * equal / max(total, 1), invalid))


if __name__ == "__main__":
    main()
