#!/usr/bin/env bash
# What a BinHex run-length bomb costs the converter: a 17 MB file whose
# data fork states 1 GiB (runs of 255, every CRC right), of zero bytes and
# of the letter 'A', converted alone, past --max-size and in a walk. For
# each: the exit status, peak resident memory (/usr/bin/time), the
# temporary files made in TMPDIR and the bytes written to them (strace:
# files opened there and write calls on them), and the time.
#
#   bench/binhex_bomb.sh [--build DIR] [--mwmac PATH]
#
# --build DIR    a build with -DMWMAC_BUILD_BENCH=ON (default build-bench); its
#                bin/mwmac_binhex_bench writes the bombs
# --mwmac PATH   the converter measured (default the build's bin/mwmac), an
#                older build's for a comparison
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
mwmac=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --mwmac) mwmac="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
    *) echo "usage: bench/binhex_bomb.sh [--build DIR] [--mwmac PATH]" >&2; exit 2 ;;
  esac
done
bin="$(cd "$build/bin" 2>/dev/null && pwd)" || { echo "binhex_bomb: build $build first" >&2; exit 2; }
for tool in strace /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "binhex_bomb: $tool is missing" >&2; exit 2; }
done
[ -n "$mwmac" ] || mwmac="$bin/mwmac"
[ -x "$mwmac" ] && [ -x "$bin/mwmac_binhex_bench" ] || { echo "binhex_bomb: build $build first" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/mwmac-bomb.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp" "$scratch/walk"
"$bin/mwmac_binhex_bench" --write-bomb "$scratch/zeros.hqx" --bomb-mb 1024 --bomb-fill zero
"$bin/mwmac_binhex_bench" --write-bomb "$scratch/text.hqx" --bomb-mb 1024 --bomb-fill text
cp "$scratch/zeros.hqx" "$scratch/text.hqx" "$scratch/walk/"
echo "bomb: $(stat -c %s "$scratch/zeros.hqx") bytes stating a data fork of 1073741824 bytes"

# measure NAME ARGS...: one line of figures for mwmac ARGS (run in $scratch).
measure() {
  local name="$1"; shift
  local trace="$scratch/strace.log" timing="$scratch/time.log" status=0
  rm -rf "$scratch/out" "$scratch/tmp"/*
  (cd "$scratch" && TMPDIR="$scratch/tmp" /usr/bin/time -o "$timing" -f "%M %e" \
    strace -f -qq -o "$trace" -e trace=openat,write,close,clone,clone3,fork,vfork "$mwmac" -q "$@" \
    >/dev/null 2>"$scratch/err.log") || status=$?
  # Temporary files: opened under TMPDIR; their bytes: what write calls on
  # those descriptors returned (until each is closed). Descriptors belong to
  # a file table: a thread's (CLONE_FILES) is its creator's, a process's its own.
  awk -v tmp="$scratch/tmp/" -v name="$name" -v status="$status" -v timing="$(tail -1 "$timing")" '
    function table(pid) { return (pid in owner) ? owner[pid] : pid }
    function result(text,   n) { n = text; sub(/.*= /, "", n); return n + 0 }
    {
      pid = $1; line = $0; sub(/^[0-9]+ +/, "", line)
      # A call cut in two by another thread: its start names the call.
      if (line ~ /unfinished \.\.\.>$/) { pending[pid] = line; next }
      if (line ~ /^<\.\.\. [a-z0-9_]+ resumed>/) { sub(/^<\.\.\. [a-z0-9_]+ resumed>/, "", line); line = pending[pid] line }
    }
    line ~ /^(clone|clone3|fork|vfork)\(/ {
      child = result(line)
      if (child > 0) owner[child] = line ~ /CLONE_FILES/ ? table(pid) : child
    }
    line ~ /^openat\(/ && index(line, "\"" tmp) {
      fd = result(line); if (fd >= 0) { open[table(pid), fd] = 1; files++ }
    }
    line ~ /^close\(/ { fd = line; sub(/^close\(/, "", fd); sub(/[^0-9].*/, "", fd); delete open[table(pid), fd + 0] }
    line ~ /^write\(/ {
      fd = line; sub(/^write\(/, "", fd); sub(/[^0-9].*/, "", fd)
      if ((table(pid), fd + 0) in open) { n = result(line); if (n > 0) written += n }
    }
    END {
      split(timing, t, " ")
      printf "%-30s exit %d  peak %7.1f MB  temporary files %d (%.0f bytes)  %6.2f s\n",
        name, status, t[1] / 1024, files, written, t[2]
    }' "$trace"
}

measure "zeros, named alone" -o out.txt zeros.hqx
measure "'A', named alone" -o out.txt text.hqx
measure "'A', --max-size 100M" --max-size 100M -o out.txt text.hqx
measure "both in a walk (-j 2)" -j 2 --outdir out walk
