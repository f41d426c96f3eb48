#include "writer_harness.h"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "docbuilder.h"
#include "mwmac_host/engine.h"
#include "mwmac_host/filter.h"
#include "mwmac_host/source.h"
#include "writer.h"

namespace mwtest {

namespace {
const mwhost::FilterLibrary &Filter() {
    static const std::unique_ptr<mwhost::FilterLibrary> library = [] {
        std::string error;
        auto loaded = mwhost::FilterLibrary::Load(MWMAC_FILTER_PATH, &error);
        if (!loaded)
            throw std::runtime_error(error);
        return loaded;
    }();
    return *library;
}
} // namespace

std::string_view Extension(Format format) { return format == Format::Html ? "html" : "rtf"; }

void Read(const std::vector<uint8_t> &bytes, mwhost::EventSink &sink, const std::string &name) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    mwhost::ReadOptions options;
    options.info.name = name;
    options.info.container = "plain";
    const mwhost::ReadResult result = mwhost::ReadDocument(Filter(), source, options, sink);
    if (!result.started)
        throw std::runtime_error("the filter did not start: " + result.error);
}

std::string Convert(const std::vector<uint8_t> &bytes, Format format, const std::string &name) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter(std::string(Extension(format)))->make(out, {});
    Read(bytes, *writer, name);
    return out.str();
}

std::string ConvertWith(const std::vector<uint8_t> &bytes, std::string_view format,
                        const mwcli::WriterOptions &options, const std::string &name) {
    std::ostringstream out;
    auto writer = mwcli::MakeWriter(*mwcli::FindWriter(std::string(format)), out, options);
    Read(bytes, *writer, name);
    return out.str();
}

std::vector<Fixture> Fixtures() {
    using namespace mwdoc;
    std::vector<Fixture> fixtures;

    // Character formats: every attribute, several fonts and sizes, and a
    // formula in the Symbol font.
    {
        DocBuilder doc;
        doc.Paragraph(ParaBody{});
        doc.Text(TextBody()
                     .Run(2, 12, 0).Chars("Plain ")
                     .Run(2, 12, kBold).Chars("bold ")
                     .Run(2, 12, kItalic).Chars("italic ")
                     .Run(2, 12, kUnderline).Chars("underline ")
                     .Run(2, 12, kOutline).Chars("outline ")
                     .Run(2, 12, kShadow).Chars("shadow ")
                     .Run(2, 12, 0).Chars("H")
                     .Run(2, 12, kSubscript).Chars("2")
                     .Run(2, 12, 0).Chars("O and x")
                     .Run(2, 12, kSuperscript).Chars("2")
                     .Run(2, 12, kBold | kItalic | kUnderline).Chars(" all three"));
        doc.Text(TextBody()
                     .Run(3, 10, 0).Chars("Geneva 10, ")
                     .Run(4, 9, 0).Chars("Monaco 9, ")
                     .Run(0, 12, 0).Chars("Chicago 12, ")
                     .Run(21, 18, kBold).Chars("Helvetica 18"));
        doc.Text(TextBody()
                     .Run(20, 12, 0).Chars("Area: ")
                     .Run(23, 12, 0).Chars("p")
                     .Run(20, 12, 0).Chars("r")
                     .Run(20, 12, kSuperscript).Chars("2")
                     .Run(23, 12, 0).Chars(" - a \xA3 b"));
        fixtures.push_back({"styles", doc.bytes()});
    }

    // Paragraph formats: the four alignments, indents, spacing.
    {
        DocBuilder doc;
        const std::string lorem =
            "The quick brown fox jumps over the lazy dog, and the dog, who had seen foxes "
            "before, did not even look up from his dream of a bone the size of a house.";
        ParaBody left;
        doc.Paragraph(left).Text(TextBody().Run(20, 12, 0).Chars("Left aligned. " + lorem));
        ParaBody centre;
        centre.alignment = 'C';
        doc.Paragraph(centre).Text("Centred");
        ParaBody right;
        right.alignment = 'R';
        doc.Paragraph(right).Text("Right aligned");
        ParaBody full;
        full.alignment = 'F';
        doc.Paragraph(full).Text("Justified. " + lorem);
        ParaBody indented;
        indented.leftIndent = 72;
        indented.rightPosition = 468 - 72; // the column of a Letter page, less an inch
        indented.firstIndent = 36;
        indented.spacingCode = 2;
        doc.Paragraph(indented).Text("Indented an inch on both sides, first line half an inch "
                                     "more, one and a half line spacing. " + lorem);
        ParaBody hanging;
        hanging.leftIndent = 36;
        hanging.firstIndent = -36;
        hanging.spacingCode = 3;
        doc.Paragraph(hanging).Text(TextBody().Chars("1.").Tab().Chars(
            "Hanging indent, double spacing. " + lorem));
        doc.Text("");
        fixtures.push_back({"paragraphs", doc.bytes()});
    }

    // Tab stops of every kind.
    {
        DocBuilder doc;
        ParaBody tabs;
        tabs.tabs = {{kTabLeft, 72}, {kTabCentre, 216}, {kTabRight, 324}, {kTabDecimal, 396}};
        doc.Paragraph(tabs);
        doc.Text(TextBody().Chars("Item").Tab().Chars("Left").Tab().Chars("Centre").Tab()
                     .Chars("Right").Tab().Chars("3.25"));
        doc.Text(TextBody().Chars("Second").Tab().Chars("x").Tab().Chars("in the middle")
                     .Tab().Chars("end").Tab().Chars("1024.5"));
        doc.Text(TextBody().Tab().Tab().Tab().Tab().Chars("7"));
        ParaBody plain;
        doc.Paragraph(plain).Text(TextBody().Chars("Default").Tab().Chars("stops"));
        fixtures.push_back({"tabs", doc.bytes()});
    }

    // Header and footer with & codes, a page break, a second page.
    {
        DocBuilder doc;
        SetupBody setup;
        setup.header = "&C&BAnnual Report &I2026";
        setup.footer = "&RPage &P, &&Co.";
        doc.Setup(setup);
        doc.Paragraph(ParaBody{}).Text("First page.");
        doc.PageBreak();
        doc.Text("Second page.");
        fixtures.push_back({"setup", doc.bytes()});
    }

    // Text that must not become markup, and Mac Roman beyond ASCII.
    {
        DocBuilder doc;
        SetupBody setup;
        setup.header = "</style><script>x\"y\\z</script>";
        setup.footer = "{\\footer} && }{";
        doc.Setup(setup);
        doc.Paragraph(ParaBody{});
        doc.Text("</p><script>alert('x')</script> & &amp; \"q\" 'a'");
        doc.Text("{\\rtf1 \\par} \\'41 \\u8220?");
        doc.Text(TextBody().Chars("Caf\x8E \xD2quoted\xD3 \xDB 5 \xA5 \xC9 \xD0 \xF0 \xDE\xDF"));
        fixtures.push_back({"escaping", doc.bytes()});
    }
    return fixtures;
}

std::vector<Fixture> LayoutFixtures() {
    using namespace mwdoc;
    // Longer than two lines of the column.
    const std::string along =
        "This sentence is longer than one line of the column, so that it wraps at least once "
        "before the tab comes, and it goes on a little further still, past the middle of the "
        "page, before it";
    std::vector<Fixture> fixtures;
    const auto one = [&](const std::string &name, const ParaBody &para, const TextBody &text) {
        DocBuilder doc;
        doc.Paragraph(para).Text(text);
        fixtures.push_back({name, doc.bytes()});
    };
    ParaBody left;
    left.tabs = {{kTabLeft, 216}};
    one("wrap-left", left, TextBody().Chars(along).Tab().Chars("after the left tab"));
    ParaBody right;
    right.tabs = {{kTabRight, 400}};
    one("wrap-right", right, TextBody().Chars(along).Tab().Chars("right"));
    ParaBody decimal;
    decimal.tabs = {{kTabDecimal, 360}};
    one("wrap-decimal", decimal, TextBody().Chars(along).Tab().Chars("1024.75 kg"));
    ParaBody centred;
    centred.alignment = 'C';
    centred.tabs = {{kTabLeft, 288}};
    one("centred-tab", centred, TextBody().Chars("Centred text").Tab().Chars("and more after a tab"));
    ParaBody two;
    two.tabs = {{kTabLeft, 144}, {kTabRight, 432}};
    one("wrap-two-tabs", two, TextBody().Chars(along).Tab().Chars("first").Tab().Chars("second"));
    ParaBody past;
    past.tabs = {{kTabLeft, 36}};
    one("tab-past-last", past, TextBody().Chars("Ab").Tab().Chars("Cd").Tab().Chars("Past"));
    // The same from a left indent off the default stops: they still count
    // from the margin.
    ParaBody indented;
    indented.leftIndent = 10;
    one("tab-past-indent", indented, TextBody().Chars("Ab").Tab().Chars("Past"));
    // A tab past the last stop after a centre stop and after a right stop,
    // on a page of A4-like size with narrow margins: each goes to the next
    // default stop after where the text really ends.
    const auto onPage = [&](const std::string &name, const ParaBody &para, const TextBody &text) {
        DocBuilder doc;
        SetupBody setup;
        setup.width = 990, setup.height = 1403;
        setup.leftMargin = 71, setup.topMargin = 24, setup.rightMargin = 24, setup.bottomMargin = 24;
        doc.Setup(setup);
        doc.Paragraph(para).Text(text);
        fixtures.push_back({name, doc.bytes()});
    };
    ParaBody four;
    four.tabs = {{kTabLeft, 72}, {kTabRight, 288}, {kTabDecimal, 360}, {kTabCentre, 450}};
    onPage("past-centre", four,
           TextBody().Chars("Left").Tab().Chars("at72").Tab().Chars("right").Tab().Chars("12.50").Tab()
               .Chars("centre").Tab().Chars("pastlast"));
    ParaBody rightLast;
    rightLast.tabs = {{kTabLeft, 72}, {kTabRight, 400}};
    onPage("past-right", rightLast,
           TextBody().Chars("Left").Tab().Chars("at72").Tab().Chars("flush right").Tab().Chars("pastright"));
    // A line of Times letters that ends at 459 pt (6 pt a letter, 3 pt a
    // space), after the last default stop that fits: the tab after it no
    // longer fits and goes on at the next line's first default stop.
    {
        std::string line;
        for (int i = 0; i < 7; ++i)
            line += "nnnnnnnnnn ";
        one("tab-no-fit", ParaBody{}, TextBody().Run(20, 12, 0).Chars(line + "nnn").Tab().Chars("Next"));
    }
    // The author's lines and pages. Right-aligned paragraphs whose stored
    // right positions (540, 300, 539 and 541 pt) end them at
    // the left margin plus the position, never past the right margin, on
    // pages 8.5 in wide with left margins of 0, 71/120 and 1 in and a right
    // margin of 0.2 in, and without a setup record (Letter, inch margins).
    for (const int16_t margin : {int16_t(-1), int16_t(0), int16_t(71), int16_t(120)}) {
        DocBuilder doc;
        if (margin >= 0) {
            SetupBody setup;
            setup.width = 1020, setup.height = 1320;
            setup.leftMargin = margin, setup.rightMargin = 24, setup.topMargin = setup.bottomMargin = 120;
            doc.Setup(setup);
        }
        // 540 first: equal to the filter's own, it is never reported.
        for (const int16_t position : {int16_t(540), int16_t(300), int16_t(539), int16_t(541)}) {
            ParaBody para;
            para.alignment = 'R';
            para.rightPosition = position;
            doc.Paragraph(para).Text(TextBody().Run(20, 12, 0).Chars("RP" + std::to_string(position)));
        }
        fixtures.push_back({"right-" + (margin < 0 ? std::string("none") : std::to_string(margin)), doc.bytes()});
    }
    // Three one-line paragraphs each of stored heights 12, 15 and 22 pt.
    {
        DocBuilder doc;
        doc.Paragraph(ParaBody{});
        for (const int height : {12, 15, 22})
            for (int i = 1; i <= 3; ++i)
                doc.Line(TextBody().Run(20, 12, 0).Chars("H" + std::to_string(height) + "n" + std::to_string(i)),
                         true, static_cast<uint8_t>(height));
        fixtures.push_back({"pitch", doc.bytes()});
    }
    // A page of 43 lines of 15 pt (645 of the 648 pt the page holds), four
    // empty paragraphs and a page ended by hand: two pages, not three.
    {
        DocBuilder doc;
        doc.Paragraph(ParaBody{});
        for (int i = 1; i <= 43; ++i)
            doc.Line(TextBody().Run(20, 12, 0).Chars("Line " + std::to_string(i)), true, 15);
        for (int i = 0; i < 4; ++i)
            doc.Line(TextBody().Run(20, 12, 0), true, 15);
        doc.Line(TextBody().Run(20, 12, 0).Chars("Second page"), true, 15, mwformat::PageStart::ByHand);
        fixtures.push_back({"hand-break", doc.bytes()});
    }
    // A paragraph of three stored lines, each ending well before the
    // column's end (for --keep-lines).
    {
        DocBuilder doc;
        doc.Paragraph(ParaBody{});
        doc.Line(TextBody().Run(20, 12, 0).Chars("Alpha beta "), false, 15)
            .Line(TextBody().Run(20, 12, 0).Chars("gamma delta "), false, 15)
            .Line(TextBody().Run(20, 12, 0).Chars("epsilon"), true, 15);
        fixtures.push_back({"three-lines", doc.bytes()});
    }
    // A paragraph whose stored lines are those Times at 12 pt gives in a
    // column of 329 pt (measured from the faces' widths: each line ends at
    // least 10 pt before the column's end, and its next word would run at
    // least 10 pt past it), so that the reflowed text reproduces them.
    {
        DocBuilder doc;
        ParaBody para;
        para.rightPosition = 329;
        doc.Paragraph(para);
        const char *lines[] = {
            "The writer keeps the lines of the author where they were, so that a ",
            "page of the old document looks the same when it is printed again, ",
            "with its words on the lines where the author left them, and nothing ",
            "moves from one line to the next.",
        };
        for (size_t i = 0; i < 4; ++i)
            doc.Line(TextBody().Run(20, 12, 0).Chars(lines[i]), i == 3, 15);
        fixtures.push_back({"measured", doc.bytes()});
    }
    one("scripts", ParaBody{},
        TextBody()
            .Run(20, 12, 0).Chars("Normal ")
            .Run(20, 12, kSubscript).Chars("subscript")
            .Run(20, 12, 0).Chars(" and ")
            .Run(20, 12, kSuperscript).Chars("superscript")
            .Run(20, 12, 0).Chars(" text"));
    return fixtures;
}

std::vector<Fixture> PageFixtures() {
    using namespace mwdoc;
    std::vector<Fixture> fixtures;
    // 8.25 x 11.69 in, margins 0.59 in on the left and 0.2 in elsewhere
    // (measures in 1/120 inch), a header and a footer on those margins.
    {
        DocBuilder doc;
        SetupBody setup;
        setup.width = 990, setup.height = 1403;
        setup.leftMargin = 71, setup.topMargin = 24, setup.rightMargin = 24, setup.bottomMargin = 24;
        setup.header = "&CTop of page";
        setup.footer = "&CFoot of page";
        doc.Setup(setup);
        doc.Paragraph(ParaBody{}).Text("A page of its own size.");
        fixtures.push_back({"page-a4", doc.bytes()});
    }
    // Letter with inch margins, a header in three parts and a footer with
    // the page number in the middle and the date and time on the right,
    // over two pages.
    {
        DocBuilder doc;
        SetupBody setup;
        setup.width = 1020, setup.height = 1320;
        setup.leftMargin = setup.topMargin = setup.rightMargin = setup.bottomMargin = 120;
        setup.header = "&LLeft&CMiddle&RRight";
        setup.footer = "&CPage &P&R&D &T";
        doc.Setup(setup);
        doc.Paragraph(ParaBody{}).Text("First page.");
        doc.PageBreak();
        doc.Text("Second page.");
        fixtures.push_back({"two-pages", doc.bytes()});
    }
    // A picture (a framed box with a line and a word of text) in its own
    // line between two paragraphs.
    {
        DocBuilder doc;
        doc.Paragraph(ParaBody{}).Text("Before the picture.");
        doc.Text("");
        doc.Text("After the picture.");
        const Bytes pict = Pict(0, 0, 60, 120).Line(0, 0, 119, 59).LongText(10, 40, "Drawn").Finish();
        doc.Picture(PictureBody{1, 2, 0, 0, 0, 60, 120, pict});
        fixtures.push_back({"picture", doc.bytes()});
    }
    return fixtures;
}

std::vector<uint8_t> ManyStops(int paragraphs, bool indents) {
    using namespace mwdoc;
    DocBuilder doc;
    ParaBody all;
    for (int i = 0; i < 16383; ++i)
        all.tabs.push_back({static_cast<TabKind>(i % 4), static_cast<uint16_t>(i % 4096)});
    doc.Paragraph(all);
    for (int i = 0; i < paragraphs; ++i) {
        if (indents) {
            ParaBody moved;
            moved.leftIndent = static_cast<int16_t>(i % 2 ? 36 : 0);
            doc.Paragraph(moved);
        }
        doc.Text("");
    }
    return doc.bytes();
}

const Fixture *FindFixture(std::string_view name) {
    static const std::vector<Fixture> all = [] {
        std::vector<Fixture> list = Fixtures();
        for (Fixture &f : LayoutFixtures())
            list.push_back(std::move(f));
        for (Fixture &f : PageFixtures())
            list.push_back(std::move(f));
        for (Fixture &f : PictureFixtures())
            list.push_back(std::move(f));
        list.push_back({"many-stops", ManyStops(1000, false)});
        return list;
    }();
    for (const Fixture &f : all)
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace mwtest
