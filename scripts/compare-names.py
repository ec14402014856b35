#!/usr/bin/env python3
"""Compare the file names mimeview saves with the names Python's email
package gives the same parts, over a folder of messages.

    scripts/compare-names.py build/tools/mimeview/mimeview [FOLDER]

FOLDER defaults to ../shared/corpus.  Prints the share of saved files named
as the reference names them, then one line per saved file that is not: the
message, "name" (both list as many parts) or "structure" (they list a
different number of parts), mimeview's name and the reference names left
over.  A nameless part counts as named alike when mimeview saves it as
attachment-N.  A developer's tool: the reference has its own faults (it
drops undecoded 8-bit bytes and misreads unquoted encoded words), so read
the differences, do not test against them.
"""
import email
import email.policy
import json
import os
import subprocess
import sys
import tempfile

ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def reference_names(data):
    """Python's names for the parts a reader saves: every leaf but the text
    shown as the message, a message/rfc822 attachment as one leaf."""
    msg = email.message_from_bytes(data, policy=email.policy.default)

    def leaves(part):
        if part.get_content_type() == "message/rfc822" and part is not msg and part.is_attachment():
            yield part
        elif part.is_multipart():
            for sub in part.iter_parts():
                yield from leaves(sub)
        elif part.get_content_maintype() != "multipart":
            yield part

    names = []
    for part in leaves(msg):
        name = part.get_filename()
        if part.get_content_type() == "text/plain" and not part.is_attachment() and name is None:
            continue
        names.append(name)
    return names


def saved_names(mimeview, path):
    """The names mimeview saves the message's attachments as, in order."""
    listing = subprocess.run([mimeview, "--list", "--json", path], capture_output=True, env=ENV)
    files = []
    for line in listing.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("{"):
            files.append(json.loads(line).get("file"))
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([mimeview, "-q", "--extract=all", "-d", folder, path],
                       capture_output=True, env=ENV)
        on_disk = set(os.listdir(folder))
    return [name if name in on_disk else None for name in files]


def main():
    mimeview = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else "../shared/corpus"
    if not os.path.isdir(folder):
        print("no folder %s" % folder)
        return 0
    paths = sorted(os.path.join(root, name) for root, _, names in os.walk(folder)
                   for name in names if name not in ("MANIFEST.tsv", "README.md"))
    total = alike = 0
    differences = []
    for path in paths:
        with open(path, "rb") as f:
            reference = reference_names(f.read())
        saved = saved_names(mimeview, path)
        kind = "name" if len(saved) == len(reference) else "structure"
        left = list(reference)
        for name in saved:
            total += 1
            if name is not None and name in left:
                left.remove(name)
            elif name is not None and name.startswith("attachment-") and None in left:
                left.remove(None)
            else:
                differences.append((os.path.relpath(path, folder), kind, name, list(left)))
                continue
            alike += 1
    print("saved files %d, named as the reference names them %d (%.1f%%)"
          % (total, alike, 100.0 * alike / max(total, 1)))
    for difference in differences:
        print(repr(difference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
