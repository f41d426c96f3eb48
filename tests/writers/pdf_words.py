#!/usr/bin/env python3
"""pdf_words.py PDF TEXT HEADER-AND-FOOTER: the words a PDF prints, line by
line (words whose heights overlap by half the smaller one are one line, so a
sub- or superscript stays on its line; each line read from the left), against
the converter's text output: equal, word for word, in order. With
HEADER-AND-FOOTER 1 the text output's first line is the page header and its
last the footer, which every page prints around its part of the body; the
text output's '#' matches any page number and its date and time any date and
time. Prints the count of words, or exits non-zero saying where they part."""
import re, subprocess, sys
pdf, txt, hf = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
import html
bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
pages = []
for page in bbox.split("<page ")[1:]:
    boxes = [(float(a), float(b), float(c), float(d), html.unescape(w)) for a, b, c, d, w in
             re.findall(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>', page)]
    # Lines: words whose heights overlap by half the smaller one (a sub- or
    # superscript stays on its line), each line read from the left.
    lines = []
    kept = []
    for box in boxes:
        # The outline and shadow styles draw a word a second time over itself.
        if any(abs(box[0] - k[0]) < 2 and abs(box[1] - k[1]) < 2 and
               (k[4].startswith(box[4]) or box[4].startswith(k[4])) for k in kept):
            continue
        kept.append(box)
    for box in sorted(kept, key=lambda b: (b[1], b[0])):
        for line in lines:
            top, bottom = line["top"], line["bottom"]
            overlap = min(bottom, box[3]) - max(top, box[1])
            if overlap >= 0.5 * min(bottom - top, box[3] - box[1]):
                line["words"].append(box)
                line["top"], line["bottom"] = min(top, box[1]), max(bottom, box[3])
                break
        else:
            lines.append({"top": box[1], "bottom": box[3], "words": [box]})
    lines.sort(key=lambda l: l["top"])
    pages.append(" ".join(w[4] for l in lines for w in sorted(l["words"], key=lambda b: b[0])))
lines = open(txt, encoding="utf-8").read().replace("\f", "\n").split("\n")
if lines and lines[-1] == "": lines.pop()
header = footer = []
if hf:
    header, footer, lines = lines[0].split(), lines[-1].split(), lines[1:-1]
body = " ".join(lines).split()
def same(pattern, word):
    # The text output's page number is '#'; the date and time are the
    # conversion's, the printed ones the printing's.
    expression = re.escape(pattern).replace("\\#", r"\d+")
    expression = re.sub(r"\d{4}\\-\d\d\\-\d\d", r"\\d{4}-\\d\\d-\\d\\d", expression)
    expression = re.sub(r"\d\d:\d\d", r"\\d\\d:\\d\\d", expression)
    return re.fullmatch(expression, word) is not None
def strip(words, part, front):
    if not part: return words
    n = len(part)
    piece = words[:n] if front else words[-n:]
    if len(piece) == n and all(same(p, w) for p, w in zip(part, piece)):
        return words[n:] if front else words[:-n]
    raise SystemExit("page without its %s: %s" % ("header" if front else "footer", " ".join(words[:12] if front else words[-12:])))
printed = []
for page in pages:
    words = page.split()
    if not words: continue
    words = strip(words, header, True)
    words = strip(words, footer, False)
    printed += words
if printed != body:
    for i, (a, b) in enumerate(zip(printed, body)):
        if a != b: break
    else: i = min(len(printed), len(body))
    raise SystemExit("words differ at %d: printed %s | text %s" % (i, printed[i:i+6], body[i:i+6]))
print(len(body), "words")
