// Fonts in the writers: a font the document's table does not name, named
// by one of its pictures, declared and used by that name (or its stand-in)
// in the HTML, the RTF, the DOCX and the ODT; without the picture, the same
// text in the system font.
#include <gtest/gtest.h>

#include <string>

#include "docbuilder.h"
#include "event_feed.h"
#include "package_reader.h"
#include "writer_harness.h"

namespace {

using namespace mwdoc;

// Text in font 200, then longer text in Geneva (so that the packages'
// normal style is Geneva's and the run in font 200 names its own face), and
// a picture that gives font 200 `name` (none for an empty name).
Bytes Document(const std::string &name) {
    PictureListBody list;
    Pict pict(0, 0, 10, 10);
    if (!name.empty()) pict.FontName(200, name);
    pict.FrameRect(1, 1, 9, 9);
    list.entries.push_back({0, 0, 0, 0, 10, 10, pict.Finish()});
    DocBuilder doc;
    doc.PictureList(list);
    doc.Paragraph(ParaBody{});
    doc.Line(TextBody().Run(200, 12, 0).Chars("named").Run(3, 12, 0).Chars(" in the body font"), 12);
    return doc.bytes();
}

struct PictureNameCase {
    const char *test;
    const char *name;     // font 200's name in the picture
    const char *cssClass; // the HTML's class for font 200
    const char *rtfEntry; // the RTF font table's entry for it
    const char *face;     // the face DOCX and ODT name (as XML)
};

// The part of a package, or empty.
std::string PartOf(const std::vector<uint8_t> &doc, std::string_view format, std::string_view part) {
    const std::string package = mwtest::ConvertWith(doc, format, mwcli::WriterOptions{});
    const auto members = mwtest::Unpack(package);  // Member points into them
    const std::string *data = mwtest::Member(members, part);
    return data ? *data : std::string();
}

class PictureNamedFonts : public testing::TestWithParam<PictureNameCase> {};

TEST_P(PictureNamedFonts, DeclaredAndUsedInBothWriters) {
    const PictureNameCase &c = GetParam();
    const Bytes doc = Document(c.name);
    const std::string html = mwtest::Convert(doc, mwtest::Format::Html);
    EXPECT_NE(html.find(c.cssClass), std::string::npos) << html;
    EXPECT_NE(mwtest::HtmlBody(html).find("<span class=\"f200\" style=\"font-size:12pt\">named"), std::string::npos)
        << mwtest::HtmlBody(html);
    const std::string rtf = mwtest::Convert(doc, mwtest::Format::Rtf);
    EXPECT_NE(rtf.find(c.rtfEntry), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\f200 named"), std::string::npos) << rtf;
    const std::string face = c.face;
    const std::string fonts = PartOf(doc, "docx", "word/fontTable.xml");
    EXPECT_NE(fonts.find("<w:font w:name=\"" + face + "\">"), std::string::npos) << fonts;
    const std::string body = PartOf(doc, "docx", "word/document.xml");
    EXPECT_NE(body.find("<w:rFonts w:ascii=\"" + face + "\""), std::string::npos) << body;
    const std::string content = PartOf(doc, "odt", "content.xml");
    EXPECT_NE(content.find("<style:font-face style:name=\"" + face + "\""), std::string::npos) << content;
    EXPECT_NE(content.find("style:font-name=\"" + face + "\""), std::string::npos) << content;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PictureNamedFonts,
    testing::Values(
        // A face the table does not know keeps its own name.
        PictureNameCase{"Unknown", "Bodoni", ".f200{font-family:\"Bodoni\", serif}",
                        "{\\f200\\fnil\\fcharset0 Bodoni;}", "Bodoni"},
        // A classic face under another number takes that face's stand-ins.
        PictureNameCase{"Classic", "Palatino",
                        ".f200{font-family:\"Palatino\", \"Palatino Linotype\", \"Book Antiqua\", \"URW Palladio L\", serif}",
                        "{\\f200\\froman\\fcharset0 Palatino Linotype{\\*\\falt Palatino};}", "Palatino Linotype"},
        // A Mac Roman name reaches both outputs as its characters.
        PictureNameCase{"MacRoman", "Caf\x8e", ".f200{font-family:\"Caf\xc3\xa9\", serif}",
                        "{\\f200\\fnil\\fcharset0 Caf\\u233\\'e9;}", "Caf\xc3\xa9"},
        // A name from the document's bytes cannot end the markup around it.
        PictureNameCase{"Escaped", "a;}{\\x\"<&", ".f200{font-family:\"a;}{\\5C x\\22 \\3C \\26 \", serif}",
                        "{\\f200\\fnil\\fcharset0 a\\'3b\\}\\{\\\\x\"<&;}", "a;}{\\x&quot;&lt;&amp;"}),
    [](const auto &test) { return std::string(test.param.test); });

TEST(PictureNamedFonts, WithoutTheNameTheTextIsInTheSystemFont) {
    const Bytes doc = Document("");
    const std::string html = mwtest::Convert(doc, mwtest::Format::Html);
    EXPECT_EQ(html.find(".f200{"), std::string::npos);
    EXPECT_EQ(mwtest::HtmlBody(html).find("class=\"f200\""), std::string::npos);
    const std::string rtf = mwtest::Convert(doc, mwtest::Format::Rtf);
    EXPECT_EQ(rtf.find("\\f200"), std::string::npos) << rtf;
    // The system font, the document's default: no font word before the text.
    EXPECT_NE(rtf.find("}named\\f3  in the body font"), std::string::npos) << rtf;
}

} // namespace
