#!/usr/bin/env bash
# Instruction counts per input byte (callgrind), against a recorded baseline.
#
# Each figure is a marginal count: the instructions of a run over a SMALL MB
# document subtracted from those of the same run over a LARGE MB one, divided
# by the difference in bytes, so start-up and fixed costs cancel and the
# figure is what one more byte of input costs. Callgrind counts the same on
# any machine load, so the check below is a real regression check.
#
#   bench/counts.sh [--build DIR] [--baseline FILE] [--record]
#
# --build DIR     a Release build with -DMWMAC_BUILD_BENCH=ON (default build-bench;
#                 configured and built here when missing or stale)
# --baseline FILE the recorded figures (default bench/counts.baseline)
# --record        write the figures measured now as the new baseline
#
# Exit status: 0 when no figure exceeds its baseline by more than 10%
# (MWMAC_COUNTS_TOLERANCE, a fraction), 1 otherwise, 2 on a usage or tool
# failure. Figures without a baseline entry are shown and not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
baseline=bench/counts.baseline
record=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    --record) record=1; shift ;;
    *) echo "usage: bench/counts.sh [--build DIR] [--baseline FILE] [--record]" >&2; exit 2 ;;
  esac
done
tolerance="${MWMAC_COUNTS_TOLERANCE:-0.10}"
small_mb=1
large_mb=4

for tool in valgrind binhex awk; do
  command -v "$tool" >/dev/null || { echo "counts: $tool is missing" >&2; exit 2; }
done

cmake -S . -B "$build" -G Ninja -DMWMAC_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$build" -j "${MWMAC_JOBS:-$(nproc)}" --target mwmac_cli mwmac_gendoc mwmac_throughput >/dev/null
bin="$build/bin"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/mwmac-counts.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Documents: the benchmark's generated ones, and the same bytes in BinHex.
for mb in $small_mb $large_mb; do
  "$bin/mwmac_gendoc" "$scratch/doc$mb.wps" "$mb" >/dev/null
  cp "$scratch/doc$mb.wps" "$scratch/hqx$mb"
  binhex -d "$scratch/hqx$mb" >"$scratch/doc$mb.hqx"
done
bytes() { stat -c %s "$1"; }
small_bytes=$(bytes "$scratch/doc$small_mb.wps")
large_bytes=$(bytes "$scratch/doc$large_mb.wps")

# instructions COMMAND...: the instructions callgrind counts for one run.
run_id=0
instructions() {
  run_id=$((run_id + 1))
  local out="$scratch/callgrind.$run_id"
  if ! valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >"$scratch/run.log" 2>&1; then
    echo "counts: failed under callgrind: $*" >&2; tail -5 "$scratch/run.log" >&2; exit 2
  fi
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

# per_byte SMALL_COUNT LARGE_COUNT BYTES: marginal instructions per byte, 2 decimals.
per_byte() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.2f", (b - a) / n }'; }

declare -A figure
order=()
add() { figure[$1]="$2"; order+=("$1"); }

delta=$((large_bytes - small_bytes))
for format in text html rtf json docx odt; do
  a=$(instructions "$bin/mwmac" -q -t "$format" -o "$scratch/out$small_mb.$format" "$scratch/doc$small_mb.wps")
  b=$(instructions "$bin/mwmac" -q -t "$format" -o "$scratch/out$large_mb.$format" "$scratch/doc$large_mb.wps")
  add "convert.$format" "$(per_byte "$a" "$b" "$delta")"
done

# BinHex: per byte of the document it holds, so it compares with convert.text.
a=$(instructions "$bin/mwmac" -q -t text -o "$scratch/hqx$small_mb.txt" "$scratch/doc$small_mb.hqx")
b=$(instructions "$bin/mwmac" -q -t text -o "$scratch/hqx$large_mb.txt" "$scratch/doc$large_mb.hqx")
add binhex.text "$(per_byte "$a" "$b" "$delta")"

# The filter with a null host, and the floor loop: 3 passes less 1 pass over
# the large document is two passes' worth.
for side in filter floor; do
  a=$(instructions "$bin/mwmac_throughput" --file "$scratch/doc$large_mb.wps" --profile "$side" --rounds 1)
  b=$(instructions "$bin/mwmac_throughput" --file "$scratch/doc$large_mb.wps" --profile "$side" --rounds 3)
  add "filter.$side" "$(per_byte "$a" "$b" $((2 * large_bytes)))"
done

if [ "$record" = 1 ]; then
  {
    echo "# Marginal callgrind instructions per input byte (bench/counts.sh --record)."
    echo "# Recorded $(date -u +%Y-%m-%d) from $(git rev-parse --short HEAD 2>/dev/null || echo unknown)."
    for name in "${order[@]}"; do echo "$name ${figure[$name]}"; done
  } >"$baseline"
  echo "counts: baseline written to $baseline"
fi

declare -A base
if [ -f "$baseline" ]; then
  while read -r name value; do
    case "$name" in ''|'#'*) continue ;; esac
    base[$name]="$value"
  done <"$baseline"
fi

status=0
printf '%-16s %12s %12s %8s\n' figure "instr/byte" baseline ratio
for name in "${order[@]}"; do
  now="${figure[$name]}"
  if [ -n "${base[$name]:-}" ]; then
    verdict=$(awk -v n="$now" -v b="${base[$name]}" -v t="$tolerance" \
      'BEGIN { r = n / b; printf "%.3f %s", r, (r > 1 + t ? "REGRESSION" : "") }')
    printf '%-16s %12s %12s %8s\n' "$name" "$now" "${base[$name]}" "$verdict"
    case "$verdict" in *REGRESSION*) status=1 ;; esac
  else
    printf '%-16s %12s %12s %8s\n' "$name" "$now" "-" "-"
  fi
done
awk -v h="${figure[binhex.text]}" -v p="${figure[convert.text]}" \
  'BEGIN { printf "binhex.text / convert.text: %.2f\n", h / p }'
awk -v f="${figure[filter.filter]}" -v l="${figure[filter.floor]}" \
  'BEGIN { printf "filter / floor: %.2f\n", f / l }'
[ "$status" = 0 ] || echo "counts: a figure grew more than $tolerance over its baseline" >&2
exit "$status"
