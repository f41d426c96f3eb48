// The HTML page around the document (language, title, narrow screens) and
// what both rich writers carry from one paragraph to the next.
#include <gtest/gtest.h>

#include "event_feed.h"

namespace {

using mwhost::Alignment;
using mwhost::ParaState;
using mwhost::TabKind;
using mwtest::Format;

std::string Html(const std::string &name, const std::vector<std::string> &texts,
                 const mwcli::WriterOptions &options = {}) {
    std::ostringstream out;
    auto writer = mwcli::MakeWriter(*mwcli::FindWriter("html"), out, options);
    mwhost::DocumentInfo info;
    info.name = name;
    writer->DocumentBegin(info);
    writer->FontTableDone(mwhost::FontTable{});
    for (const std::string &text : texts)
        mwtest::Paragraph(*writer, text);
    writer->DocumentEnd({});
    return out.str();
}

std::string Title(const std::string &html) {
    const size_t from = html.find("<title>") + 7;
    return html.substr(from, html.find("</title>") - from);
}

struct TitleCase {
    const char *name;
    std::vector<std::string> texts;
    std::string title;
};

class Titles : public testing::TestWithParam<TitleCase> {};

TEST_P(Titles, FromTheFileNameOrTheFirstWords) {
    const TitleCase &c = GetParam();
    EXPECT_EQ(Title(Html(c.name, c.texts)), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Titles,
    testing::Values(
        TitleCase{"report.mwd", {"Text"}, "report.mwd"},
        TitleCase{"dir/sub/report 2.mwd", {"Text"}, "report 2.mwd"},
        // Standard input: the first eight words, across paragraphs and tabs.
        TitleCase{"-", {"  The  first", "words\tof the text and not the rest of it"},
                  "The first words of the text and not"},
        TitleCase{"-", {"Caf\xC3\xA9 & <b>"}, "Caf\xC3\xA9 &amp; &lt;b&gt;"},
        TitleCase{"-", {"", "  "}, "Untitled"},
        TitleCase{"-", {}, "Untitled"},
        // A title cut by its length keeps whole characters.
        TitleCase{"-", {std::string(79, 'x') + "\xC3\xA9" + "yyy"}, std::string(79, 'x')}));

// A long standard input: the head waits for the title in memory only until
// its words are known, and the output is whole.
TEST(HtmlPage, StandardInputTitleAfterManyEmptyParagraphs) {
    std::vector<std::string> texts(8000, "");
    texts.push_back("Late words");
    const std::string html = Html("-", texts);
    EXPECT_EQ(Title(html), "Untitled");  // decided once a block was waiting
    EXPECT_NE(html.find("Late words</span></p>\n</main>"), std::string::npos);
    EXPECT_EQ(mwtest::Count(html, "<p><br></p>"), 8000u);
}

TEST(HtmlPage, Language) {
    EXPECT_NE(Html("a.mwd", {"x"}).find("<html lang=\"und\">"), std::string::npos);
    mwcli::WriterOptions french;
    french.lang = "fr-CA";
    EXPECT_NE(Html("a.mwd", {"x"}, french).find("<html lang=\"fr-CA\">"), std::string::npos);
}

TEST(HtmlPage, LanguageTags) {
    for (const char *good : {"en", "fr-CA", "zh-Hant-TW", "und", "de-1996"})
        EXPECT_TRUE(mwcli::ValidLanguageTag(good)) << good;
    for (const char *bad : {"", "-", "en-", "e\"n", "1en", "en--us", "abcdefghi", "en us", "<b>"})
        EXPECT_FALSE(mwcli::ValidLanguageTag(bad)) << bad;
}

// On a screen narrower than the column, indents become shares and the stops
// short tabs; print and wide screens keep the exact measures.
TEST(HtmlPage, NarrowScreensShrinkTheColumn) {
    const std::string html = Html("a.mwd", {"x"});
    EXPECT_NE(html.find("body{max-width:468pt}"), std::string::npos);
    EXPECT_NE(html.find("@media screen and (max-width:656px){p{margin-left:var(--lq,0);"
                        "margin-right:var(--rq,0);text-indent:var(--fq,0)}.t{tab-size:2em}"
                        ".tb{min-width:0}}"),
              std::string::npos)
        << html;
}

ParaState Format(Alignment alignment, int32_t left, int32_t spacing,
                 std::vector<int32_t> stops = {}) {
    ParaState para;
    para.alignment = alignment;
    para.leftIndent = left;
    para.lineSpacing = spacing;
    for (int32_t at : stops) {
        mwhost::TabStop stop;
        stop.kind = TabKind::Right;
        stop.position = at;
        para.tabs.push_back(stop);
    }
    return para;
}

// RTF carries a paragraph's format to the next one: nothing when it is the
// same, the changed words when the stops are the same, and a \pard with
// everything only for new stops.
TEST(RtfCarry, OnlyWhatChanges) {
    const std::vector<ParaState> paragraphs = {
        Format(Alignment::Left, 0, 240, {2880}),    Format(Alignment::Left, 0, 240, {2880}),
        Format(Alignment::Centre, 720, 360, {2880}), Format(Alignment::Left, 0, 240, {2880}),
        Format(Alignment::Left, 0, 240, {1440}),    Format(Alignment::Left, 0, 240),
    };
    const std::string rtf = mwtest::Write(Format::Rtf, [&](mwhost::EventSink &sink) {
        for (const ParaState &para : paragraphs)
            mwtest::Paragraph(sink, "p", {}, para);
    });
    EXPECT_NE(rtf.find("\\pard\\plain\\ql\\tqr\\tx2880 p\\par\n"
                       "p\\par\n"
                       "\\qc\\li720\\sl360\\slmult1 p\\par\n"
                       "\\ql\\li0\\sl240\\slmult1 p\\par\n"
                       "\\pard\\plain\\ql\\tqr\\tx1440 p\\par\n"
                       "\\pard\\plain\\ql p\\par\n}"),
              std::string::npos)
        << rtf;
}

// A header or footer text between two paragraphs: the next paragraph
// states its format again.
TEST(RtfCarry, RestatedAfterAHeaderText) {
    const std::string rtf = mwtest::Write(Format::Rtf, [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "one");
        mwhost::HeaderFooter footer;
        footer.kind = mwhost::HeaderFooterKind::Footer;
        footer.runs.push_back({mwhost::Run::Kind::Text, "F", {}});
        sink.HeaderFooter(footer);
        mwtest::Paragraph(sink, "two");
    });
    EXPECT_NE(rtf.find("\\par}\n\\pard\\plain\\ql two\\par"), std::string::npos) << rtf;
}

// JSON: the tab list as an event of its own, when it changes.
TEST(JsonTabs, AnEventWhenTheListChanges) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter("json")->make(out);
    writer->DocumentBegin({});
    for (const ParaState &para :
         {Format(Alignment::Left, 0, 240), Format(Alignment::Left, 0, 240, {2880}),
          Format(Alignment::Left, 720, 240, {2880}), Format(Alignment::Left, 0, 240, {2880, 4000}),
          Format(Alignment::Left, 0, 240)})
        mwtest::Paragraph(*writer, "p", {}, para);
    writer->DocumentEnd({});
    const std::string json = out.str();
    EXPECT_EQ(mwtest::Count(json, "{\"event\":\"tabs\""), 3u) << json;
    EXPECT_NE(json.find("{\"event\":\"tabs\",\"tabs\":[{\"kind\":\"right\",\"position\":2880}]}\n"
                        "{\"event\":\"paragraph\",\"alignment\":\"left\",\"leftIndent\":0,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"event\":\"tabs\",\"tabs\":[]}\n{\"event\":\"paragraph\""), std::string::npos);
    EXPECT_EQ(json.find("\"tabs\":[]}\n{\"event\":\"paragraph\""),
              json.rfind("\"tabs\":[]}\n{\"event\":\"paragraph\""));
}

} // namespace
