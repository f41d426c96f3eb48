// mwmac_pict_render DIR: writes the pictures the end-to-end check looks
// at: the formula picture of both versions as .svg files of their own and
// as PNG, and a page (formula.html) with both inline and a script that
// measures where Chromium puts their parts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mwmac_host/pict.h"
#include "pict_builder.h"
#include "pict_render.h"

namespace {

// Reports failure through the stream's state: if the file cannot be opened, the write does nothing
// and the result is false. The directory must exist already.
bool Write(const std::filesystem::path &path, const std::string &bytes) {
    // Binary mode keeps the bytes as they are; newline translation on some platforms would corrupt
    // a PNG.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The page's script: for each picture, its size on screen, each text's box
// in the picture's points, the fraction bar, and the fonts; then a verdict
// line per check in <pre id="result">.
constexpr const char *kScript = R"JS(
function check() {
  var out = [], failures = 0;
  function ok(cond, what) { out.push((cond ? "ok: " : "FAIL: ") + what); if (!cond) failures++; }
  var svgs = document.querySelectorAll("svg");
  ok(svgs.length == 2, svgs.length + " pictures");
  svgs.forEach(function (svg, n) {
    var tag = "picture " + (n + 1);
    var r = svg.getBoundingClientRect();
    ok(Math.abs(r.width - 160) < 0.5 && Math.abs(r.height - 160 / 3) < 0.5,
       tag + ": " + r.width.toFixed(2) + " x " + r.height.toFixed(2) + " px on screen (120 x 40 pt)");
    var texts = {};
    svg.querySelectorAll("text").forEach(function (t) {
      var b = t.getBBox();
      texts[t.textContent] = {box: b, font: getComputedStyle(t).fontFamily, size: parseFloat(t.getAttribute("font-size"))};
      ok(b.x >= -0.5 && b.y >= -0.5 && b.x + b.width <= 120.5 && b.y + b.height <= 40.5,
         tag + ": \"" + t.textContent + "\" inside the frame (" + b.x.toFixed(1) + "," + b.y.toFixed(1) + " " +
         b.width.toFixed(1) + "x" + b.height.toFixed(1) + ")");
    });
    var names = ["x =", "\u03b1", "\u03b2", "+ y", "2"];
    names.forEach(function (k) { ok(k in texts, tag + ": text \"" + k + "\" is there"); });
    if (!names.every(function (k) { return k in texts; })) return;
    var bar = svg.querySelector("path").getBBox();
    ok(Math.abs(bar.x - 28) < 0.1 && Math.abs(bar.width - 13) < 0.1 && Math.abs(bar.y - 20) < 0.1 && Math.abs(bar.height - 1) < 0.1,
       tag + ": the fraction bar at 28,20 13x1 (" + bar.x + "," + bar.y + " " + bar.width + "x" + bar.height + ")");
    var a = texts["\u03b1"].box, b = texts["\u03b2"].box;
    ok(a.y + a.height <= bar.y + 1.5, tag + ": alpha above the bar (bottom " + (a.y + a.height).toFixed(1) + ")");
    ok(b.y >= bar.y + bar.height - 1.5, tag + ": beta below the bar (top " + b.y.toFixed(1) + ")");
    ok(a.x + a.width / 2 > bar.x && a.x + a.width / 2 < bar.x + bar.width, tag + ": alpha over the bar's middle");
    var y = texts["+ y"].box, two = texts["2"].box;
    ok(two.y + two.height < y.y + y.height - 2, tag + ": the superscript stands above the baseline");
    ok(two.height < y.height, tag + ": the superscript is smaller (" + two.height.toFixed(1) + " < " + y.height.toFixed(1) + ")");
    ok(two.x >= y.x + y.width - 0.5, tag + ": the superscript after the y");
    ok(texts["x ="].font.indexOf("Times") >= 0, tag + ": x in Times (" + texts["x ="].font + ")");
    ok(texts["x ="].font != texts["\u03b1"].font, tag + ": alpha in another face (" + texts["\u03b1"].font + ")");
  });
  out.push("failures: " + failures);
  document.getElementById("result").textContent = out.join("\n");
}
)JS";

} // namespace

// Exits with 2 for wrong usage, 1 when decoding or writing fails, and 0 only after all the output,
// the page last, has been written.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    // Makes missing parent directories as well, and accepts a directory that is already there.
    std::filesystem::create_directories(dir);
    // The page grows in this string while the loop runs. The check waits for the load event, so
    // both pictures and the script at the bottom are in place by then. The charset matters because
    // the pictures carry Greek letters as UTF-8.
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>formula</title></head>"
                       "<body onload=\"check()\" style=\"margin:20px\">\n";
    // The script requires exactly two svg elements and numbers them in page order, so its "picture
    // 1" is version 1. Adding a version here means changing that count too.
    for (int version : {1, 2}) {
        const mwhost::pict::Picture picture = mwhost::pict::Decode(mwpictb::Formula(version));
        // A partly decoded picture could still render, so warnings count as failure as well.
        // Stopping here leaves the page unwritten, though version 1's own files may already exist
        // when version 2 fails.
        if (!picture.complete || !picture.warnings.empty()) {
            std::fprintf(stderr, "the formula picture does not decode whole\n");
            return 1;
        }
        const std::string name = "formula-v" + std::to_string(version);
        mwcli::pictures::SvgOptions file;
        // Only the standalone file gets the XML declaration; inside an HTML body it would not be
        // valid markup.
        file.xmlDeclaration = true;
        mwcli::pictures::SvgOptions inlined;
        // Both pictures share one HTML document, where ids must be unique. With the prefix
        // "formula-v1-" an id such as clip1 becomes "formula-v1-clip1", so references in one
        // picture cannot reach into the other.
        inlined.idPrefix = name + "-";
        page += "<p>" + mwcli::pictures::RenderSvg(picture, inlined) + "</p>\n";
        bool ok = Write(dir / (name + ".svg"), mwcli::pictures::RenderSvg(picture, file));
        // A build without raster support skips the PNG and still succeeds, so a missing .png is
        // not an error by itself.
        if (mwcli::pictures::HaveRaster()) {
            mwcli::pictures::PngOptions png;
            // Four pixels to the point: the 120 by 40 point formula becomes 480 by 160 pixels.
            png.scale = 4;
            // After a failed SVG write the PNG is neither rendered nor written. The message below
            // gives the name without an extension, so it covers either file.
            ok = ok && Write(dir / (name + ".png"), mwcli::pictures::RenderPng(picture, png));
        }
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    // The text "not run" stays in place if the script never finishes, which tells that case apart
    // from a list of verdicts. The script text must not contain a closing script tag, since that
    // would end the element early.
    page += "<pre id=\"result\">not run</pre>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
    return Write(dir / "formula.html", page) ? 0 : 1;
}
