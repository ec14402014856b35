#!/usr/bin/env bash
# The mailbox bench: a generated mbox of messages of today's shapes (long
# trace and signature header blocks, text and html alternatives, base64
# attachments, names that repeat across messages) extracted whole by
# mimeview on 1 thread, 4 and N, in MB/s, with the peak RSS of each run,
# and the peak RSS of a mailbox a quarter the size (it must not grow with
# the mailbox); then a mailbox of many small messages (a short header
# block with an encoded Subject, a few lines, one small attachment) listed
# on the same threads, where what each message costs beyond its own
# conversion shows.
#
#   bench/mailbox.sh                  2 GB, 20,000 messages; 100,000 small
#   bench/mailbox.sh --smoke          20 MB, 200 messages; 1,000 small
#   bench/mailbox.sh SIZE_MB MESSAGES [SMALL]
#
# mimeview comes from $MIMEVIEW (default: the bench build's, built here).
# The mailbox and the saved files go to $MIME_BENCH_WORK (default: a
# temporary directory, removed at the end).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mb=2048 messages=20000 small_messages=100000
if [[ ${1:-} == --smoke ]]; then size_mb=20 messages=200 small_messages=1000; shift; fi
if [[ $# -ge 2 ]]; then size_mb=$1 messages=$2; fi
if [[ $# -ge 3 ]]; then small_messages=$3; fi
threads=$(nproc 2>/dev/null || echo 2)
thread_counts=(1)
((threads > 4)) && thread_counts+=(4)
((threads > 1)) && thread_counts+=("$threads")

mv=${MIMEVIEW:-}
if [[ -z $mv ]]; then
  build="${MIME_BENCH_BUILD_DIR:-$root/build-bench-release}"
  [[ -f $build/CMakeCache.txt ]] || (cd "$root" && cmake --preset bench -B "$build" >/dev/null)
  cmake --build "$build" --target mimeview >/dev/null
  mv=$build/tools/mimeview/mimeview
fi
work=${MIME_BENCH_WORK:-$(mktemp -d)}
[[ -n ${MIME_BENCH_WORK:-} ]] || trap 'rm -rf "$work"' EXIT

generate() { # file size_mb messages
  python3 - "$@" <<'PY'
import base64, random, sys
path, size_mb, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(20261214)
per = size_mb * 1024 * 1024 // count
trace = "".join(
    "Received: from mx%d.example.net (mx%d.example.net [192.0.2.%d])\n"
    "\tby inbox.example.org with ESMTPS id %08x\n\tfor <reader@example.org>; "
    "Mon, 14 Dec 2026 09:%02d:00 +0100\n" % (i, i, i, i * 7919, i) for i in range(12))
sign = ("ARC-Seal: i=1; a=rsa-sha256; t=1765700000; cv=none; d=example.net; s=arc;\n"
        "        b=" + "A" * 300 + "\n"
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.net; s=sel;\n"
        "        h=from:to:subject:date:message-id; bh=" + "B" * 44 + ";\n"
        "        b=" + "C" * 340 + "\n")
names = ["invoice.pdf", "photo.jpg", "report.docx", "=?utf-8?Q?R=C3=A9sum=C3=A9.pdf?="]
with open(path, "wb") as out:
    for n in range(1, count + 1):
        boundary = "b%06d" % n
        body = ("Hello,\n\nthis is message %d of the bench mailbox. From time to time a line\n"
                "begins with From, as this one did.\n\n-- \nA sender\n" % n)
        head = (trace + sign + "From: Sender %d <s%d@example.net>\nTo: reader@example.org\n"
                "Subject: Bench message %d\nDate: Mon, 14 Dec 2026 09:30:00 +0100\n"
                "Message-ID: <%d@example.net>\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"%s\"\n\n" % (n, n, n, n, boundary))
        parts = ["--%s\nContent-Type: multipart/alternative; boundary=\"a%s\"\n\n"
                 "--a%s\nContent-Type: text/plain; charset=utf-8\n\n%s\n"
                 "--a%s\nContent-Type: text/html; charset=utf-8\n\n<p>%s</p>\n--a%s--\n"
                 % (boundary, boundary, boundary, body, boundary, body, boundary)]
        room = max(per - len(head) - 2000, 1000)
        files = rnd.randint(1, 3)
        for k in range(files):
            data = rnd.randbytes(room * 3 // 4 // files)
            parts.append("--%s\nContent-Type: application/octet-stream; name=\"%s\"\n"
                         "Content-Disposition: attachment; filename=\"%s\"\n"
                         "Content-Transfer-Encoding: base64\n\n%s"
                         % (boundary, names[k], names[k], base64.encodebytes(data).decode()))
        text = head + "".join(parts) + "--%s--\n" % boundary
        text = text.replace("\nFrom ", "\n>From ")
        out.write(("From s%d@example.net Mon Dec 14 09:30:00 2026\n" % n).encode())
        out.write(text.encode())
        out.write(b"\n")
PY
}

generate_small() { # file messages
  python3 - "$@" <<'PY'
import base64, sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    for n in range(1, count + 1):
        out.write(("From s%d@example.net Mon Dec 14 09:30:00 2026\n"
                   "From: Sender %d <s%d@example.net>\nTo: reader@example.org\n"
                   "Subject: =?utf-8?Q?Note_%d_=E2=80=93_caf=C3=A9?=\n"
                   "Date: Mon, 14 Dec 2026 09:30:00 +0100\nMessage-ID: <%d@example.net>\n"
                   "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                   "--b\nContent-Type: text/plain; charset=utf-8\n\n"
                   "Hello,\n\nthis is note %d.\n\n-- \nA sender\n\n"
                   "--b\nContent-Type: text/plain; name=\"note.txt\"\n"
                   "Content-Transfer-Encoding: base64\n\n%s--b--\n\n"
                   % (n, n, n, n, n, n, base64.encodebytes(b"note %d\n" % n).decode())).encode())
PY
}

run() { # label mailbox jobs -> "seconds rss_kb"
  local out=$work/out
  rm -rf "$out"
  local t0 t1 rss
  t0=$(date +%s.%N)
  rss=$( { /usr/bin/time -f '%M' "$mv" -q --extract=all -j "$3" -d "$out" "$2" >/dev/null; } 2>&1 | tail -1)
  t1=$(date +%s.%N)
  echo "$(echo "$t1 - $t0" | bc) $rss"
}

box=$work/bench.mbox
small=$work/small.mbox
echo "mailbox bench: generating $size_mb MB, $messages messages"
generate "$box" "$size_mb" "$messages"
generate "$small" $((size_mb / 4 > 0 ? size_mb / 4 : 1)) $((messages / 4 > 0 ? messages / 4 : 1))
bytes=$(stat -c %s "$box")
mb=$(echo "scale=1; $bytes / 1048576" | bc)

printf '\n| run | threads | seconds | MB/s | peak RSS |\n|---|---|---|---|---|\n'
for jobs in "${thread_counts[@]}"; do
  read -r seconds rss < <(run whole "$box" "$jobs")
  printf '| %s MB, %s messages | %s | %.2f | %.0f | %s KB |\n' "$mb" "$messages" "$jobs" \
         "$seconds" "$(echo "$mb / $seconds" | bc -l)" "$rss"
done
read -r seconds rss < <(run quarter "$small" 1)
printf '| a quarter of it | 1 | %.2f | | %s KB |\n' "$seconds" "$rss"
saved=$(find "$work/out" -type f | wc -l)
echo "last run saved $saved files"

notes=$work/small.mbox
generate_small "$notes" "$small_messages"
printf '\n| %s small messages, --list-messages | threads | seconds | messages/s | peak RSS |\n' \
       "$small_messages"
printf '|---|---|---|---|---|\n'
for jobs in "${thread_counts[@]}"; do
  t0=$(date +%s.%N)
  rss=$( { /usr/bin/time -f '%M' "$mv" -q --list-messages -j "$jobs" "$notes" >"$work/list"; } 2>&1 |
         tail -1)
  t1=$(date +%s.%N)
  seconds=$(echo "$t1 - $t0" | bc)
  printf '| %s messages | %s | %.2f | %.0f | %s KB |\n' "$small_messages" "$jobs" "$seconds" \
         "$(echo "$small_messages / $seconds" | bc -l)" "$rss"
done
listed=$(wc -l <"$work/list")
((listed == small_messages)) || { echo "listed $listed of $small_messages small messages" >&2; exit 1; }
