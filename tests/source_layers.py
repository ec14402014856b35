#!/usr/bin/env python3
"""The include order of the reader's sources: a module of src/ includes only
modules below it.  From the bottom: the codecs the host library shares
(codec/, which includes nothing else), the context record (reader/context.h
and reader/mode.h), platform/, scan/, input/, charset/, mime/, html/, attach/,
tokens/, fill/, and the entry points of reader/ at the top.

    source_layers.py SRC_DIR      exits 1 and lists every include upwards
"""
import os
import re
import sys

ORDER = ["codec", "context", "platform", "scan", "input", "charset", "mime", "html", "attach",
         "tokens", "fill", "reader"]
RANK = {name: i for i, name in enumerate(ORDER)}
BOTTOM = {"context.h", "mode.h"}


def module(src, path):
    folder, name = os.path.split(os.path.relpath(path, src))
    if folder == "reader" and name in BOTTOM:
        return "context"
    return folder


def main():
    src = os.path.abspath(sys.argv[1])
    upwards = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            own = module(src, path)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'#include "([^"]+)"', line)
                    if not m:
                        continue
                    target = os.path.normpath(os.path.join(root, m.group(1)))
                    if not os.path.exists(target):
                        continue  # the public header, on the include path
                    other = module(src, target)
                    if other in RANK and own in RANK and RANK[other] > RANK[own]:
                        upwards.append(f"{os.path.relpath(path, src)}:{number}: {own}/ includes "
                                       f"{os.path.relpath(target, src)} ({other}/ is above it)")
    for line in upwards:
        print(line)
    return 1 if upwards else 0


if __name__ == "__main__":
    sys.exit(main())
