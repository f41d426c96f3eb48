#!/usr/bin/env bash
# make-sample's arguments: help and unknown options write nothing, a device
# or a folder is not replaced, and a name writes the sample.
#   make_sample.sh SCRATCH MAKE-SAMPLE SAMPLE
set -u
scratch="$1" make_sample="$2" sample="$3"
rm -rf "$scratch" && mkdir -p "$scratch/dir" && cd "$scratch" || exit 1
fail=0
expect() { # expect CODE ARG...
  local want="$1"; shift
  "$make_sample" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" != "$want" ]; then echo "make-sample $*: exit $got, not $want"; cat err.txt; fail=1; fi
}
expect 0 --help
grep -q '^usage: make-sample OUTPUT' out.txt || { echo "--help prints no usage"; fail=1; }
expect 0 -h
expect 2 --output
expect 2 -
expect 2
expect 2 a.mwd b.mwd
expect 1 dir
left=$(find . -mindepth 1 -not -name out.txt -not -name err.txt -not -name dir | sort)
[ -z "$left" ] || { echo "files written by refused runs: $left"; fail=1; }
expect 0 ./--help
cmp -s ./--help "$sample" || { echo "./--help is not the sample"; fail=1; }
expect 0 sample.mwd
cmp -s sample.mwd "$sample" || { echo "sample.mwd is not the sample"; fail=1; }
[ "$fail" = 0 ] && echo "make-sample: options write nothing, names write the sample"
exit "$fail"
