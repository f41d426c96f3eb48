// Pictures in the writers: the JSON picture event, the RTF picture group
// and the HTML inline SVG, from events fed by hand.
#include <gtest/gtest.h>

#include <sstream>

#include "docbuilder.h"
#include "event_feed.h"
#include "mwmac_host/pict.h"
#include "mwmac_host/sha256.h"
#include "pict_render.h"

namespace {

using mwtest::Count;

// The frame arguments go top, left, bottom, right, so this picture is 40 points wide and 20 high.
// Placed and the sizes expected below repeat those numbers and must change with the frame.
const mwdoc::Bytes kPict = mwdoc::Pict(0, 0, 20, 40).Line(2, 2, 2, 38).LongText(15, 4, "x+1").Finish();

// Index, page, line and the anchor's words each have a value of their own, so a writer that swaps
// two of them shows it. The anchor's box agrees with the size: bottom is 4 + 20 = 24 and right is
// 36 + 40 = 76. The drawing is not set here; the RTF and HTML tests add it.
mwhost::PlacedPicture Placed(mwhost::PictureLayout layout) {
    mwhost::PlacedPicture p;
    p.index = 3;
    p.page = 2;
    p.x = 36;
    p.y = 120;
    p.width = 40;
    p.height = 20;
    p.line = 17;
    p.yInLine = 4;
    p.anchor.layout = layout;
    p.anchor.top = 4;
    p.anchor.left = 36;
    p.anchor.bottom = 24;
    p.anchor.right = 76;
    p.anchor.id = 0xFFFFFFFC;
    p.anchor.anchor = 21;
    p.anchor.anchorWord = 22;
    p.anchor.originV = 700;
    p.anchor.originH = 5;
    p.pict = kPict;
    return p;
}

// Returns everything written from DocumentBegin to DocumentEnd, so callers search the result for
// their event instead of comparing the whole of it.
std::string Json(const std::function<void(mwhost::EventSink &)> &body) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter("json")->make(out, {});
    writer->DocumentBegin(mwhost::DocumentInfo{});
    body(*writer);
    writer->DocumentEnd(mwhost::DocumentSummary{});
    return out.str();
}

} // namespace

// A single record reports its id, both anchor words and the box; a list entry reports originV and
// originH as A and B, then left, top, right and bottom as C to F. The id 0xFFFFFFFC has to come
// out unsigned, as 4294967292.
TEST(JsonPictures, AnEventWithPlaceLineBytesDigestAndTheStoredWords) {
    const std::string sha = mwhost::Sha256::Hex(kPict.data(), kPict.size());
    const struct {
        mwhost::PictureLayout layout;
        std::string words;
    } cases[] = {
        {mwhost::PictureLayout::Single,
         "\"layout\":\"record\",\"anchorWords\":{\"id\":4294967292,\"anchor\":21,\"word\":22,\"top\":4,\"left\":36,"
         "\"bottom\":24,\"right\":76}"},
        {mwhost::PictureLayout::ListEntry,
         "\"layout\":\"list\",\"anchorWords\":{\"A\":700,\"B\":5,\"C\":36,\"D\":4,\"E\":76,\"F\":24}"},
    };
    for (const auto &c : cases) {
        const std::string json = Json([&](mwhost::EventSink &sink) { sink.Picture(Placed(c.layout)); });
        // Size and digest are computed from kPict and follow it when it changes. The brace and
        // newline at the end are part of the match: the anchor words come last and the event ends
        // its line.
        const std::string expected = "{\"event\":\"picture\",\"index\":3,\"page\":2,\"x\":36,\"y\":120,\"width\":40,"
                                     "\"height\":20,\"line\":17,\"bytes\":" +
                                     std::to_string(kPict.size()) + ",\"sha256\":\"" + sha + "\"," + c.words + "}\n";
        EXPECT_NE(json.find(expected), std::string::npos) << json;
    }
}

// The marker for a missing line has to become a bare null, not its numeric value or a quoted
// string.
TEST(JsonPictures, APictureWithoutALineSaysNull) {
    mwhost::PlacedPicture p = Placed(mwhost::PictureLayout::ListEntry);
    p.line = mwhost::kNoLine;
    const std::string json = Json([&](mwhost::EventSink &sink) { sink.Picture(p); });
    EXPECT_NE(json.find(",\"line\":null,"), std::string::npos) << json;
}

TEST(RtfPictures, APngForTodaysReadersAndTheOriginalBytesSizedToTheFrame) {
    const std::string rtf = mwtest::Write(mwtest::Format::Rtf, [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin({});
        // The placed picture keeps just the address of this drawing, so it must be a local that
        // outlives the call to sink.Picture.
        const mwhost::pict::Picture drawing = mwhost::pict::Decode(kPict);
        mwhost::PlacedPicture p = Placed(mwhost::PictureLayout::ListEntry);
        p.drawing = &drawing;
        sink.Picture(p);
        sink.ParagraphEnd({});
    });
    // Builds the expected hex dump: lowercase digits, with a line break before the first byte and
    // after each 64 bytes, which makes 128 digits a line.
    std::string hex;
    for (size_t i = 0; i < kPict.size(); ++i) {
        if (i % 64 == 0) hex += '\n';
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[kPict[i] >> 4];
        hex += kDigits[kPict[i] & 15];
    }
    // The goal sizes are in twips, 20 to the point: 40 points give 800 and 20 give 400.
    const std::string macpict = "{\\pict\\macpict\\picw40\\pich20\\picwgoal800\\pichgoal400" + hex + "\n}";
    EXPECT_NE(rtf.find(macpict), std::string::npos) << rtf;
    // Without a rasterizer there is no PNG, and the Macintosh picture stands alone. With one, the
    // same group is wrapped in \nonshppict right after the PNG, whose signature is the hex matched
    // here.
    if (mwcli::pictures::HaveRaster()) {
        const size_t shp = rtf.find("{\\*\\shppict{\\pict\\pngblip\\picw");
        ASSERT_NE(shp, std::string::npos) << rtf;
        EXPECT_NE(rtf.find("\\picwgoal800\\pichgoal400\n89504e470d0a1a0a", shp), std::string::npos) << rtf;
        EXPECT_NE(rtf.find("}}{\\nonshppict" + macpict + "}", shp), std::string::npos) << rtf;
    } else {
        EXPECT_EQ(rtf.find("shppict"), std::string::npos);
    }
    // The picture sits inside the open paragraph, so the one paragraph mark is that of
    // ParagraphEnd.
    EXPECT_EQ(Count(rtf, "\\par\n"), 1u);
}

TEST(HtmlPictures, InlineSvgInTheFlowAtItsPlace) {
    const std::string html = mwtest::Write(mwtest::Format::Html, [&](mwhost::EventSink &sink) {
        mwhost::ParaState para;
        para.leftIndent = 360; // 18 pt
        sink.ParagraphBegin(para);
        const mwhost::pict::Picture drawing = mwhost::pict::Decode(kPict);
        mwhost::PlacedPicture p = Placed(mwhost::PictureLayout::ListEntry);
        p.drawing = &drawing;
        sink.Picture(p);
        sink.Text("after", {});
        sink.ParagraphEnd(para);
    });
    const std::string_view body = mwtest::HtmlBody(html);
    // 36 pt from the text area's edge is 18 pt from the indented paragraph's.
    const size_t at = body.find("<span class=\"pict\" style=\"display:block;width:max-content;max-width:100%;text-indent:0;"
                                "line-height:0;break-inside:avoid;margin-left:18pt;padding-top:4pt\"><svg");
    ASSERT_NE(at, std::string_view::npos) << body;
    // If no paragraph opens before the picture, rfind gives npos, the largest value, and this
    // fails too.
    EXPECT_LT(body.rfind("<p", at), at);
    EXPECT_GT(body.find("</p>", at), body.find("</svg></span>", at));
    EXPECT_NE(body.find("x+1", at), std::string_view::npos) << "the picture's text stays text";
    EXPECT_LT(body.find("</svg></span>", at), body.find("after", at));
    EXPECT_EQ(Count(body, "<br/>"), 0u);
    // Nothing is lifted out of the flow.
    EXPECT_EQ(Count(html, "position:absolute"), 0u);
    // Both counts look at the whole output and not just the body, so a rule in a style sheet would
    // be found as well.
    EXPECT_EQ(Count(html, "position:fixed"), 0u);
}

// The documents with a formula in the author's blank lines: the picture in
// the first blank line's paragraph, the blank paragraph it covers left out
// and the one below it kept, in both writers and both layouts.
TEST(DocumentPictures, TheFormulaInTheBlankLinesThatHoldIt) {
    for (const char *name : {"pictures-1", "pictures-2"}) {
        // FindFixture returns null for an unknown name, so these names must match the ones
        // PictureFixtures gives. Its list is static, which keeps the reference valid.
        const auto &doc = mwtest::FindFixture(name)->bytes;
        // The body is copied because the text Convert returns is a temporary, gone at the end of
        // this statement.
        const std::string html(mwtest::HtmlBody(mwtest::Convert(doc, mwtest::Format::Html)));
        const size_t before = html.find("Before the formula"), svg = html.find("<svg"), after = html.find("After the formula");
        ASSERT_NE(svg, std::string::npos) << name << html;
        EXPECT_LT(before, svg) << name;
        EXPECT_LT(svg, after) << name;
        // The formula reaches from 4 to 40 points below the top of the first blank line. At 15
        // points a line, the second (15 to 30) lies wholly within it and the third (30 to 45) just
        // in part.
        EXPECT_EQ(Count(html, "<svg"), 1u) << name;
        // Three blank lines: the first holds the picture, the second is
        // covered, the third stays.
        EXPECT_EQ(Count(html.substr(svg, after - svg), "<br/>"), 1u) << name << html;
        EXPECT_NE(html.find("padding-top:4pt"), std::string::npos) << name;
        const std::string rtf = mwtest::Convert(doc, mwtest::Format::Rtf);
        // The search is for the Macintosh picture because it is written with or without a
        // rasterizer.
        const size_t pict = rtf.find("\\macpict"), rafter = rtf.find("After the formula");
        ASSERT_NE(pict, std::string::npos) << name;
        EXPECT_LT(rtf.find("Before the formula"), pict);
        // One mark ends the picture's paragraph and one the blank paragraph that is kept; a third
        // would mean the covered one was written too.
        EXPECT_EQ(Count(rtf.substr(pict, rafter - pict), "\\par\n"), 2u) << name << rtf.substr(pict, rafter - pict);
    }
}
