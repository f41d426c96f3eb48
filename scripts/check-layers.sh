#!/usr/bin/env bash
# The tree's layers, checked from its #include lines:
#   - src/ folders include only downward:
#       format <- platform <- stream <- translate <- interface (the exports);
#   - host/ includes nothing from src/ but src/format/, and nothing from tools/;
#   - with --converter BIN: the converter holds no test-support code (the
#     tests' recorder, the document builder, GoogleTest).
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
# Folders a build may put on the include path: each src/ folder and tool.
src_dirs=() tool_dirs=()
for d in src/*/; do [ -d "$d" ] && src_dirs+=("${d%/}"); done
for d in tools/*/; do [ -d "$d" ] && tool_dirs+=("${d%/}"); done

# The rank of a src/ folder: a folder may include its own rank and lower.
rank() {
  case "$1" in
    format) echo 0 ;; platform) echo 1 ;; stream) echo 2 ;; translate) echo 3 ;;
    interface) echo 4 ;; *) echo 99 ;;
  esac
}

# The quoted includes of a file, one "line:name" each.
includes() { grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" |
  sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/'; }

# Where a quoted include of file $1 lands, tried in the order a compiler
# with the given include directories would; empty when nowhere.
resolve() {
  local from="$1" name="$2"; shift 2
  local dir
  for dir in "$(dirname "$from")" "$@"; do
    if [ -f "$dir/$name" ]; then
      realpath -m --relative-to="$root" "$dir/$name"
      return
    fi
  done
}

# src/: downward only.
while IFS= read -r -d '' file; do
  layer=$(echo "$file" | cut -d/ -f2)
  mine=$(rank "$layer")
  while IFS=: read -r line name; do
    [ -n "$name" ] || continue
    target=$(resolve "$file" "$name" include src "${src_dirs[@]}")
    case "$target" in
      include/*) ;;
      src/*/*)
        theirs=$(rank "$(echo "$target" | cut -d/ -f2)")
        if [ "$theirs" -gt "$mine" ]; then
          echo "$file:$line: includes $name ($target): src/$layer may include only downward"
          bad=1
        fi ;;
      "") ;; # a system or generated header
      *) echo "$file:$line: includes $name ($target), outside src/ and include/"; bad=1 ;;
    esac
  done < <(includes "$file")
done < <(find src -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print0 | sort -z)

# host/: the public header, its own files and src/format/ only.
if [ -d host ]; then
  while IFS= read -r -d '' file; do
    while IFS=: read -r line name; do
      [ -n "$name" ] || continue
      target=$(resolve "$file" "$name" host/include include src "${src_dirs[@]}" "${tool_dirs[@]}")
      case "$target" in
        src/format/*|host/*|include/*|"") ;;
        src/*|tools/*)
          echo "$file:$line: includes $name ($target): the host uses only src/format/ of src/ and nothing of tools/"
          bad=1 ;;
        *) echo "$file:$line: includes $name ($target), outside the host's layers"; bad=1 ;;
      esac
    done < <(includes "$file")
  done < <(find host -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
  # Nor may its build reach for them.
  if [ -f host/CMakeLists.txt ]; then
    while IFS= read -r hit; do
      echo "host/CMakeLists.txt:$hit: the host's build uses nothing of tools/ or of src/ but src/format/"
      bad=1
    done < <(grep -n -E 'PROJECT_SOURCE_DIR\}/(tools|src/[^f])|mwmac_docbuilder|mwmac_sample|mwmac_test_support' host/CMakeLists.txt || true)
  fi
fi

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
  echo "layers: src/ includes downward, host/ stays off src/ and tools/${converter:+, $(basename "$converter") has no test support}"
fi
exit "$bad"
