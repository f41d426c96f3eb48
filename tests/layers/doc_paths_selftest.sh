#!/usr/bin/env bash
# The document path check must catch what it is there for: in a small tree
# in the test's own scratch folder, a page naming files and folders that
# stand there (from the top, below host/include/, by the end of a path) is
# clean; one that also names a removed file, a file named on its own that
# is nowhere, and a missing folder is reported with exactly those three;
# asked to name every test folder, the clean page misses the one it does
# not name.
#   doc_paths_selftest.sh CHECK SCRATCH
set -euo pipefail
check=$1 scratch=$2
case "$scratch" in /|/tmp|/dev*|/etc*|/usr*) echo "refusing scratch $scratch" >&2; exit 2 ;; esac
rm -rf "$scratch"
mkdir -p "$scratch/tree/host/include/mwmac_host" "$scratch/tree/host/src/pict" "$scratch/tree/cli" \
  "$scratch/tree/tests/said" "$scratch/tree/tests/unsaid" "$scratch/tree/tests/support"
t="$scratch/tree"
: > "$t/host/include/mwmac_host/source.h"
: > "$t/host/src/pict/decode.cpp"
: > "$t/cli/main.cpp"
: > "$t/tests/said/CMakeLists.txt"
: > "$t/tests/unsaid/CMakeLists.txt"
clean='The source (`mwmac_host/source.h`), host/src/pict/decode.cpp and decode.cpp beside it, the converter in cli/ (main.cpp), tests/said/ and tests/support/.'
printf '%s\n' "$clean" > "$scratch/clean.md"
printf '%s\n%s\n' "$clean" 'Gone: host/src/gone.cpp, missing_test.cpp and `nothere/`.' > "$scratch/stale.md"

if ! out=$(bash "$check" --root "$t" "$scratch/clean.md"); then
  echo "a page naming what stands there was reported:"; echo "$out"; exit 1
fi
set +e
out=$(bash "$check" --root "$t" "$scratch/stale.md")
code=$?
set -e
[ "$code" -eq 1 ] || { echo "stale page: exit $code, not 1"; echo "$out"; exit 1; }
want=$(printf '%s\n' host/src/gone.cpp missing_test.cpp nothere/ | LC_ALL=C sort)
got=$(sed -n 's|^.*stale.md: \(.*\): no such file or folder in the tree$|\1|p' <<<"$out" | LC_ALL=C sort)
[ "$got" = "$want" ] || { echo "stale page: reported"; echo "$out"; echo "wanted exactly:"; echo "$want"; exit 1; }
set +e
out=$(bash "$check" --root "$t" --names-every tests "$scratch/clean.md")
code=$?
set -e
[ "$code" -eq 1 ] && [ "$out" = "$scratch/clean.md: tests/unsaid/: a folder of tests/ the page does not name" ] ||
  { echo "every test folder: exit $code"; echo "$out"; exit 1; }
echo "ok"
