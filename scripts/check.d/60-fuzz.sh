#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes each one for a bounded time from
# its seed corpus and dictionary. A crash, a broken invariant, a leak or a
# hang fails the stage. MWMAC_FUZZ_SECONDS sets the time per target.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}-fuzz"
SECONDS_PER_TARGET="${MWMAC_FUZZ_SECONDS:-120}"

cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "SKIPPED: clang is not installed"; exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}\n' \
  >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "SKIPPED: the libFuzzer runtime is not installed (libclang-rt-dev for $("$cxx" --version | head -n 1))"
  exit 0
fi

cmake -S . -B "$B" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMWMAC_BUILD_FUZZ=ON -DMWMAC_BUILD_TESTS=OFF \
  -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-4}"

failed=0
for target in "$B"/bin/mwmac_fuzz_*; do
  name=$(basename "$target")
  case "$name" in mwmac_fuzz_seeds) continue ;; esac
  short=${name#mwmac_fuzz_}
  seeds="$B/fuzz/seeds/$short"
  work="$B/fuzz/work/$short"
  artifacts="$B/fuzz/findings/$short"
  mkdir -p "$work" "$artifacts"
  dict=()
  [ -f "fuzz/$short.dict" ] && dict=(-dict="fuzz/$short.dict")
  budget=$SECONDS_PER_TARGET max_len=4096
  case "$short" in
    # The picture decoder is small and fast: a minute covers it.
    pict) [ "$budget" -gt 60 ] && budget=60 ;;
    # Disk images need room for a volume; a minute covers them too.
    hfs) max_len=65536; [ "$budget" -gt 60 ] && budget=60 ;;
  esac
  echo "--- $short: fuzzing for $budget s"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$target" "$work" "$seeds" "${dict[@]}" -max_total_time="$budget" \
       -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" >"$B/fuzz/$short.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$B/fuzz/$short.log" || true
    echo "--- $short: no finding"
  else
    tail -n 60 "$B/fuzz/$short.log"
    echo "--- $short: FINDING, inputs kept in $artifacts/"
    failed=1
  fi
done
exit "$failed"
