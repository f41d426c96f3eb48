#!/usr/bin/env bash
# The files and folders a document names stand in the tree: every word of
# it that looks like a path (it ends in a source, script or text extension,
# or in a slash) names something that exists, from the tree's top, below
# host/include/ (the host's headers go by mwmac_host/NAME.h), or as the
# end of some path of the tree (a file named on its own, beside others the
# sentence names). So a file renamed or removed cannot stay named.
# With --names-every DIR (of the tree, repeatable), every folder in DIR that
# holds a CMakeLists.txt must be named too, as DIR/NAME/: a new group of
# tests cannot go unsaid.
# Usage: check-doc-paths.sh [--root DIR] [--names-every DIR]... FILE...
# Prints every name that leads nowhere, and every folder not named, and
# exits 1 when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
every=()
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$(cd "$2" && pwd)"; shift 2 ;;
    --names-every) every+=("${2%/}"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--root DIR] [--names-every DIR]... FILE..." >&2; exit 2; }
docs=()
for f in "$@"; do docs+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
cd "$root"

# Every path of the tree, files and folders (a folder with a trailing /),
# not build trees nor hidden ones.
tree=$(find . -mindepth 1 \( -path './build*' -o -path './.*' \) -prune -o \
         \( -type d -printf '/%P/\n' -o -printf '/%P\n' \) | LC_ALL=C sort)

bad=0
for doc in "${docs[@]}"; do
  for dir in ${every[@]+"${every[@]}"}; do
    for folder in "$dir"/*/; do
      [ -f "$folder/CMakeLists.txt" ] || continue
      grep -qF -- "$folder" "$doc" && continue
      echo "${doc#"$root"/}: $folder: a folder of $dir/ the page does not name"
      bad=1
    done
  done
  while IFS= read -r name; do
    [ -e "$name" ] || [ -e "host/include/$name" ] && continue
    # The end of some path of the tree.
    awk -v end="/$name" 'substr($0, length($0) - length(end) + 1) == end { found = 1; exit }
                         END { exit !found }' <<<"$tree" && continue
    echo "${doc#"$root"/}: $name: no such file or folder in the tree"
    bad=1
  done < <(grep -oE '[A-Za-z0-9_.+-]*(/[A-Za-z0-9_.+-]+)*/?' "$doc" |
           grep -E '\.(h|hpp|c|cpp|sh|md|py|txt|cmake)$|^[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*/$' |
           LC_ALL=C sort -u)
done
exit "$bad"
