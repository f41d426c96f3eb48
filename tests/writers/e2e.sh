#!/usr/bin/env bash
# End-to-end: documents converted by mwmac to HTML, RTF, DOCX and ODT, the
# HTML printed by headless Chromium, the others opened by LibreOffice (to
# PDF, and the RTF to flat ODF too), and what they made checked: the text
# (pdftotext -layout; the packages' words against the text output), where
# the tab stops put the text (pdftotext -bbox), that no word is printed over
# another, the page and its header and footer, and the tab stops,
# alignment, indents, spacing and header/footer that LibreOffice read of
# the RTF (.fodt). A table of small documents, one construct
# each, checks the layout: text that wraps before a tab, a centred
# paragraph with a tab, a tab past the last stop, sub- and superscripts.
# The picture documents: each picture on screen clear of the text's boxes,
# and in print between the lines before and after it.
# The PDFs, the .fodt files, PNG pages of the sample and a picture of it
# on a 400 px wide screen stay in --out.
# Exits 77 (skipped) when a program is missing.
set -uo pipefail

converter="" fixtures="" sample="" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --converter) converter=$2; shift 2 ;;
    --fixtures) fixtures=$2; shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done

chromium=$(command -v chromium || command -v chromium-browser || true)
missing=()
[ -n "$chromium" ] || missing+=(chromium)
for program in soffice pdftotext pdftoppm pdfinfo; do
  command -v "$program" >/dev/null || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: end-to-end checks need ${missing[*]} (Debian: chromium libreoffice-writer-nogui poppler-utils)"
  exit 77
fi

rm -rf "$out" && mkdir -p "$out/png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# ------------------------------------------------------------ documents
docs=()
layout=(wrap-left wrap-right wrap-decimal centred-tab wrap-two-tabs tab-past-last tab-past-indent past-centre past-right tab-no-fit scripts
  right-none right-0 right-71 right-120 pitch hand-break three-lines measured)
for name in styles paragraphs tabs setup escaping "${layout[@]}" page-a4 two-pages picture pictures-1 pictures-2; do
  "$fixtures" --fixture "$name" "$out/$name.mwd" || { fail "fixture $name"; continue; }
  docs+=("$name")
done
# The paragraph of three stored lines, converted with --keep-lines.
if [ -s "$out/three-lines.mwd" ]; then cp "$out/three-lines.mwd" "$out/three-lines-keep.mwd"; docs+=(three-lines-keep); fi
if [ -f "$sample" ]; then
  cp "$sample" "$out/sample.mwd"; docs+=(sample)
else
  fail "no sample at $sample"
fi

for name in "${docs[@]}"; do
  # The formats by -t and by the output's extension (.htm as well).
  flags=()
  [ "${name%-keep}" != "$name" ] && flags=(--keep-lines)
  "$converter" -q "${flags[@]}" -t html -o "$out/$name.html" "$out/$name.mwd" || fail "mwmac -t html $name"
  "$converter" -q "${flags[@]}" -o "$out/$name.rtf" "$out/$name.mwd" || fail "mwmac -o $name.rtf"
  "$converter" -q -o "$out/$name.docx" "$out/$name.mwd" || fail "mwmac -o $name.docx"
  "$converter" -q -t odt -o "$out/$name.odt" "$out/$name.mwd" || fail "mwmac -t odt $name"
  "$converter" -q -t text -o "$out/$name.txt" "$out/$name.mwd" || fail "mwmac -t text $name"
done
"$converter" -q -o "$work/by-extension.htm" "$out/tabs.mwd" &&
  cmp -s "$work/by-extension.htm" "$out/tabs.html" && pass ".htm gives the HTML writer" ||
  fail ".htm does not give the HTML writer"
head -c 5 "$out/tabs.rtf" | grep -q '{\\rtf' && pass ".rtf gives the RTF writer" ||
  fail ".rtf does not give the RTF writer"

# ------------------------------------------------------------ the programs
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
for name in "${docs[@]}"; do
  profile=$(mktemp -d -p "$work")
  timeout 180 "$chromium" --headless "${sandbox[@]}" --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --no-default-browser-check \
    --user-data-dir="$profile" --no-pdf-header-footer \
    --print-to-pdf="$out/$name.html.pdf" "file://$(realpath "$out/$name.html")" \
    >"$work/chromium-$name.log" 2>&1
  [ -s "$out/$name.html.pdf" ] || { fail "Chromium made no PDF of $name.html"; sed -n 1,20p "$work/chromium-$name.log"; }
done

profile=$(mktemp -d -p "$work")
rtfs=()
for name in "${docs[@]}"; do rtfs+=("$out/$name.rtf"); done
for target in pdf fodt; do
  timeout 300 soffice --headless --norestore "-env:UserInstallation=file://$profile" \
    --convert-to "$target" --outdir "$work/lo" "${rtfs[@]}" >"$work/soffice-$target.log" 2>&1
done
for name in "${docs[@]}"; do
  [ -s "$work/lo/$name.pdf" ] && mv "$work/lo/$name.pdf" "$out/$name.rtf.pdf" ||
    fail "LibreOffice made no PDF of $name.rtf"
  [ -s "$work/lo/$name.fodt" ] && mv "$work/lo/$name.fodt" "$out/$name.rtf.fodt" ||
    fail "LibreOffice made no .fodt of $name.rtf"
done

# The DOCX and ODT packages to PDF, each kind in a folder of its own (their
# names are the same).
for kind in docx odt; do
  files=()
  for name in "${docs[@]}"; do files+=("$out/$name.$kind"); done
  timeout 300 soffice --headless --norestore "-env:UserInstallation=file://$profile" \
    --convert-to pdf --outdir "$work/lo-$kind" "${files[@]}" >"$work/soffice-$kind.log" 2>&1
  for name in "${docs[@]}"; do
    [ -s "$work/lo-$kind/$name.pdf" ] && mv "$work/lo-$kind/$name.pdf" "$out/$name.$kind.pdf" ||
      fail "LibreOffice made no PDF of $name.$kind"
  done
done

# ------------------------------------------------------------ XHTML
# An .xhtml output is read with an XML parser (Chromium's stops at the
# first fault and shows only the error): the same page must be well-formed.
# (Documents without a time in their footer: two conversions a minute
# apart would print differently.)
for name in escaping setup sample; do
  [ -s "$out/$name.mwd" ] || continue
  "$converter" -q -o "$out/$name.xhtml" "$out/$name.mwd" || { fail "mwmac -o $name.xhtml"; continue; }
  if python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$out/$name.xhtml" \
      >"$work/xml-$name.log" 2>&1; then pass "$name.xhtml is well-formed XML"
  else fail "$name.xhtml is not well-formed XML: $(head -c 300 "$work/xml-$name.log")"; fi
  profile=$(mktemp -d -p "$work")
  timeout 180 "$chromium" --headless "${sandbox[@]}" --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --no-default-browser-check \
    --user-data-dir="$profile" --no-pdf-header-footer \
    --print-to-pdf="$out/$name.xhtml.pdf" "file://$(realpath "$out/$name.xhtml")" \
    >"$work/chromium-$name-xhtml.log" 2>&1
  xtext=$(pdftotext -layout "$out/$name.xhtml.pdf" - 2>"$work/pdftotext-$name-xhtml.log")
  htext=$(pdftotext -layout "$out/$name.html.pdf" - 2>"$work/pdftotext-$name-html.log")
  if [ -n "$htext" ] && [ "$xtext" = "$htext" ]; then pass "$name.xhtml prints as $name.html does"
  else fail "$name.xhtml prints otherwise than $name.html: $(head -c 200 <<<"$xtext")"; fi
done

# ------------------------------------------------------------ helpers
# text PDF [first last]: the layout text of a PDF's pages.
text() { pdftotext -layout ${3:+-f "$2" -l "$3"} "$1" - 2>/dev/null; }
# contains FILE-LABEL TEXT-OF-PDF NEEDLE...: every needle in the text.
contains() {
  local label=$1 haystack=$2; shift 2
  for needle in "$@"; do
    if grep -qF -- "$needle" <<<"$haystack"; then pass "$label shows \"$needle\""
    else fail "$label lacks \"$needle\""; fi
  done
}
# word PDF WORD N: "xMin xMax" in points of the Nth occurrence of WORD.
word() {
  pdftotext -bbox "$1" - 2>/dev/null |
    awk -v w="$2" -v n="${3:-1}" -F'"' '/<word / {
      t=$0; sub(/^[^>]*>/, "", t); sub(/<\/word>.*/, "", t)
      if (t == w && ++seen == n) { print $2, $6; exit } }'
}
# near A B TOLERANCE: |A - B| <= TOLERANCE.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }

# ------------------------------------------------------------ text
for kind in html rtf docx odt; do
  p="$out/sample.$kind.pdf"
  [ -s "$p" ] || continue
  contains "sample.$kind.pdf" "$(text "$p")" \
    "A Sampler of Works Formatting" "Café, naïve, Größe, señor, Ærø, “quoted” – dashes — and the currency sign" "¤" \
    "α + β ≥ γ" "√ξ ≠ ∞" "Apples" "13.00" "The Works Sampler"
  p="$out/escaping.$kind.pdf"
  contains "escaping.$kind.pdf" "$(text "$p")" \
    "</p><script>alert('x')</script> & &amp; \"q\" 'a'" "{\\rtf1 \\par} \\'41 \\u8220?" \
    "Café “quoted” ¤ 5 • … –" "</style><script>x\"y\\z</script>" "{\\footer} & }{"
  p="$out/styles.$kind.pdf"
  contains "styles.$kind.pdf" "$(text "$p")" "Plain bold italic underline" "Helvetica 18" "π" "− α ≤ β"
  p="$out/setup.$kind.pdf"
  if [ "$(pages "$p")" = 2 ]; then pass "setup.$kind.pdf has two pages"; else fail "setup.$kind.pdf has $(pages "$p") pages, not 2"; fi
  contains "setup.$kind.pdf page 2" "$(text "$p" 2 2)" "Second page." "Annual Report 2026" "Page 2, &Co."
  contains "setup.$kind.pdf page 1" "$(text "$p" 1 1)" "First page." "Annual Report 2026" "Page 1, &Co."
done

# ------------------------------------------------------------ tab stops
# The tabs fixture: margin 72 pt; a left stop at 72, a centre stop at 216,
# a right stop at 324 and a decimal stop at 396 points from the margin.
for kind in html rtf docx odt; do
  p="$out/tabs.$kind.pdf"
  [ -s "$p" ] || continue
  read -r l1 _ <<<"$(word "$p" Left)";  read -r l2 _ <<<"$(word "$p" x)"
  near "$l1" 144 2 && near "$l2" 144 2 && pass "$kind: left stop at 1 in ($l1, $l2)" ||
    fail "$kind: left stop: text starts at $l1 and $l2, not 144"
  read -r _ r1 <<<"$(word "$p" Right)"; read -r _ r2 <<<"$(word "$p" end)"
  near "$r1" 396 2 && near "$r2" 396 2 && pass "$kind: right stop at 4.5 in ($r1, $r2)" ||
    fail "$kind: right stop: text ends at $r1 and $r2, not 396"
  read -r c1 c2 <<<"$(word "$p" Centre)"; read -r m1 _ <<<"$(word "$p" in)"; read -r _ m2 <<<"$(word "$p" middle)"
  centre1=$(awk -v a="$c1" -v b="$c2" 'BEGIN{print (a+b)/2}')
  centre2=$(awk -v a="$m1" -v b="$m2" 'BEGIN{print (a+b)/2}')
  near "$centre1" 288 2 && near "$centre2" 288 2 && pass "$kind: centre stop at 3 in ($centre1, $centre2)" ||
    fail "$kind: centre stop: text centred on $centre1 and $centre2, not 288"
  # A writer may set the parts before and after the point apart.
  read -r d1 e1 <<<"$(word "$p" 3.25)"; read -r d2 e2 <<<"$(word "$p" 1024.5)"
  [ -n "$d1" ] || { read -r d1 _ <<<"$(word "$p" 3)"; read -r _ e1 <<<"$(word "$p" .25)"; }
  [ -n "$d2" ] || { read -r d2 _ <<<"$(word "$p" 1024)"; read -r _ e2 <<<"$(word "$p" .5)"; }
  # On the point: "1024.5" starts three digits further left and ends one
  # digit earlier than "3.25"; the point itself lies at the stop.
  awk -v a="$d1" -v b="$d2" -v c="$e1" -v d="$e2" 'BEGIN { exit !(a - b > 10 && c - d > 3 && c - d < 10) }' &&
    awk -v s="$d1" -v e="$e1" 'BEGIN { exit !(s < 468 && e > 468) }' &&
    pass "$kind: decimal stop at 5.5 in (3.25: $d1-$e1, 1024.5: $d2-$e2)" ||
    fail "$kind: decimal stop: 3.25 at $d1-$e1, 1024.5 at $d2-$e2"
done

# ------------------------------------------------------------ no text over text
# overlaps PDF: a line for each pair of word boxes on a page that overlap
# by more than half a point across and half the lower box's height (the
# boxes of two lines touch: a word's box is its font's full height), bar a
# word drawn again over itself (the outline and shadow styles draw a second
# copy at the same place).
overlaps() {
  pdftotext -bbox "$1" - 2>/dev/null | awk -F'"' '
    /<page / { n = 0; page++ }
    /<word / {
      t = $0; sub(/^[^>]*>/, "", t); sub(/<\/word>.*/, "", t)
      x1 = $2; y1 = $4; x2 = $6; y2 = $8
      for (i = 1; i <= n; i++) {
        w = (x2 < X2[i] ? x2 : X2[i]) - (x1 > X1[i] ? x1 : X1[i])
        h = (y2 < Y2[i] ? y2 : Y2[i]) - (y1 > Y1[i] ? y1 : Y1[i])
        low = (y2 - y1 < Y2[i] - Y1[i]) ? y2 - y1 : Y2[i] - Y1[i]
        same = (index(t, T[i]) == 1 || index(T[i], t) == 1) && (x1 - X1[i] < 2 && X1[i] - x1 < 2)
        if (w > 0.5 && h > 0.5 * low && !same) print "page " page ": \"" T[i] "\" and \"" t "\""
      }
      n++; X1[n] = x1; Y1[n] = y1; X2[n] = x2; Y2[n] = y2; T[n] = t
    }'
}
for name in "${docs[@]}"; do
  for kind in html rtf docx odt; do
    p="$out/$name.$kind.pdf"
    [ -s "$p" ] || continue
    found=$(overlaps "$p")
    if [ -z "$found" ]; then pass "$name.$kind.pdf: no word over another"
    else fail "$name.$kind.pdf: $(wc -l <<<"$found") pairs of words overlap: $(head -n 3 <<<"$found" | tr '\n' ';')"; fi
  done
done

# ------------------------------------------------------------ pictures in the flow
# Each picture of the picture documents against the boxes of the text: a
# probe page loads the HTML in a frame as wide as the page and tells in its
# title how many pictures it found and how many pairs of a picture and a
# piece of text overlap (by more than half a pixel both ways).
for name in pictures-1 pictures-2; do
  [ -s "$out/$name.html" ] || continue
  cp "$out/$name.html" "$work/$name.html"
  cat >"$work/probe-$name.html" <<PROBE
<!DOCTYPE html><html><head><title>probe</title></head><body style="margin:0">
<iframe id="f" src="$name.html" style="width:816px;height:1056px;border:0"></iframe>
<script>document.getElementById("f").onload = function () {
  var d = this.contentDocument, pictures = d.querySelectorAll(".pict svg"), boxes = [], overlaps = 0;
  var walk = d.createTreeWalker(d.querySelector("main"), NodeFilter.SHOW_TEXT);
  for (var n = walk.nextNode(); n; n = walk.nextNode()) {
    if (n.parentElement.closest("svg") || !n.nodeValue.trim()) continue;
    var r = d.createRange(); r.selectNodeContents(n);
    for (var b of r.getClientRects()) boxes.push(b);
  }
  for (var p of pictures) { var q = p.getBoundingClientRect();
    for (var b of boxes)
      if (Math.min(q.right, b.right) - Math.max(q.left, b.left) > 0.5 &&
          Math.min(q.bottom, b.bottom) - Math.max(q.top, b.top) > 0.5) overlaps++; }
  document.title = "pictures " + pictures.length + " texts " + boxes.length + " overlaps " + overlaps; };</script>
</body></html>
PROBE
  profile=$(mktemp -d -p "$work")
  probe=$(timeout 120 "$chromium" --headless "${sandbox[@]}" --disable-gpu --no-first-run --allow-file-access-from-files \
    --user-data-dir="$profile" --virtual-time-budget=5000 --dump-dom "file://$work/probe-$name.html" 2>/dev/null |
    grep -o '<title>pictures [0-9]* texts [0-9]* overlaps [0-9]*' | sed 's/<title>//')
  read -r _ pictures _ texts _ overlaps <<<"$probe"
  if [ "${pictures:-0}" -ge 1 ] && [ "${texts:-0}" -ge 2 ] && [ "${overlaps:-1}" = 0 ]; then
    pass "$name.html: $probe (no picture over text on screen)"
  else
    fail "$name.html: '$probe'"
  fi
  # In print: the picture's words stand between the text before and after it.
  p="$out/$name.html.pdf"
  if [ -s "$p" ]; then
    # top_of PDF TEXT: the top of the first word that holds TEXT.
    top_of() { pdftotext -bbox "$1" - 2>/dev/null | awk -v w="$2" -F'"' '/<word / {
      t=$0; sub(/^[^>]*>/, "", t); sub(/<\/word>.*/, "", t); if (index(t, w)) { print $4; exit } }'; }
    yb=$(top_of "$p" Before); yp=$(top_of "$p" "+"); ya=$(top_of "$p" After)
    if [ -n "$yb" ] && [ -n "$yp" ] && [ -n "$ya" ] && awk -v b="$yb" -v p="$yp" -v a="$ya" 'BEGIN { exit !(b < p && p < a) }'; then
      pass "$name.html.pdf: the picture's text between the lines before and after it ($yb < $yp < $ya)"
    else
      fail "$name.html.pdf: the picture's text at '$yp', the lines at '$yb' and '$ya'"
    fi
  fi
done

# ------------------------------------------------------------ the layout table
# The tab past the last stop (36 pt) goes to the next default stop, 72 pt
# from the margin, in both.
read -r hx _ <<<"$(word "$out/tab-past-last.html.pdf" Past)"
read -r rx _ <<<"$(word "$out/tab-past-last.rtf.pdf" Past)"
if [ -n "$hx" ] && [ -n "$rx" ] && near "$hx" "$rx" 2 && near "$hx" 144 2; then
  pass "tab past the last stop: at $hx (HTML) and $rx (RTF)"
else
  fail "tab past the last stop: at '$hx' (HTML) and '$rx' (RTF), not both at 144"
fi
# From a left indent of 10 pt: the next default stop from the margin, 36 pt.
read -r hx _ <<<"$(word "$out/tab-past-indent.html.pdf" Past)"
read -r rx _ <<<"$(word "$out/tab-past-indent.rtf.pdf" Past)"
if [ -n "$hx" ] && [ -n "$rx" ] && near "$hx" "$rx" 2 && near "$hx" 108 2; then
  pass "tab past the last stop from an indent: at $hx (HTML) and $rx (RTF)"
else
  fail "tab past the last stop from an indent: at '$hx' (HTML) and '$rx' (RTF), not both at 108"
fi
# box PDF WORD: "xMin yMin xMax yMax" of the first occurrence of WORD.
box() {
  pdftotext -bbox "$1" - 2>/dev/null |
    awk -v w="$2" -F'"' '/<word / { t = $0; sub(/^[^>]*>/, "", t); sub(/<\/word>.*/, "", t)
      if (t == w) { print $2, $4, $6, $8; exit } }'
}
# After a centre stop (450 pt, its text ending at 466.9 pt in LibreOffice)
# and after a right stop (400 pt), on a page whose left margin is 42.6 pt:
# the tab past the last stop goes to the next default stop after the
# text's real end (468 and 432 pt from the margin), on the same line.
while read -r name past at; do
  read -r hx _ <<<"$(word "$out/$name.html.pdf" "$past")"
  read -r rx _ <<<"$(word "$out/$name.rtf.pdf" "$past")"
  read -r _ hline _ <<<"$(box "$out/$name.html.pdf" "$past")"; read -r _ hfirst _ <<<"$(box "$out/$name.html.pdf" Left)"
  read -r _ rline _ <<<"$(box "$out/$name.rtf.pdf" "$past")"; read -r _ rfirst _ <<<"$(box "$out/$name.rtf.pdf" Left)"
  if [ -n "$hx" ] && [ -n "$rx" ] && near "$hx" "$rx" 2 && near "$hx" "$at" 2 && near "$hline" "$hfirst" 2 &&
    near "$rline" "$rfirst" 2; then
    pass "$name: tab past the last stop at $hx (HTML) and $rx (RTF), on the first line"
  else
    fail "$name: tab past the last stop at '$hx' (HTML, y '$hline' of '$hfirst') and '$rx' (RTF, y '$rline' of '$rfirst'), not both at $at on the first line"
  fi
done <<'CASES'
past-centre pastlast 510.6
past-right pastright 474.6
CASES
# The packages: the tab past the last stop where the RTF puts it, on the
# first line.
for kind in docx odt; do
  while read -r name past at; do
    p="$out/$name.$kind.pdf"
    read -r x _ <<<"$(word "$p" "$past")"
    read -r _ y _ <<<"$(box "$p" "$past")"
    read -r _ first _ <<<"$(box "$p" "$(pdftotext "$p" - 2>/dev/null | awk 'NF { print $1; exit }')")"
    if [ -n "$x" ] && near "$x" "$at" 2 && near "$y" "$first" 2; then
      pass "$name.$kind: tab past the last stop at $x, on the first line"
    else
      fail "$name.$kind: tab past the last stop at '$x' (y '$y' of '$first'), not at $at on the first line"
    fi
  done <<'CASES'
tab-past-last Past 144
tab-past-indent Past 108
past-centre pastlast 510.6
past-right pastright 474.6
CASES
done
# A tab that no longer fits on its line (its text ends at 459 pt, the next
# default stop is the line's end) goes on at the next line's first default
# stop, 36 pt from the margin, in both.
for kind in html rtf docx odt; do
  p="$out/tab-no-fit.$kind.pdf"
  [ -s "$p" ] || continue
  read -r nx ny _ <<<"$(box "$p" Next)"
  read -r _ ly _ <<<"$(box "$p" nnn)"
  if [ -n "$nx" ] && [ -n "$ly" ] && near "$nx" 108 2 && awk -v a="$ny" -v b="$ly" 'BEGIN { exit !(a > b + 5) }'; then
    pass "$kind: a tab that no longer fits goes on at $nx on the next line"
  else
    fail "$kind: a tab that no longer fits: \"Next\" at x '$nx' y '$ny' (the line before at y '$ly'), not at 108 on the next line"
  fi
done
# Sub- and superscripts at the stated 12 pt (glyphs at least 80 % of the
# height of the text beside them), below and above its baseline.
for kind in html rtf docx odt; do
  p="$out/scripts.$kind.pdf"
  [ -s "$p" ] || continue
  read -r _ ny1 _ ny2 <<<"$(box "$p" Normal)"
  for script in subscript superscript; do
    read -r _ sy1 _ sy2 <<<"$(box "$p" "$script")"
    if [ -z "$sy1" ] || [ -z "$ny1" ]; then fail "$kind: no \"$script\" or \"Normal\" in scripts.$kind.pdf"; continue; fi
    awk -v a="$sy1" -v b="$sy2" -v c="$ny1" -v d="$ny2" 'BEGIN { exit !((b - a) >= 0.8 * (d - c)) }' &&
      pass "$kind: $script $(awk -v a="$sy1" -v b="$sy2" 'BEGIN{print b - a}') pt high beside $(awk -v a="$ny1" -v b="$ny2" 'BEGIN{print b - a}') pt" ||
      fail "$kind: $script is $(awk -v a="$sy1" -v b="$sy2" 'BEGIN{print b - a}') pt high beside $(awk -v a="$ny1" -v b="$ny2" 'BEGIN{print b - a}') pt"
    if [ "$script" = subscript ]; then shifted=$(awk -v s="$sy2" -v n="$ny2" 'BEGIN { print (s > n + 1) ? "yes" : "no" }')
    else shifted=$(awk -v s="$sy1" -v n="$ny1" 'BEGIN { print (s < n - 1) ? "yes" : "no" }'); fi
    [ "$shifted" = yes ] && pass "$kind: $script off the baseline" || fail "$kind: $script on the baseline"
  done
done

# ------------------------------------------------------------ the author's lines and pages
# Where a paragraph's lines end: the left margin plus its stored right
# position, never past the right margin (right-aligned text ends there).
while read -r name margin column; do
  for kind in html rtf; do
    p="$out/$name.$kind.pdf"
    [ -s "$p" ] || continue
    for right in 540 300 539 541; do
      want=$(awk -v m="$margin" -v c="$column" -v r="$right" 'BEGIN { print m + (r < c ? r : c) }')
      read -r _ x2 <<<"$(word "$p" "RP$right")"
      if [ -n "$x2" ] && near "$x2" "$want" 0.6; then pass "$name.$kind: right position $right ends at $x2"
      else fail "$name.$kind: right position $right ends at '$x2', not $want"; fi
    done
  done
done <<'CASES'
right-none 72 468
right-0 0 597.6
right-71 42.6 555
right-120 72 525.6
CASES
# The line pitch: the stored heights, 12, 15 and 22 pt, between the
# baselines of one-line paragraphs.
for kind in html rtf; do
  p="$out/pitch.$kind.pdf"
  [ -s "$p" ] || continue
  for height in 12 15 22; do
    read -r _ a _ b <<<"$(box "$p" "H${height}n1")"; read -r _ c _ d <<<"$(box "$p" "H${height}n2")"
    read -r _ e _ f <<<"$(box "$p" "H${height}n3")"
    if [ -n "$b" ] && [ -n "$d" ] && [ -n "$f" ] && near "$(awk -v a="$d" -v b="$b" 'BEGIN{print a-b}')" "$height" 0.5 &&
      near "$(awk -v a="$f" -v b="$d" 'BEGIN{print a-b}')" "$height" 0.5; then
      pass "$kind: line pitch $height pt"
    else
      fail "$kind: line pitch of the $height pt lines: baselines at '$b' '$d' '$f'"
    fi
  done
done
# A page ended by hand after empty paragraphs: two pages, the second's
# text on the second.
for kind in html rtf; do
  p="$out/hand-break.$kind.pdf"
  [ -s "$p" ] || continue
  [ "$(pages "$p")" = 2 ] && pass "hand-break.$kind.pdf has two pages" || fail "hand-break.$kind.pdf has $(pages "$p") pages, not 2"
  contains "hand-break.$kind.pdf page 2" "$(text "$p" 2 2)" "Second page"
  contains "hand-break.$kind.pdf page 1" "$(text "$p" 1 1)" "Line 43"
done
# --keep-lines: the three stored lines of a paragraph are three lines, each
# at the margin, one below the other; without it they flow on one line.
for kind in html rtf; do
  p="$out/three-lines-keep.$kind.pdf"
  [ -s "$p" ] || continue
  read -r ax ay _ <<<"$(box "$p" Alpha)"; read -r gx gy _ <<<"$(box "$p" gamma)"; read -r ex ey _ <<<"$(box "$p" epsilon)"
  if [ -n "$ey" ] && near "$ax" 72 1 && near "$gx" 72 1 && near "$ex" 72 1 &&
    awk -v a="$ay" -v b="$gy" -v c="$ey" 'BEGIN { exit !(b > a + 10 && c > b + 10) }'; then
    pass "three-lines-keep.$kind: three lines at the margin"
  else
    fail "three-lines-keep.$kind: Alpha at '$ax' '$ay', gamma at '$gx' '$gy', epsilon at '$ex' '$ey'"
  fi
  p="$out/three-lines.$kind.pdf"
  read -r _ ay _ <<<"$(box "$p" Alpha)"; read -r _ ey _ <<<"$(box "$p" epsilon)"
  [ -n "$ay" ] && near "$ay" "$ey" 1 && pass "three-lines.$kind: one line without --keep-lines" ||
    fail "three-lines.$kind: Alpha at y '$ay', epsilon at '$ey'"
done
"$converter" -q -t text --keep-lines -o "$work/three-lines.txt" "$out/three-lines.mwd" &&
  [ "$(cat "$work/three-lines.txt")" = "$(printf 'Alpha beta \ngamma delta \nepsilon')" ] &&
  pass "text --keep-lines: three lines" || fail "text --keep-lines: '$(cat "$work/three-lines.txt" 2>/dev/null)'"
# A paragraph whose stored lines the reflowed text reproduces: each line
# of the printed paragraph is a stored line (the text output with
# --keep-lines has them one a line).
"$converter" -q -t text --keep-lines -o "$work/measured.txt" "$out/measured.mwd" || fail "mwmac --keep-lines measured"
squeeze() { tr -d '\f' | sed 's/^ *//; s/ *$//; s/  */ /g' | grep -v '^$'; }
for kind in html rtf; do
  p="$out/measured.$kind.pdf"
  [ -s "$p" ] || continue
  printed=$(text "$p" | squeeze)
  stored=$(squeeze <"$work/measured.txt")
  if [ -n "$stored" ] && [ "$printed" = "$stored" ]; then pass "measured.$kind: the $(wc -l <<<"$stored") stored lines, line for line"
  else fail "measured.$kind: printed lines differ from the stored ones: $(diff <(echo "$stored") <(echo "$printed") | head -n 6 | tr '\n' '|')"; fi
done

# ------------------------------------------------------------ the page
# The page of the document's setup record in both PDFs; a header's parts at
# the left margin, the middle and the right margin, and the footer's page
# number on each page.
size() { pdfinfo "$1" 2>/dev/null | awk '/^Page size:/ { print $3, $5 }'; }
for kind in html rtf docx odt; do
  p="$out/page-a4.$kind.pdf"
  [ -s "$p" ] || continue
  read -r w h <<<"$(size "$p")"
  if [ -n "$w" ] && near "$w" 594 1 && near "$h" 841.8 1; then pass "page-a4.$kind.pdf: $w x $h pt"
  else fail "page-a4.$kind.pdf: $w x $h pt, not 594 x 841.8"; fi
  # Its 14.4 pt margins: the header and footer lines half an inch from the
  # paper's edges (where printers print), the text column below the header.
  read -r _ ty _ <<<"$(box "$p" Top)"; read -r _ by _ <<<"$(box "$p" own)"; read -r _ fy _ <<<"$(box "$p" Foot)"
  if [ -n "$ty" ] && [ -n "$by" ] && [ -n "$fy" ] && near "$ty" 36 2 && near "$by" 50 2 && near "$fy" 792 2; then
    pass "page-a4.$kind.pdf: header at $ty, text at $by, footer at $fy pt from the top"
  else
    fail "page-a4.$kind.pdf: header at '$ty', text at '$by', footer at '$fy', not 36, 50 and 792"
  fi
  p="$out/two-pages.$kind.pdf"
  [ -s "$p" ] || continue
  [ "$(pages "$p")" = 2 ] && pass "two-pages.$kind.pdf has two pages" || fail "two-pages.$kind.pdf has $(pages "$p") pages"
  for n in 1 2; do
    contains "two-pages.$kind.pdf page $n" "$(text "$p" "$n" "$n")" "Page $n"
  done
  # The screen's header box (its page number a '#') is not printed.
  if grep -qF "Page #" <<<"$(text "$p")"; then fail "two-pages.$kind.pdf prints the screen's header box"
  else pass "two-pages.$kind.pdf: only the page's own header and footer"; fi
  # The footer's right part: the date and the time, ending at the right
  # margin, on both pages.
  stamps=$(pdftotext -bbox "$p" - 2>"$work/bbox-$kind.log" | awk -F'"' '
    /<page / { page++ }
    /<word / { t = $0; sub(/^[^>]*>/, "", t); sub(/<\/word>.*/, "", t)
      if (t ~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) date[page] = $2
      if (t ~ /^[0-9][0-9]:[0-9][0-9]$/) { time[page] = $6; ymin[page] = $4 } }
    END { for (n = 1; n <= page; n++) print n, date[n], time[n], ymin[n] }')
  for n in 1 2; do
    read -r _ dx tx ty <<<"$(awk -v n="$n" '$1 == n' <<<"$stamps")"
    if [ -n "$dx" ] && [ -n "$tx" ] && near "$tx" 540 2 && awk -v d="$dx" -v y="$ty" 'BEGIN { exit !(d > 306 && y > 700) }'; then
      pass "two-pages.$kind.pdf page $n: footer date at $dx, time ending at $tx"
    else
      fail "two-pages.$kind.pdf page $n: footer date and time at '$dx' '$tx' (y '$ty'), not ending at 540 in the footer"
    fi
  done
  read -r l1 _ <<<"$(word "$p" Left)"
  read -r m1 m2 <<<"$(word "$p" Middle)"
  read -r _ r2 <<<"$(word "$p" Right)"
  middle=$(awk -v a="$m1" -v b="$m2" 'BEGIN { print (a + b) / 2 }')
  if [ -n "$l1" ] && [ -n "$m1" ] && [ -n "$r2" ] && near "$l1" 72 2 && near "$middle" 306 3 && near "$r2" 540 2; then
    pass "$kind: header parts at $l1, $middle and $r2"
  else
    fail "$kind: header parts at '$l1', '$middle' and '$r2', not 72, 306 and 540"
  fi
done

# ------------------------------------------------------------ a narrow screen
# The sample in a 400 px wide frame (a probe page around it reads how wide
# its content is) and a picture of it at that width.
if [ -s "$out/sample.html" ]; then
  cp "$out/sample.html" "$work/sample.html"
  cat >"$work/probe.html" <<'PROBE'
<!DOCTYPE html><html><head><title>probe</title></head><body style="margin:0">
<iframe id="f" src="sample.html" style="width:400px;height:900px;border:0"></iframe>
<script>document.getElementById("f").onload = function () {
  var d = this.contentDocument.documentElement; document.title = "width " + d.scrollWidth + " of " + d.clientWidth; };</script>
</body></html>
PROBE
  profile=$(mktemp -d -p "$work")
  probe=$(timeout 120 "$chromium" --headless "${sandbox[@]}" --disable-gpu --no-first-run --allow-file-access-from-files \
    --user-data-dir="$profile" --virtual-time-budget=5000 --dump-dom "file://$work/probe.html" 2>/dev/null |
    grep -o '<title>width [0-9]* of [0-9]*' | sed 's/<title>//')
  read -r _ scroll _ client <<<"$probe"
  if [ -n "$scroll" ] && [ "$scroll" -le "$client" ] && [ "$client" -le 400 ]; then
    pass "sample on a 400 px screen: $probe px, no sideways scroll"
  else
    fail "sample on a 400 px screen: '$probe'"
  fi
  timeout 120 "$chromium" --headless "${sandbox[@]}" --disable-gpu --no-first-run --user-data-dir="$profile" \
    --window-size=400,1200 --screenshot="$out/png/sample-400px.png" "file://$(realpath "$out/sample.html")" \
    >/dev/null 2>&1
  [ -s "$out/png/sample-400px.png" ] && pass "a picture of the sample at 400 px" || fail "no picture of the sample at 400 px"
fi

# ------------------------------------------------------------ what LibreOffice read
# length VALUE-WITH-UNIT: twips.
twips() { awk -v v="$1" 'BEGIN { n = v + 0; u = v; sub(/^[-0-9.]+/, "", u)
  f = (u == "in") ? 1440 : (u == "cm") ? 1440 / 2.54 : (u == "mm") ? 144 / 2.54 : (u == "pt") ? 20 : 0
  printf "%d\n", (n * f) + (n < 0 ? -0.5 : 0.5) }'; }
attr() { grep -o "$2=\"[^\"]*\"" <<<"$1" | head -n 1 | sed 's/.*="\(.*\)"/\1/'; }

f="$out/tabs.rtf.fodt"
if [ -s "$f" ]; then
  stops=$(grep -o '<style:tab-stop [^>]*>' "$f" | head -n 4)
  got=""
  while read -r stop; do
    [ -n "$stop" ] || continue
    type=$(attr "$stop" style:type); [ -n "$type" ] || type=left
    got+="$type@$(twips "$(attr "$stop" style:position)") "
  done <<<"$stops"
  [ "$got" = "left@1440 center@4320 right@6480 char@7920 " ] && pass "fodt: tab stops $got" ||
    fail "fodt: tab stops are \"$got\""
  grep -q 'style:char="\."' "$f" && pass "fodt: the decimal stop aligns on '.'" || fail "fodt: no decimal character"
fi

f="$out/paragraphs.rtf.fodt"
if [ -s "$f" ]; then
  for align in center end justify; do
    grep -q "fo:text-align=\"$align\"" "$f" && pass "fodt: alignment $align" || fail "fodt: no alignment $align"
  done
  # The indented paragraph: 1 in on both sides, first line 0.5 in more,
  # one and a half lines; the hanging one: 0.5 in, -0.5 in, double.
  props=$(grep -o '<style:paragraph-properties [^>]*>' "$f")
  found=no
  while read -r p; do
    [ "$(twips "$(attr "$p" fo:margin-left)")" = 1440 ] && [ "$(twips "$(attr "$p" fo:margin-right)")" = 1440 ] &&
      [ "$(twips "$(attr "$p" fo:text-indent)")" = 720 ] && [ "$(attr "$p" fo:line-height)" = 150% ] && found=yes
  done <<<"$props"
  [ $found = yes ] && pass "fodt: indents 1in/1in/0.5in, 150% spacing" || fail "fodt: no paragraph with the indents 1in/1in/0.5in and 150%"
  found=no
  while read -r p; do
    [ "$(twips "$(attr "$p" fo:margin-left)")" = 720 ] && [ "$(twips "$(attr "$p" fo:text-indent)")" = -720 ] &&
      [ "$(attr "$p" fo:line-height)" = 200% ] && found=yes
  done <<<"$props"
  [ $found = yes ] && pass "fodt: hanging indent 0.5in/-0.5in, double spacing" || fail "fodt: no hanging paragraph"
fi

f="$out/setup.rtf.fodt"
if [ -s "$f" ]; then
  header=$(sed -n '/<style:header>/,/<\/style:header>/p' "$f")
  footer=$(sed -n '/<style:footer>/,/<\/style:footer>/p' "$f")
  grep -q 'Annual Report' <<<"$header" && pass "fodt: header text" || fail "fodt: no header text"
  grep -q 'Page .*<text:page-number.*, &amp;Co\.' <<<"$footer" && pass "fodt: footer text with a page number" || fail "fodt: no footer text with a page number"
  # The header's text is bold and stands in the centre part (after one tab,
  # at a centre tab stop); the footer's in the right part (after two tabs,
  # at a right tab stop).
  hstyle=$(grep -o '<text:p text:style-name="[^"]*"' <<<"$header" | head -n 1 | sed 's/.*="//; s/"//')
  fstyle=$(grep -o '<text:p text:style-name="[^"]*"' <<<"$footer" | head -n 1 | sed 's/.*="//; s/"//')
  style_of() { sed -n "/<style:style style:name=\"$1\"/,/<\/style:style>/p" "$f"; }
  style_of "$hstyle" | grep -q 'style:type="center"' && grep -q '^[^<]*<text:p[^>]*><text:span[^>]*><text:tab/></text:span><text:span[^>]*>Annual' <<<"$(grep '<text:p' <<<"$header")" &&
    pass "fodt: header centred" || fail "fodt: header not centred ($hstyle)"
  bold=no
  for s in $hstyle $(grep -o '<text:span text:style-name="[^"]*"' <<<"$header" | sed 's/.*="//; s/"//'); do
    style_of "$s" | grep -q 'fo:font-weight="bold"' && bold=yes
  done
  [ $bold = yes ] && pass "fodt: header bold" || fail "fodt: header not bold"
  style_of "$fstyle" | grep -q 'style:type="right"' && grep -q '<text:tab/><text:tab/>Page' <<<"$footer" &&
    pass "fodt: footer right aligned" || fail "fodt: footer not right aligned ($fstyle)"
fi

# ------------------------------------------------------------ the packages' words
# What LibreOffice prints of a DOCX or ODT is the text output's words, in
# order, each page's header and footer aside.
for name in "${docs[@]}"; do
  case $name in picture | pictures-*) continue ;; esac # their pictures' words are printed too
  headed=0
  case $name in sample | setup | page-a4 | two-pages) headed=1 ;; esac
  for kind in docx odt; do
    [ -s "$out/$name.$kind.pdf" ] || continue
    if said=$(python3 "$(dirname "$0")/pdf_words.py" "$out/$name.$kind.pdf" "$out/$name.txt" "$headed" 2>&1); then
      pass "$name.$kind.pdf prints the text output's $said"
    else
      fail "$name.$kind.pdf: $said"
    fi
  done
done

# The picture in both packages: a PNG image in the DOCX's PDF, the SVG
# (its word "Drawn" as text) in the ODT's; its line between the paragraphs.
p="$out/picture.docx.pdf"
if [ -s "$p" ] && [ "$(pdfimages -list "$p" 2>/dev/null | awk 'NR > 2' | wc -l)" -ge 1 ]; then pass "picture.docx.pdf shows the picture"
else fail "picture.docx.pdf shows no picture"; fi
p="$out/picture.odt.pdf"
read -r _ before _ <<<"$(box "$p" Before)"; read -r _ drawn _ <<<"$(box "$p" Drawn)"; read -r _ after _ <<<"$(box "$p" After)"
if [ -n "$drawn" ] && awk -v a="$before" -v b="$drawn" -v c="$after" 'BEGIN { exit !(a < b && b < c) }'; then
  pass "picture.odt.pdf draws the picture between the paragraphs (y $before, $drawn, $after)"
else fail "picture.odt.pdf: the picture's word at y '$drawn', the paragraphs at '$before' and '$after'"; fi

# ------------------------------------------------------------ pages to look at
for kind in html rtf; do
  [ -s "$out/sample.$kind.pdf" ] && pdftoppm -png -r 70 "$out/sample.$kind.pdf" "$out/png/sample-$kind"
done
ls "$out/png"/*.png >/dev/null 2>&1 && echo "pages of the sample: $(ls "$out/png" | tr '\n' ' ')" ||
  fail "no PNG pages of the sample"

echo "e2e: $failures failure(s); outputs in $out"
[ "$failures" -eq 0 ]
