#include "sample.h"

namespace mwsample {

using namespace mwdoc;

namespace {
// Font numbers of the filter's font table.
constexpr uint16_t kNewYork = 2, kGeneva = 3, kMonaco = 4, kDingbats = 13, kTimes = 20, kHelvetica = 21,
                   kSymbol = 23;
} // namespace

Bytes SampleDocument() {
    DocBuilder doc;
    doc.Version(kVersionWorks2); // as every document Works 2.0 writes

    // Page setup: 8.5 inch paper, one inch margins; a centred bold header
    // and a right-aligned italic footer with an ampersand.
    SetupBody setup;
    setup.width = 1020;
    setup.height = 1320;
    setup.leftMargin = 120;
    setup.topMargin = 120;
    setup.rightMargin = 120;
    setup.bottomMargin = 120;
    setup.header = "&C&BThe Works Sampler";
    setup.footer = "&R&IFormats && characters";
    doc.Setup(setup);

    // A centred title.
    ParaBody title;
    title.alignment = 'C';
    doc.Paragraph(title);
    doc.Text(TextBody().Run(kTimes, 18, kBold).Chars("A Sampler of Works Formatting"));

    // Character styles, left aligned with a first-line indent.
    ParaBody body;
    body.firstIndent = 18;
    doc.Paragraph(body);
    doc.Text(TextBody()
                 .Run(kNewYork, 12, 0)
                 .Chars("New York 12 shows ")
                 .Run(kNewYork, 12, kBold)
                 .Chars("bold")
                 .Run(kNewYork, 12, 0)
                 .Chars(", ")
                 .Run(kNewYork, 12, kItalic)
                 .Chars("italic")
                 .Run(kNewYork, 12, 0)
                 .Chars(", ")
                 .Run(kNewYork, 12, kUnderline)
                 .Chars("underline")
                 .Run(kNewYork, 12, 0)
                 .Chars(", ")
                 .Run(kNewYork, 12, kOutline)
                 .Chars("outline")
                 .Run(kNewYork, 12, 0)
                 .Chars(", ")
                 .Run(kNewYork, 12, kShadow)
                 .Chars("shadow")
                 .Run(kNewYork, 12, 0)
                 .Chars(", H")
                 .Run(kNewYork, 12, kSubscript)
                 .Chars("2")
                 .Run(kNewYork, 12, 0)
                 .Chars("O and E=mc")
                 .Run(kNewYork, 12, kSuperscript)
                 .Chars("2")
                 .Run(kNewYork, 12, 0)
                 .Chars("."));

    // Justified, one and a half lines, indented both sides with a hanging
    // first line.
    ParaBody justified;
    justified.alignment = 'F';
    justified.spacingCode = 2;
    justified.leftIndent = 36;
    justified.rightPosition = 504;
    justified.firstIndent = -18;
    doc.Paragraph(justified);
    doc.Text(TextBody().Run(kHelvetica, 10, 0).Chars(
        "Helvetica 10, justified with one and a half line spacing, half an inch in from both sides, "
        "its first line hanging a quarter of an inch to the left."));

    // Tab stops: left, centred, decimal (aligned on the point) and right.
    ParaBody table;
    table.tabs = {{kTabLeft, 36}, {kTabCentre, 180}, {kTabDecimal, 288}, {kTabRight, 432}};
    doc.Paragraph(table);
    doc.Text(TextBody().Run(kMonaco, 9, 0).Tab().Chars("Item").Tab().Chars("Kind").Tab().Chars("Price").Tab().Chars(
        "Total"));
    doc.Text(TextBody().Tab().Chars("Apples").Tab().Chars("fruit").Tab().Chars("3.25").Tab().Chars("13.00"));
    doc.Text(TextBody().Tab().Chars("Bread").Tab().Chars("loaf").Tab().Chars("12.5").Tab().Chars("12.50"));

    // A new page: right aligned, double spaced, Mac Roman accents.
    doc.PageBreak();
    ParaBody right;
    right.alignment = 'R';
    right.spacingCode = 3;
    doc.Paragraph(right);
    doc.Text(TextBody()
                 .Run(kGeneva, 12, 0)
                 .Chars("Caf\x8e, na\x95ve, Gr\x9a\xa7"
                        "e, se\x96or, \xae"
                        "r\xbf, \xd2quoted\xd3 \xd0 dashes \xd1 and the currency sign \xdb."));

    // A formula in the Symbol font, and a dingbat.
    ParaBody left;
    doc.Paragraph(left);
    doc.Text(TextBody()
                 .Run(kGeneva, 12, 0)
                 .Chars("Formula: ")
                 .Run(kSymbol, 12, 0)
                 .Chars("a + b \xb3 g, \xd6x \xb9 \xa5, S p")
                 .Run(kGeneva, 12, 0)
                 .Chars(" and a check mark ")
                 .Run(kDingbats, 12, 0)
                 .Chars("\x34")
                 .Run(kGeneva, 12, 0)
                 .Special255()
                 .Item()
                 .Chars(" The end."));
    return doc.bytes();
}

} // namespace mwsample
