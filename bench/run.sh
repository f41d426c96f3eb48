#!/usr/bin/env bash
# Every benchmark figure in one run:
#   1. the filter with a null host against the floor loop (mwmac_throughput,
#      memory host file and read(2) host file);
#   2. each writer of the converter end to end, file to file, in MB/s of
#      input, next to a plain copy of the same file;
#   3. the converter's peak resident memory (GNU time -v) on 1 MB, 100 MB and
#      1 GB documents, against its size on a document with no records;
#   4. batch mode on 1,000 small documents with -j 1 and with every core;
#   5. BinHex decoding in MB/s of input, next to a plain copy of the bytes.
# Documents are generated into a temporary directory and removed at the end.
#
#   bench/run.sh [--short] [--no-1g] [--build-dir DIR] [--reps N] [--report FILE]
#
# --short: small sizes and one repetition (what `ctest -L bench` runs); it
# checks that every step works and prints figures that mean little.
# The script fails only when a program fails, never because of speed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="${MWMAC_BUILD_DIR:-$here/../build}"
short=0
big=1
reps=3
report=""
while [ $# -gt 0 ]; do
  case "$1" in
    --short) short=1; big=0; reps=1 ;;
    --no-1g) big=0 ;;
    --build-dir) build="$2"; shift ;;
    --reps) reps="$2"; shift ;;
    --report) report="$2"; shift ;;
    *) echo "usage: $0 [--short] [--no-1g] [--build-dir DIR] [--reps N] [--report FILE]" >&2; exit 2 ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
bin="$build/bin"
for tool in mwmac_throughput mwmac_gendoc; do
  [ -x "$bin/$tool" ] || { echo "$bin/$tool is missing: build with -DMWMAC_BUILD_BENCH=ON" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mwmac-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out() { echo "$*"; if [ -n "$report" ]; then echo "$*" >>"$report"; fi; }
[ -n "$report" ] && : >"$report"

# Seconds since the epoch with microseconds (bash 5).
now() { echo "${EPOCHREALTIME/,/.}"; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
size_of() { stat -c %s "$1"; }

if [ "$short" = 1 ]; then
  fig1_mb=1; fig1_rounds=3; fig1_min=0.02; fig1_runs=1
  fig2_mb=2; mem_sizes="1 4"; batch_count=50
else
  fig1_mb=16; fig1_rounds=11; fig1_min=0.15; fig1_runs=3
  fig2_mb=100; mem_sizes="1 100"; batch_count=1000
  [ "$big" = 1 ] && mem_sizes="$mem_sizes 1024"
fi

out "# mwmac benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
out "# $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

# ---------------------------------------------------------------- figure 1
out ""
out "## 1. filter (null host) against the floor loop, ${fig1_mb} MB document"
for host in mem fd; do
  ratios=()
  for ((run = 1; run <= fig1_runs; ++run)); do
    line=$("$bin/mwmac_throughput" --size-mb "$fig1_mb" --rounds "$fig1_rounds" \
             --min-seconds "$fig1_min" --host "$host" | grep '^RESULT')
    out "$line"
    ratios+=("$(sed 's/.* ratio=\([0-9.]*\).*/\1/' <<<"$line")")
  done
  out "host=$host: ratio median of runs $(printf '%s\n' "${ratios[@]}" | median) (goal 0.85)"
done

mwmac="$bin/mwmac"
if [ ! -x "$mwmac" ]; then
  out ""
  out "(figures 2 to 4 skipped: $mwmac is not built)"
  exit 0
fi
# The formats as --help lists them: "-t,--to {docx|html|...}".
writers=$("$mwmac" --help | sed -n 's/.*--to {\([a-z|]*\)}.*/\1/p' | tr '|' ' ')
[ -n "$writers" ] || writers="text trace json"

# ---------------------------------------------------------------- figure 2
out ""
doc2="$work/doc-${fig2_mb}mb.wps"
"$bin/mwmac_gendoc" "$doc2" "$fig2_mb" >/dev/null
bytes2=$(size_of "$doc2")
mb2=$(awk -v b="$bytes2" 'BEGIN {printf "%.1f", b / 1e6}')
out "## 2. end to end, file to file, ${mb2} MB document, median of $reps (MB/s of input; copy = cat in > out)"
cat "$doc2" >/dev/null # into the page cache
declare -A times
for ((r = 1; r <= reps; ++r)); do
  # Alternate the order from repetition to repetition.
  order="copy $writers"
  [ $((r % 2)) = 0 ] && order="$(tr ' ' '\n' <<<"$order" | tac | tr '\n' ' ')"
  for w in $order; do
    t0=$(now)
    if [ "$w" = copy ]; then cat "$doc2" >"$work/out.copy"
    else "$mwmac" -q -t "$w" -o "$work/out.$w" "$doc2"; fi
    t1=$(now)
    times[$w]="${times[$w]:-} $(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')"
    outbytes=$(size_of "$work/out.$w")
    eval "outsize_$w=$outbytes"
    rm -f "$work/out.$w"
  done
done
copy_t=$(tr ' ' '\n' <<<"${times[copy]}" | grep . | median)
for w in copy $writers; do
  t=$(tr ' ' '\n' <<<"${times[$w]}" | grep . | median)
  eval "ob=\$outsize_$w"
  out "$(awk -v w="$w" -v t="$t" -v b="$bytes2" -v c="$copy_t" -v o="$ob" \
    'BEGIN {printf "%-6s %8.3f s  %8.1f MB/s  %5.2fx the copy time  output %.1f MB\n", w, t, b / 1e6 / t, t / c, o / 1e6}')"
done

# ---------------------------------------------------------------- figure 3
out ""
out "## 3. peak resident memory (GNU time -v), output to a scratch file"
empty="$work/empty.wps"
head -c 32 /dev/zero >"$empty" # a document header and no records
peak() { # writer file -> KB
  /usr/bin/time -v "$mwmac" -q -t "$1" -o "$work/peak.out" "$2" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p'
}
declare -A startup
# The DOCX and ODT writers hold the document until its end (a zip package is
# written whole): their memory grows with the document, so they are
# measured on the sizes below 1 GB and left out of the verdict.
packaged=" docx odt "
for w in $writers; do startup[$w]=$(peak "$w" "$empty"); done
out "start-up (no records): $(for w in $writers; do printf '%s %s KB  ' "$w" "${startup[$w]}"; done)"
verdict=flat
for mb in $mem_sizes; do
  doc="$work/mem-$mb.wps"
  "$bin/mwmac_gendoc" "$doc" "$mb" >/dev/null
  line=""
  for w in $writers; do
    if [[ "$packaged" == *" $w "* ]]; then
      [ "$mb" -lt 1024 ] || continue
      kb=$(peak "$w" "$doc")
      line="$line$(printf '%s %s KB (%+d, held)  ' "$w" "$kb" "$((kb - startup[$w]))")"
      continue
    fi
    kb=$(peak "$w" "$doc")
    delta=$((kb - startup[$w]))
    [ "$delta" -lt 4096 ] || verdict="NOT flat"
    line="$line$(printf '%s %s KB (%+d)  ' "$w" "$kb" "$delta")"
  done
  out "$(printf '%5s MB: ' "$mb")$line"
  rm -f "$doc"
done
out "verdict: $verdict (limit: under 4096 KB above the start-up size)"

# ---------------------------------------------------------------- figure 4
out ""
cores=$(nproc)
bdir="$work/batch"
mkdir -p "$bdir/in"
"$bin/mwmac_gendoc" --batch "$bdir/in" "$batch_count" 8
bbytes=$(du -sb "$bdir/in" | cut -f1)
out "## 4. batch: $batch_count documents of about 8 KB ($(awk -v b="$bbytes" 'BEGIN {printf "%.1f", b / 1e6}') MB), -t text --outdir, median of $reps"
declare -A btimes
for ((r = 1; r <= reps; ++r)); do
  order="1 $cores"
  [ $((r % 2)) = 0 ] && order="$cores 1"
  for j in $order; do
    rm -rf "$bdir/out"
    t0=$(now)
    "$mwmac" -q -t text -j "$j" --outdir "$bdir/out" "$bdir/in"
    t1=$(now)
    btimes[$j]="${btimes[$j]:-} $(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')"
  done
done
n_out=$(find "$bdir/out" -type f | wc -l)
[ "$n_out" = "$batch_count" ] || { echo "batch wrote $n_out outputs for $batch_count documents" >&2; exit 1; }
t1=$(tr ' ' '\n' <<<"${btimes[1]}" | grep . | median)
tn=$(tr ' ' '\n' <<<"${btimes[$cores]}" | grep . | median)
out "$(awk -v a="$t1" -v c="$batch_count" 'BEGIN {printf "-j 1:  %7.3f s  %8.0f documents/s\n", a, c / a}')"
out "$(awk -v a="$tn" -v j="$cores" -v c="$batch_count" 'BEGIN {printf "-j %d: %7.3f s  %8.0f documents/s\n", j, a, c / a}')"
out "$(awk -v a="$t1" -v b="$tn" -v j="$cores" 'BEGIN {printf "speed-up %.2f with %d jobs\n", a / b, j}')"

# ---------------------------------------------------------------- figure 5
if [ -x "$bin/mwmac_binhex_bench" ]; then
  out ""
  out "## 5. BinHex decoding against a plain copy of the same bytes (limit: at least 50 MB/s of input)"
  hsize=32
  [ "$short" = 1 ] && hsize=1
  for shape in "" --runs; do
    figures=$(TMPDIR="$work" "$bin/mwmac_binhex_bench" --size-mb "$hsize" --rounds $((reps * 2 + 1)) $shape)
    while IFS= read -r line; do out "$line"; done <<<"$figures"
  done
fi

# ---------------------------------------------------------------- figure 6
if [ -x "$bin/mwmac_image_bench" ]; then
  out ""
  out "## 6. disk images: a 1.4 MB floppy and a 650 MB CD volume (sparse) against cat reading them"
  cd_mb=650 docs=24
  [ "$short" = 1 ] && cd_mb=64 docs=8
  figures=$("$bin/mwmac_image_bench" --cd-mb "$cd_mb" --documents "$docs" --rounds $((reps * 2 + 1)) \
    --mwmac "$bin/mwmac" --dir "$work/images")
  while IFS= read -r line; do out "$line"; done <<<"$figures"
fi
