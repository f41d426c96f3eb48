#!/usr/bin/env bash
# Builds and runs every test: each stage in scripts/check.d runs in order
# and says plainly when it skips itself for want of a tool.
set -uo pipefail
cd "$(dirname "$0")/.."
export MWMAC_ROOT="$PWD"
export MWMAC_JOBS="${MWMAC_JOBS:-$(nproc)}"
export MWMAC_WERROR="${MWMAC_WERROR:-ON}"
bash scripts/deps.sh || exit 1

passed=0; failed=0; failures=()
for stage in scripts/check.d/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  start=$SECONDS
  if bash "$stage"; then
    passed=$((passed + 1)); echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
done
[ ${#failures[@]} -gt 0 ] && echo "failed stages: ${failures[*]}"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
