#!/usr/bin/env bash
# The tree's layers, checked from the quoted #include lines of every C and
# C++ file, at any depth of each top-level folder:
#   include/  the filter's public header: includes nothing of the project;
#   src/      the filter, each folder downward only:
#               format <- platform <- stream <- translate <- interface;
#   host/     the host library: host/, include/ and src/format/ only;
#   cli/      the converter: cli/, host/, include/ and src/format/ only;
#   tools/    builders for tests, fuzzing and benchmarks: tools/, include/
#             and src/format/ only;
#   tests/, fuzz/, bench/  anything of the product and tools/; fuzz/ and
#             bench/ also tests/support/ (shared test support), nothing else
#             of tests/ nor of each other.
# A folder of a known area may hold subfolders of any name (host/src/pict,
# cli/pictures): the rule is the area's. A C or C++ file outside these
# areas, or in a src/ folder without a rank, is reported: a new layer gets
# its rule here first. The build files hold the same line: nothing under
# host/ or cli/ links the builders or the test support.
# With --converter BIN: the converter holds no test-support code (the
# tests' recorder, the document builder, GoogleTest).
# Usage: check-layers.sh [--root DIR] [--converter BIN --nm NM]
# Prints every offending line and exits 1 when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
converter="" nm="nm"
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$(cd "$2" && pwd)"; shift 2 ;;
    --converter) converter="$2"; shift 2 ;;
    --nm) nm="$2"; shift 2 ;;
    *) echo "usage: $0 [--root DIR] [--converter BIN --nm NM]" >&2; exit 2 ;;
  esac
done
cd "$root"
bad=0

# The source files of the tree: not build trees, not hidden folders.
sources() {
  find . -mindepth 1 \( -path './build*' -o -path './.*' \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print |
    sed 's|^\./||' | LC_ALL=C sort
}

# Every header by its base name, for the names a build's include path finds.
declare -A headers=()
while IFS= read -r f; do
  case "$f" in *.h|*.hpp) b=${f##*/}; headers[$b]+="$f"$'\n' ;; esac
done < <(sources)

# The rank of a src/ folder (RANK): a folder may include its own rank and lower.
rank() {
  case "$1" in
    format) RANK=0 ;; platform) RANK=1 ;; stream) RANK=2 ;; translate) RANK=3 ;;
    interface) RANK=4 ;; *) RANK="" ;;
  esac
}

# The area of a path (AREA): "src/LAYER" inside src/, else its top-level folder.
area() {
  case "$1" in
    src/*/*) local rest=${1#src/}; AREA="src/${rest%%/*}" ;;
    */*) AREA="${1%%/*}" ;;
    *) AREA="." ;;
  esac
}

# Why file area $1 may not include target path $2 (WHY, "" when it may).
forbidden() {
  local from=$1 target=$2 to
  area "$target"; to=$AREA
  WHY=""
  case "$from" in
    include) [ "$to" = include ] || WHY="the public header includes nothing of the project" ;;
    src/*)
      case "$to" in
        include) ;;
        src/*)
          local mine
          rank "${from#src/}"; mine=$RANK
          rank "${to#src/}"
          if [ -z "$RANK" ] || [ "$RANK" -gt "$mine" ]; then WHY="${from} may include only downward"; fi ;;
        *) WHY="outside src/ and include/" ;;
      esac ;;
    host)
      case "$to" in host|include|src/format) ;;
        *) WHY="the host uses only src/format/ of src/ and nothing of tools/, cli/ or the tests" ;; esac ;;
    cli)
      case "$to" in cli|host|include|src/format) ;;
        *) WHY="the converter uses the host, include/ and src/format/ only" ;; esac ;;
    tools)
      case "$to" in tools|include|src/format) ;;
        *) WHY="a tool uses include/ and src/format/ only" ;; esac ;;
    fuzz|bench)
      case "$to" in
        "$from"|include|src/*|host|cli|tools) ;;
        tests) case "$target" in tests/support/*) ;; *) WHY="$from/ takes of tests/ only tests/support/" ;; esac ;;
        *) WHY="$from/ includes nothing of $to/" ;;
      esac ;;
    tests)
      case "$to" in bench) WHY="the tests include nothing of bench/" ;; *) ;; esac ;;
  esac
}

# A relative path without "." and ".." parts (NORMAL).
normal() {
  local IFS=/ part out=()
  for part in $1; do
    case "$part" in
      ""|.) ;;
      ..) if [ ${#out[@]} -gt 0 ]; then unset 'out[${#out[@]}-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  NORMAL="${out[*]}"
}

# Where a quoted include of file $1 lands (TARGETS): beside the file, else
# every header of the tree whose path ends with the name.
resolve() {
  local from=$1 name=$2 dir=${1%/*} candidate
  TARGETS=()
  [ "$dir" != "$from" ] || dir=.
  if [ -f "$dir/$name" ]; then
    normal "$dir/$name"
    TARGETS=("$NORMAL")
    return
  fi
  local base=${name##*/}
  while IFS= read -r candidate; do
    [ -n "$candidate" ] || continue
    case "/$candidate" in */"$name") TARGETS+=("$candidate") ;; esac
  done <<<"${headers[$base]-}"
}

while IFS= read -r file; do
  area "$file"; from=$AREA
  case "$from" in
    include|host|cli|tools|tests|fuzz|bench) ;;
    src/*)
      rank "${from#src/}"
      if [ -z "$RANK" ]; then
        echo "$file: $from has no rank among the filter's layers (add it to check-layers.sh)"
        bad=1
        continue
      fi ;;
    *) echo "$file: outside every layer this check knows (add its rule to check-layers.sh)"; bad=1; continue ;;
  esac
  while IFS=: read -r line name; do
    [ -n "$name" ] || continue
    resolve "$file" "$name"
    [ ${#TARGETS[@]} -gt 0 ] || continue # a system or generated header
    why="" shown=""
    for target in "${TARGETS[@]}"; do
      forbidden "$from" "$target"
      if [ -z "$WHY" ]; then why=""; shown=""; break; fi
      [ -n "$why" ] || { why=$WHY; shown=$target; }
    done
    if [ -n "$why" ]; then
      echo "$file:$line: includes $name ($shown): $why"
      bad=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(sources)

# The product's build files reach for no builder and no test support.
while IFS= read -r cm; do
  while IFS= read -r hit; do
    echo "$cm:$hit: the product's build uses nothing of tools/, of the tests or of src/ but src/format/"
    bad=1
  done < <(grep -n -E 'PROJECT_SOURCE_DIR\}/(tools|tests|src/[^f])|mwmac_docbuilder|mwmac_sample|mwmac_test_support|mwmac_hfsbuilder|GTest::' "$cm" || true)
done < <(find host cli -name CMakeLists.txt 2>/dev/null | LC_ALL=C sort)

# The converter: no test support linked in.
if [ -n "$converter" ]; then
  symbols=$("$nm" -C "$converter" | grep -E 'mwtest::|mwdoc::|testing::|mwtrace::' || true)
  if [ -n "$symbols" ]; then
    echo "$converter holds test-support symbols:"
    sed -n 1,20p <<<"$symbols"
    bad=1
  fi
fi

if [ "$bad" = 0 ]; then
  echo "layers: every folder includes by its area's rule${converter:+, $(basename "$converter") has no test support}"
fi
exit "$bad"
