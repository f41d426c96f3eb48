#!/usr/bin/env bash
# End-to-end: the SVG of a formula picture (text in Times and in Symbol, a
# fraction bar, a superscript) in headless Chromium: a page with it inline,
# whose script measures each part against the picture's frame; the page
# printed to PDF, whose text must hold the formula's characters (the SVG's
# text is text, to search and to select); each .svg file of its own opened
# as XML. Pictures and PDFs stay in --out. Exits 77 (skipped) when Chromium
# or poppler is missing.
set -uo pipefail
render="" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --render) render=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "pict e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ] || ! command -v pdftotext >/dev/null; then
  echo "SKIPPED: the picture check needs chromium and pdftotext (Debian: chromium poppler-utils)"
  exit 77
fi
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

"$render" "$out" || { echo "FAIL: $render could not write the pictures"; exit 1; }
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chrome() {
  local profile
  profile=$(mktemp -d -p "$work")
  timeout 120 "$chromium" --headless "${sandbox[@]}" --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --no-default-browser-check \
    --user-data-dir="$profile" "$@" 2>>"$work/chromium.log"
}

# The page's own measurements.
result=$(chrome --virtual-time-budget=5000 --dump-dom "file://$(realpath "$out/formula.html")" |
  sed -n '/<pre id="result">/,/<\/pre>/p' | sed 's/<[^>]*>//g')
[ -n "$result" ] || { fail "the page gave no result"; sed -n 1,20p "$work/chromium.log"; }
echo "$result" | grep -E '^(ok|FAIL): ' | sed 's/&amp;/\&/g; s/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g'
grep -q '^failures: 0$' <<<"$result" || failures=$((failures + $(grep -c '^FAIL' <<<"$result") + 1))

# Printed, the formula's characters are text.
chrome --no-pdf-header-footer --print-to-pdf="$out/formula.pdf" "file://$(realpath "$out/formula.html")" >/dev/null
text=$(pdftotext -layout "$out/formula.pdf" - 2>/dev/null)
for needle in "x =" "α" "β" "+ y" "2"; do
  [ "$(grep -cF -- "$needle" <<<"$text")" -ge 1 ] && pass "the printed page holds \"$needle\"" ||
    fail "the printed page lacks \"$needle\": $(head -c 200 <<<"$text")"
done

# Each .svg on its own: well-formed XML, the SVG namespace, and Chromium
# draws it (a screenshot of the file with ink on it).
for svg in "$out"/formula-v1.svg "$out"/formula-v2.svg; do
  if python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]).documentElement
assert d.tagName == "svg" and d.getAttribute("xmlns") == "http://www.w3.org/2000/svg"' "$svg" 2>"$work/xml.log"; then
    pass "$(basename "$svg") is an SVG file"
  else
    fail "$(basename "$svg"): $(head -c 300 "$work/xml.log")"
  fi
  shot="$out/$(basename "$svg" .svg)-chromium.png"
  chrome --window-size=400,200 --screenshot="$shot" "file://$(realpath "$svg")" >/dev/null
  inked=$(python3 - "$shot" <<'PY' 2>"$work/png.log"
# Dark pixels in the picture's 160 x 54 px at the page's top-left corner.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
at, idat = 8, b""
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + n]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    at += 12 + n
assert depth == 8 and colour in (2, 6)
bpp = 3 if colour == 2 else 4
raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
print(sum(1 for y in range(min(54, height)) for x in range(min(160, width))
          if sum(rows[y][x * bpp:x * bpp + 3]) < 300))
PY
)
  if [ -n "$inked" ] && [ "$inked" -gt 40 ]; then pass "Chromium drew $(basename "$svg"): $inked dark pixels"
  else fail "Chromium drew nothing of $(basename "$svg") ('$inked' dark pixels; $(head -c 200 "$work/png.log"))"; fi
done

echo "pict e2e: $failures failure(s); outputs in $out"
[ "$failures" -eq 0 ]
