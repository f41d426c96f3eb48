#!/usr/bin/env bash
# docs/scale-out.md's recipes run as the page writes them: each `sh
# scale-out:NAME` block is taken from the page (so the page cannot drift
# from what is tested) and run on a generated archive, once on a one-node
# Slurm cluster started here (munge and slurmctld/slurmd as root, their
# configuration, key, state and logs in a scratch folder, all stopped at the
# end) and once with GNU parallel on this machine (`:` in hosts.txt). After
# each, the merged manifest is checked against the archive: every file met
# has exactly one line, documents converted with their output there, the rest
# skipped with their reason code, companions named on their data file's line;
# one output blocked on purpose fails, and the page's retry converts it and
# folds its line back into the record.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
root=$(pwd)
missing=()
for program in munged slurmctld slurmd sbatch sinfo parallel jq base64 split; do
  command -v "$program" >/dev/null || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: the scale-out recipes need ${missing[*]} (Debian: slurm-wlm munge parallel jq)"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: a Slurm cluster of one node is started as root; run this stage as root"
  exit 0
fi
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}" --target mwmac_cli mwmac
bin=$(cd "$B/bin" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/mwmac-scale-out.XXXXXX")
chmod 755 "$work"
stop() {
  for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap stop EXIT

# ------------------------------------------------------------ the page's blocks

page="$root/docs/scale-out.md"
block() {
  awk -v want="$1" '$0 == "```sh scale-out:" want { on = 1; next } on && $0 == "```" { exit } on { print }' "$page"
}
for name in places shards parallel slurm-script slurm-submit merge retry; do
  [ -n "$(block "$name")" ] || { echo "75-slurm: docs/scale-out.md has no sh scale-out:$name block" >&2; exit 1; }
done

# ------------------------------------------------------------ the archive

archive="$work/archive"
mkdir -p "$archive/Letters/Old" "$archive/Misc" "$archive/Zip" "$archive/__MACOSX/Zip" "$archive/.Trashes/501"
mkdir -p "$archive/.Spotlight-V100/Store"
sample="$root/samples/sample.mwd"
documents=()
add_document() { cp "$sample" "$archive/$1"; documents+=("$1"); }
for i in $(seq 1 9); do add_document "Letters/letter $i.mwd"; done
for i in $(seq 1 4); do add_document "Letters/Old/old-$i"; done
add_document "Misc/caf$(printf '\351').mwd"       # a Mac Roman name, not UTF-8
add_document ".Trashes/501/thrown away.mwd"        # trash is walked: people's documents are there
add_document "Zip/unzipped"
add_document "Misc/blocked.mwd"                    # its output is blocked on the first pass
# An AppleDouble companion (Finder type AWWP, creator AWRK) for one document.
companion() {
  printf '\000\005\026\007\000\002\000\000'; printf '\000%.0s' $(seq 16)
  printf '\000\001'; printf '\000\000\000\011\000\000\000\046\000\000\000\040'
  printf 'AWWPAWRK'; printf '\000%.0s' $(seq 24)
}
companion > "$archive/Letters/._letter 1.mwd"
companion > "$archive/__MACOSX/Zip/._unzipped"
notes=("Misc/notes.txt" "Misc/empty" "Letters/readme")
printf 'Shopping: milk, eggs.\n' > "$archive/Misc/notes.txt"
: > "$archive/Misc/empty"
printf 'not a document either\n' > "$archive/Letters/readme"
cp "$sample" "$archive/.Spotlight-V100/Store/index.db"
ln -s "letter 2.mwd" "$archive/Letters/link"
sample_words=$("$bin/mwmac" -q -t text "$sample" | grep -m1 -E '[A-Za-z]{4}')

# ------------------------------------------------------------ checking a run

# The merged record against the archive. $1: the outputs' folder.
check() {
  local converted="$1" manifest="$1/manifest.jsonl" failures=0
  fail() { echo "75-slurm: $*" >&2; failures=$((failures + 1)); }
  local line input bytes
  # One line per entry of the list: every file but the companions.
  local want have
  want=$(tr -cd '\0' < "$LISTS/all.list" | wc -c)
  have=$(wc -l < "$manifest")
  [ "$want" = "$have" ] || fail "$have manifest lines for $want listed files"
  line_of() { # the line whose exact input is $1
    local b64; b64=$(printf '%s' "$1" | base64 -w0)
    jq -c --arg b "$b64" 'select((.inputBytes // (.input | @base64)) == $b)' "$manifest"
  }
  for d in "${documents[@]}"; do
    line=$(line_of "$archive/$d")
    [ "$(printf '%s\n' "$line" | grep -c .)" = 1 ] || { fail "$d: $(printf '%s\n' "$line" | grep -c .) lines"; continue; }
    [ "$(jq -r .status <<<"$line")" = converted ] || fail "$d: $(jq -r '.status + " " + (.why // "")' <<<"$line")"
    grep -qF "$sample_words" "$converted/$d.html" 2>/dev/null || fail "$d: its output has not the sample's words"
    [ "$(jq -r .sha256 <<<"$line")" = "$(sha256sum < "$sample" | cut -d' ' -f1)" ] || fail "$d: sha256"
  done
  for n in "${notes[@]}"; do
    line=$(line_of "$archive/$n")
    [ "$(jq -r '.status + " " + .why' <<<"$line")" != "skipped " ] || fail "$n: no why"
    [ "$(jq -r .status <<<"$line")" = skipped ] || fail "$n: $(jq -r .status <<<"$line")"
    [ ! -e "$converted/$n.html" ] || fail "$n: converted"
  done
  [ "$(jq -r .why <<<"$(line_of "$archive/Misc/empty")")" = empty ] || fail "Misc/empty: why"
  [ "$(jq -r .why <<<"$(line_of "$archive/Letters/link")")" = symlink ] || fail "Letters/link: why"
  [ "$(jq -r .companion <<<"$(line_of "$archive/Letters/letter 1.mwd")")" = "$archive/Letters/._letter 1.mwd" ] ||
    fail "letter 1: its companion is not named"
  [ "$(jq -r '.type + .creator' <<<"$(line_of "$archive/Letters/letter 1.mwd")")" = AWWPAWRK ] ||
    fail "letter 1: type and creator"
  [ "$(jq -r .companion <<<"$(line_of "$archive/Zip/unzipped")")" = "$archive/__MACOSX/Zip/._unzipped" ] ||
    fail "Zip/unzipped: its companion is not named"
  [ -n "$(jq -r '.inputBytes // empty' <<<"$(line_of "$archive/Misc/caf$(printf '\351').mwd")")" ] ||
    fail "the Mac Roman name has no inputBytes"
  return $((failures > 0))
}

# One run of a recipe: the lists, the conversion by $1 (slurm or parallel),
# the merge, one file failed; its cause removed, the retry folds it back.
run_recipe() {
  local how="$1"
  export ARCHIVE="$archive" CONVERTED="$work/$how-out" LISTS="$work/$how-lists" SHARD_SIZE=5
  export PATH="$bin:$PATH"
  (eval "$(block places)")
  mkdir -p "$CONVERTED/Misc/blocked.mwd.html" # a folder where the output goes: that file fails
  local shards
  shards=$(sh -c "$(block shards)")
  echo "75-slurm: $how: $shards shards"
  local run="$work/$how-run"
  mkdir -p "$run"
  case "$how" in
    slurm)
      block slurm-script > "$run/convert-shard.sh"
      (cd "$run" && sh -c "$(block slurm-submit)") || { echo "75-slurm: sbatch --wait failed" >&2; return 1; }
      [ "$(ls "$run"/slurm-*.out | wc -l)" = "$shards" ] || { echo "75-slurm: not one task per shard" >&2; return 1; } ;;
    parallel)
      echo : > "$run/hosts.txt"
      (cd "$run" && sh -c "$(block parallel)") || { echo "75-slurm: parallel failed" >&2; return 1; } ;;
  esac
  local merged
  merged=$(sh -c "$(block merge)")
  printf '%s\n' "$merged"
  if grep -q "run it again" <<<"$merged"; then echo "75-slurm: $how: a shard is unfinished" >&2; return 1; fi
  [ "$(jq -r .why <<<"$(jq -c 'select(.input | endswith("/Misc/blocked.mwd"))' "$CONVERTED/manifest.jsonl")")" = output-refused ] ||
    { echo "75-slurm: $how: the blocked output did not fail" >&2; return 1; }
  rmdir "$CONVERTED/Misc/blocked.mwd.html"
  (cd "$run" && sh -c "$(block retry)")
  [ "$(tr -cd '\0' < "$LISTS/retry.list" | wc -c)" = 1 ] || { echo "75-slurm: $how: the retry list" >&2; return 1; }
  check "$CONVERTED"
  echo "75-slurm: $how: the merged manifest accounts for every file of the archive"
}

# ------------------------------------------------------------ the cluster

mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/log"
chmod 700 "$work/munge"
head -c 1024 /dev/urandom > "$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" --seed-file="$work/munge/seed" ||
  { echo "SKIPPED: munged does not start: $(tail -1 "$work/log/munged.log" 2>/dev/null)"; exit 0; }
port=$((20000 + $$ % 20000))
node=$(hostname -s)
cat > "$work/slurm.conf" <<EOF
ClusterName=mwmac-ci
SlurmctldHost=$node
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
NodeName=$node CPUs=16 RealMemory=16000 State=UNKNOWN
PartitionName=ci Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$work/slurm.conf"
slurmctld -f "$SLURM_CONF" -i
slurmd -f "$SLURM_CONF" -N "$node"
up=0
for _ in $(seq 60); do
  if sinfo -h -o '%T' 2>/dev/null | grep -qx idle; then up=1; break; fi
  sleep 0.5
done
if [ "$up" != 1 ]; then
  echo "SKIPPED: the one-node Slurm cluster did not come up: $(tail -2 "$work/log/slurmctld.log" 2>/dev/null | tr '\n' ' ')"
  exit 0
fi

run_recipe slurm
run_recipe parallel
echo "75-slurm: both recipes of docs/scale-out.md converted the archive as written"
