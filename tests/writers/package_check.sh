#!/usr/bin/env bash
# The DOCX and ODT packages of every fixture and the sample, made by the
# converter (to a file and through a pipe, the same bytes), unpacked
# (Python's zipfile), every XML part checked well-formed with xmllint and
# the ODT parts validated against the OpenDocument 1.3 schema (RELAX NG, as
# OASIS publishes it, in odf-schema/) with xmllint, and with jing where it
# is installed. No OOXML schema is packaged for Debian: the DOCX parts are
# checked well-formed here and read by LibreOffice in the end-to-end stage.
# Exits 77 (skipped) when xmllint or python3 is missing.
set -uo pipefail

converter="" fixtures="" sample="" out="" schemas=""
while [ $# -gt 0 ]; do
  case "$1" in
    --converter) converter=$2; shift 2 ;;
    --fixtures) fixtures=$2; shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --schemas) schemas=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "package_check: unknown argument $1" >&2; exit 2 ;;
  esac
done
for program in xmllint python3; do
  command -v "$program" >/dev/null || { echo "SKIPPED: the package check needs $program (Debian: libxml2-utils python3)"; exit 77; }
done

rm -rf "$out" && mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

names=$("$fixtures" --fixtures) || { echo "FAIL: no fixture list"; exit 1; }
docs=()
for name in $names page-a4 two-pages picture; do
  "$fixtures" --fixture "$name" "$out/$name.mwd" && docs+=("$name") || fail "fixture $name"
done
cp "$sample" "$out/sample.mwd" && docs+=(sample)

export SOURCE_DATE_EPOCH=1700000000
odf=() manifests=()
for name in "${docs[@]}"; do
  for kind in docx odt; do
    package="$out/$name.$kind"
    "$converter" -q -o "$package" "$out/$name.mwd" || { fail "mwmac -o $name.$kind"; continue; }
    "$converter" -q -t "$kind" "$out/$name.mwd" | cat >"$out/$name.piped.$kind"
    cmp -s "$package" "$out/$name.piped.$kind" || fail "$name.$kind through a pipe differs from the file"
    parts="$out/$name-$kind"
    if ! python3 - "$package" "$parts" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad:
        sys.exit("bad member " + bad)
    z.extractall(sys.argv[2])
    names = z.namelist()
    if names and names[0] == "mimetype" and z.getinfo("mimetype").compress_type != zipfile.ZIP_STORED:
        sys.exit("mimetype is compressed")
PY
    then fail "$name.$kind does not unpack"; continue; fi
    bad=0
    while IFS= read -r -d '' part; do
      case "$part" in *.xml | *.rels | *.svg) ;; *) continue ;; esac
      xmllint --noout --nonet "$part" 2>"$out/xmllint.log" || { fail "$name.$kind: ${part#"$parts"/} is not well-formed: $(head -c 300 "$out/xmllint.log")"; bad=1; }
    done < <(find "$parts" -type f -print0)
    [ $bad = 0 ] && pass "$name.$kind: every part well-formed"
    [ "$kind" = odt ] || continue
    odf+=("$parts/content.xml" "$parts/styles.xml" "$parts/meta.xml")
    manifests+=("$parts/META-INF/manifest.xml")
  done
done
# The ODT parts of all documents at once (the schema is read once).
if [ ${#odf[@]} -gt 0 ]; then
  xmllint --noout --nonet --relaxng "$schemas/OpenDocument-v1.3-schema.rng" "${odf[@]}" >"$out/relaxng.log" 2>&1 &&
    pass "${#odf[@]} ODT parts valid ODF 1.3 (xmllint)" ||
    fail "ODT parts against the ODF 1.3 schema: $(grep -v ' validates$' "$out/relaxng.log" | head -c 600)"
  xmllint --noout --nonet --relaxng "$schemas/OpenDocument-v1.3-manifest-schema.rng" "${manifests[@]}" >"$out/relaxng.log" 2>&1 &&
    pass "${#manifests[@]} manifests valid (xmllint)" ||
    fail "manifests against the manifest schema: $(grep -v ' validates$' "$out/relaxng.log" | head -c 600)"
  if command -v jing >/dev/null; then
    # -i: the schema's ID types are not DTD-compatible, as OASIS notes.
    jing -i "$schemas/OpenDocument-v1.3-schema.rng" "${odf[@]}" >"$out/jing.log" 2>&1 &&
      jing -i "$schemas/OpenDocument-v1.3-manifest-schema.rng" "${manifests[@]}" >>"$out/jing.log" 2>&1 &&
      pass "ODT parts and manifests valid (jing)" ||
      fail "jing: $(grep -v '^\[warning\]' "$out/jing.log" | head -c 600)"
  fi
else
  fail "no ODT package to validate"
fi
# Fixed zip times with SOURCE_DATE_EPOCH: 2023-11-14 22:13:20 UTC.
python3 - "$out/tabs.odt" <<'PY' && pass "members dated SOURCE_DATE_EPOCH's moment" || fail "members not dated 2023-11-14 22:13:20"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    sys.exit(0 if all(i.date_time == (2023, 11, 14, 22, 13, 20) for i in z.infolist()) else 1)
PY

echo "package check: $failures failure(s); packages in $out"
[ "$failures" -eq 0 ]
