// The HTML writer keeps the opening tag of each character state it has
// written, so a run costs a copy instead of a rebuild. A tag names the
// font's class only when the document's font table names the font, so a
// new table must drop every kept tag: runs written after it follow it.
#include <gtest/gtest.h>

#include "event_feed.h"

namespace {

TEST(HtmlRunTags, AFontTableToldAfterTextRenewsTheKeptTags) {
    mwhost::CharState state;
    state.fontNumber = 300;
    state.fontName = "Font 300";
    mwhost::FontTable later;
    later.Add(300, 1, "Font 300");
    const std::string html = mwtest::Write(mwtest::Format::Html, [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "before", state);
        sink.FontTableDone(later);
        mwtest::Paragraph(sink, "after", state);
    });
    const std::string_view body = mwtest::HtmlBody(html);
    const size_t before = body.find(">before<"), after = body.find(">after<");
    ASSERT_NE(before, std::string_view::npos) << html;
    ASSERT_NE(after, std::string_view::npos) << html;
    const std::string_view beforeTag = body.substr(body.rfind("<span", before), before - body.rfind("<span", before));
    const std::string_view afterTag = body.substr(body.rfind("<span", after), after - body.rfind("<span", after));
    EXPECT_EQ(beforeTag.find("f300"), std::string_view::npos) << beforeTag;
    EXPECT_NE(afterTag.find("class=\"f300\""), std::string_view::npos) << afterTag;
}

} // namespace
