// Documents with pictures for the writer tests and the end-to-end checks:
// a formula drawn as a picture (text in two fonts, a superscript, a
// fraction bar) placed in the author's blank lines, in both layouts.
#include "docbuilder.h"
#include "writer_harness.h"

namespace mwtest {

mwdoc::Bytes FormulaPict() {
    // 80 x 36 points: "x² + π" over a bar, "2" under it.
    return mwdoc::Pict(0, 0, 36, 80)
        .TxFont(20)
        .TxSize(12)
        .LongText(14, 4, "x")
        .TxSize(8)
        .LongText(9, 11, "2")
        .TxSize(12)
        .LongText(14, 20, "+")
        .TxFont(23)
        .LongText(14, 32, "p")
        .Line(18, 2, 18, 60)
        .TxFont(20)
        .LongText(32, 26, "2")
        .Finish();
}

std::vector<Fixture> PictureFixtures() {
    using namespace mwdoc;
    std::vector<Fixture> fixtures;
    const uint8_t kLine = 15;
    SetupBody letter;
    letter.height = 1320;
    letter.topMargin = letter.bottomMargin = 120;
    // 2.0: the list of pictures before the setup record; the formula's top
    // 4 pt below the top of the first of three blank lines (column y 15),
    // 36 pt from the left edge of the text area.
    {
        DocBuilder doc;
        PictureListBody list;
        list.entries.push_back({15, 36, 0, 4, 80, 40, FormulaPict()});
        doc.PictureList(list);
        doc.Setup(letter);
        doc.Paragraph(ParaBody{});
        doc.Line(TextBody().Chars("Before the formula, a line of text."), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody().Chars("After the formula, the text goes on."), kLine);
        doc.Line(TextBody().Chars("And one more line of text."), kLine);
        fixtures.push_back({"pictures-2", doc.bytes()});
    }
    // 1.0: one drawing record per picture ahead of the setup record; the
    // anchor counts the paragraph record and the lines after the setup
    // record, so 2 is the first blank line.
    {
        DocBuilder doc = DocBuilder::Works1();
        doc.Picture(PictureBody{0xFFFFFFFC, 2, 2, 4, 36, 40, 116, FormulaPict()});
        doc.Setup(letter);
        doc.Paragraph(ParaBody{});
        doc.Line(TextBody().Chars("Before the formula, a line of text."), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody(), kLine);
        doc.Line(TextBody().Chars("After the formula, the text goes on."), kLine);
        fixtures.push_back({"pictures-1", doc.bytes()});
    }
    return fixtures;
}

} // namespace mwtest
