/*
 * Builds each test document record by record in a DocBuilder local to its function and returns the
 * bytes from str(). The calls stand in document order, so moving one changes which records are
 * neighbours and with that what the document exercises. A body struct has to have its fields set
 * before it is passed to the builder. Documents() runs the builders and pairs each result with its
 * name; the functions share no state.
 */
#include "fixtures.h"

#include "docbuilder.h"

namespace mwfix {

namespace {

using mwdoc::DocBuilder;
using mwdoc::ParaBody;
using mwdoc::SetupBody;
using mwdoc::TextBody;

std::string PlainText() {
    DocBuilder doc;
    doc.Text("Hello, world.");
    // Passing false leaves the paragraph open, so this record and the next form one paragraph
    // split over two bodies.
    doc.Text(TextBody().Chars("Tab").Tab().Chars("bed").Special255().Byte(0x0D).Chars("x"), false);
    doc.Text(TextBody().Chars(" continued ").Byte(0x1F).Byte(0xFE).Byte(0x20), true);
    doc.Text("", true);
    doc.Text("Last paragraph, no break at its end", false);
    return doc.str();
}

std::string Runs() {
    DocBuilder doc;
    doc.Text(TextBody()
                 .Chars("plain ")
                 .Run(20, 12, mwdoc::kBold)
                 .Chars("bold ")
                 .Run(22, 10, mwdoc::kItalic | mwdoc::kUnderline)
                 .Chars("italic")
                 .Item('z')
                 .Chars(" after item")
                 .Run(300, 255, 0x7F)
                 .Chars("all"));
    // 0x80 is the one style bit outside the 0x7F used above. The same run stands at both ends of
    // the body, so the second changes nothing and has no characters after it.
    doc.Text(TextBody().Run(3, 0, 0x80).Chars("reset").Run(3, 0, 0x80), true, 0x02);
    doc.PageBreak();
    doc.Text(TextBody().Item().Run(4, 9, mwdoc::kShadow | mwdoc::kSubscript).Chars("end"));
    return doc.str();
}

std::string ParagraphsWithTabs() {
    DocBuilder doc;
    ParaBody left;
    left.tabs = {{mwdoc::kTabLeft, 72}, {mwdoc::kTabDecimal, 144}, {mwdoc::kTabRight, 4095}};
    doc.Paragraph(left);
    doc.Text(TextBody().Chars("one").Tab().Chars("two").Tab().Chars("three"));
    ParaBody centre;
    centre.alignment = 'C';
    centre.spacingCode = 2;
    centre.leftIndent = 36;
    // Below zero, so a reader has to take this field as signed.
    centre.firstIndent = -18;
    centre.rightPosition = 468;
    centre.tabs = {{mwdoc::kTabCentre, 216}};
    doc.Paragraph(centre);
    doc.Text("Centred");
    ParaBody full;
    full.alignment = 'F';
    full.spacingCode = 3;
    doc.Paragraph(full);
    doc.Text("Justified and double spaced.");
    ParaBody odd; // an unknown letter, and an odd length
    odd.alignment = 'J';
    odd.tabs = {{mwdoc::kTabLeft, 1}};
    // Paragraph() takes a ParaBody, which leaves no place for a stray byte, so the body is encoded
    // first, lengthened by one byte and written through Record() with its type number.
    mwdoc::Bytes body = odd.Encode();
    body.push_back(0x7F);
    doc.Record(0x83, body);
    doc.Text("tail");
    return doc.str();
}

std::string SetupHeaderFooter() {
    DocBuilder doc;
    SetupBody setup;
    setup.width = 1020;
    setup.leftMargin = 150;
    setup.rightMargin = 90;
    setup.header = "&BReport&& &Ctitle&P&b\r";
    setup.footer = "&RPage &I\xFF";
    doc.Setup(setup);
    ParaBody para;
    para.rightPosition = 400;
    doc.Paragraph(para);
    doc.Text("Body text.");
    SetupBody empty; // both texts empty: measures only
    empty.width = 960;
    // Comes after body text, so this setup arrives while the first one is already in force.
    doc.Setup(empty);
    doc.Text("After the second setup.");
    return doc.str();
}

// The header is 99 + 1 + 20 bytes. A footer length of 30 therefore finds 20 'f' bytes from the
// header, and its other 10 bytes are whatever follows them.
std::string SetupLongTexts() {
    DocBuilder doc;
    SetupBody setup;
    // A header text of 120 bytes runs into the footer field: its 100th byte
    // is the footer length (30), and the footer text then runs past the end
    // of the 250-byte body into the next record.
    setup.header = std::string(99, 'h') + '\x1e' + std::string(20, 'f');
    setup.length = 250;
    doc.Setup(setup);
    // The overrun needs a record to run into; without this one the setup would be the end of the
    // document, which is a different case.
    doc.Text("next");
    return doc.str();
}

// The texts show whether reading resumed at the right place: if a passed-over record were measured
// wrongly, "between" or "after skips" would be lost or garbled.
std::string SkippedRecords() {
    DocBuilder doc;
    doc.Record(mwdoc::kOther, mwdoc::Bytes(40, 'o'));
    doc.Text("between");
    doc.Record(0x03, mwdoc::Bytes(10, 0x20), 0x02);
    doc.Record(mwdoc::kOther, {});
    SetupBody shortSetup; // shorter than 240: passed over unread
    shortSetup.header = "never";
    mwdoc::Bytes body = shortSetup.Encode();
    body.resize(100);
    doc.Record(mwdoc::kSetup, body);
    doc.Text("after skips");
    return doc.str();
}

std::string Prefixed() {
    DocBuilder doc = DocBuilder::WithPrefix(0x4D);
    ParaBody right;
    right.alignment = 'R';
    doc.Paragraph(right);
    doc.Text(TextBody().Run(2, 14, mwdoc::kOutline).Chars("behind a prefix"));
    doc.Text("second");
    return doc.str();
}

std::string Mixed() {
    DocBuilder doc;
    SetupBody setup;
    setup.header = "&LLeft &Iit";
    setup.footer = "foot";
    doc.Setup(setup);
    ParaBody para;
    para.tabs = {{mwdoc::kTabDecimal, 100}, {mwdoc::kTabLeft, 200}};
    doc.Paragraph(para);
    doc.Text(TextBody().Run(21, 12, mwdoc::kBold).Chars("Name").Tab().Chars("Value"), true, 0x02);
    doc.Record(mwdoc::kOther, mwdoc::Bytes(8, 1));
    // Left open, so "x", the item, "y" and the "z" of the next record form one paragraph. The run
    // before "z" keeps 21 and 12 and drops only the bold.
    doc.Text(TextBody().Chars("x").Item(0xFF).Chars("y"), false);
    doc.Text(TextBody().Run(21, 12, 0).Chars("z"));
    return doc.str();
}

// A Works 1.0 document: pictures ahead of the text, as such documents
// commonly begin, then runs of the byte 1 and four bytes, among them a run
// equal to the format in force and one that ends its body. A 2.0 run (2
// and five bytes) reads as in a 2.0 document.
std::string Works1() {
    DocBuilder doc = DocBuilder::Works1();
    // Lengths go from 10 bytes (i = 0) to 171 (i = 23) in steps of 7, so even and odd ones
    // alternate. Each body is filled with its index, and the one filled with 1 would look like
    // runs if it were read as text.
    for (int i = 0; i < 24; ++i)
        doc.Drawing(mwdoc::Bytes(static_cast<size_t>(10 + i * 7), static_cast<uint8_t>(i)));
    SetupBody setup;
    // The escape ends at 'n' because that is no hex digit; a letter from a to f there would become
    // part of it. In Mac Roman 0x8E is an e with an acute accent.
    setup.header = "&BNOM, Pr\x8Enom";
    setup.footer = "&C1.0";
    doc.Setup(setup);
    ParaBody para;
    para.tabs = {{mwdoc::kTabRight, 300}};
    doc.Paragraph(para);
    doc.Text(TextBody()
                 .Works1Run(20, 12, mwdoc::kBold)
                 .Chars("NOM, ")
                 .Works1Run(20, 12, mwdoc::kBold)
                 .Chars("Pr\x8Enom")
                 .Tab()
                 .Works1Run(3, 0, 0x7F)
                 .Chars("I1.")
                 .Works1Run(300, 255, 0x80));
    doc.Drawing(mwdoc::Bytes(40, 0xEE));
    // The italic run closes this body while the paragraph goes on in the next record, which puts
    // the format change right at the record boundary.
    doc.Text(TextBody().Chars("PROBLEME").Item('i').Works1Run(21, 10, mwdoc::kItalic), false);
    doc.Text(TextBody().Chars(" A1 et A2.").Run(22, 9, mwdoc::kUnderline).Chars("!"));
    return doc.str();
}

// A 1.0 document behind a 128-byte prefix: its version word follows the
// prefix.
std::string Works1Prefixed() {
    DocBuilder doc = DocBuilder::WithPrefix(0x4D);
    // Called ahead of the first record, so that the version word stands directly behind the
    // prefix.
    doc.Version(mwdoc::kVersionWorks1);
    doc.Drawing(mwdoc::Bytes(12, 1));
    doc.Text(TextBody().Works1Run(2, 14, mwdoc::kOutline | mwdoc::kShadow).Chars("behind"));
    doc.Text(TextBody().Chars("a prefix").Works1Run(2, 14, 0));
    return doc.str();
}

} // namespace

// The builders have internal linkage, so a new one reaches the tests only through a row here. Each
// call builds the whole set again.
std::vector<Fixture> Documents() {
    return {
        {"plain_text", PlainText()},
        {"runs", Runs()},
        {"paragraphs_with_tabs", ParagraphsWithTabs()},
        {"setup_header_footer", SetupHeaderFooter()},
        {"setup_long_texts", SetupLongTexts()},
        {"skipped_records", SkippedRecords()},
        {"prefixed", Prefixed()},
        {"mixed", Mixed()},
        {"works1", Works1()},
        {"works1_prefixed", Works1Prefixed()},
    };
}

} // namespace mwfix
