// No text of a document can become markup: HTML text, attributes, CSS
// strings and the title; RTF text, font names and header texts.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_feed.h"
#include "mwmac_host/charmap.h"
#include "rich_text.h"
#include "writer.h"

namespace {

using mwtest::Count;
using mwtest::Format;
using mwtest::Write;

// The text mixes a closing tag, a script, a bare ampersand, a ready-made entity, quotes, and RTF
// braces and control words. The entity must come out as &amp;amp;, so an escaper that lets
// existing entities through fails too.
const std::string kHostile = "</p><script>alert('x')</script> & &amp; \"q\" {\\b} \\par }{";

TEST(HtmlEscaping, BodyTextKeepsNoMarkup) {
    const std::string html = Write(Format::Html, [](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, kHostile);
    });
    const std::string_view body = mwtest::HtmlBody(html);
    EXPECT_EQ(Count(html, "<script"), 0u);
    EXPECT_NE(body.find("&lt;/p&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
                        "&amp;amp; &quot;q&quot; {\\b} \\par }{"),
              std::string_view::npos)
        << html;
}

TEST(HtmlEscaping, TitleAndFontNamesStayInside) {
    mwhost::CharState state;
    state.fontName = "Evil\"</style><script>\\";
    // The title keeps what follows the folder's slash, so the closing tag in this name is spelled
    // with a backslash and adds no second slash.
    const std::string html = Write(
        Format::Html, [&](mwhost::EventSink &sink) { mwtest::Paragraph(sink, "x", state); },
        "folder/<b>title<\\b>&.mwd");
    // The file name, without its folder.
    EXPECT_NE(html.find("<title>&lt;b&gt;title&lt;\\b&gt;&amp;.mwd</title>"), std::string::npos);
    // The one match is the writer's own closing tag. A second would mean a font name had come
    // through raw and could end the style sheet early.
    EXPECT_EQ(Count(html, "</style>"), 1u);
    EXPECT_EQ(Count(html, "<script"), 0u);
    // The name is a CSS string with its quote, '<' and backslash escaped,
    // inside an attribute that escapes the CSS string's quotes in turn.
    EXPECT_NE(html.find("font-family:&quot;Evil\\22 \\3C /style\\3E \\3C script\\3E \\5C &quot;, "
                        "serif"),
              std::string::npos)
        << html;
}

TEST(HtmlEscaping, HeaderTextInCssString) {
    const std::string html = Write(Format::Html, [](mwhost::EventSink &sink) {
        mwhost::HeaderFooter header;
        header.centre.push_back({mwhost::HeaderFooterPiece::Kind::Text, "</style>\"\\\n"});
        sink.HeaderFooter(header);
        mwtest::Paragraph(sink, "body");
    });
    EXPECT_EQ(Count(html, "</style>"), 1u);
    EXPECT_NE(html.find("@top-center{content:\"\\3C /style\\3E \\22 \\5C \\FFFD \";"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<span class=\"hc\"><span class=\"f0\" style=\"font-size:12pt\">"
                        "&lt;/style&gt;&quot;\\\xEF\xBF\xBD</span></span>"),
              std::string::npos)
        << html;
}

TEST(HtmlEscaping, ControlsAndBrokenUtf8BecomeReplacement) {
    const std::string html = Write(Format::Html, [](mwhost::EventSink &sink) {
        // The literal is split so that no hex escape swallows the letter after it. Its eleven
        // bytes hold two ASCII controls, U+0085 as the pair C2 85, the byte FF, which UTF-8 never
        // uses, and a lead byte cut off by the end of the text. Each gives one replacement
        // character, the pair included.
        mwtest::Paragraph(sink, std::string("a\x01" "b\x7F" "c\xC2\x85" "d\xFF" "e\xC3", 11));
    });
    EXPECT_NE(html.find("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD"
                        "e\xEF\xBF\xBD</span>"),
              std::string::npos)
        << html;
}

TEST(RtfEscaping, BracesBackslashesAndUnicode) {
    const std::string rtf = Write(Format::Rtf, [](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "{\\b} \\par } \xE2\x80\x9C" "caf\xC3\xA9" "\xEF\xA3\xBF"
                                "\xF0\x9F\x98\x80 \xCE\xB1");
    });
    EXPECT_NE(rtf.find("\\{\\\\b\\} \\\\par \\} \\u8220\\'93caf\\u233\\'e9\\u-1793?"
                       "\\u-10179?\\u-8704? \\u945?\\par"),
              std::string::npos)
        << rtf;
}

// Each kind of byte that is escaped, or only looks as if it might be, at
// every place of a stretch of plain text, and texts long enough to pass
// the writer's stack piece: the text comes out escaped the same wherever
// the byte stands.
TEST(RtfEscaping, EveryPlaceInAStretch) {
    struct Case {
        std::string text, rtf;
    };
    const Case kinds[] = {
        {"\\", "\\\\"},         {"{", "\\{"},           {"}", "\\}"},
        {"|", "|"},               {"~", "~"},               {"z", "z"},
        {" ", " "},               {"\t", "\\tab "},        {"\x01", "\\u-3?"},
        {"\x7F", "\\u-3?"},       {"\xC3\xA9", "\\u233\\'e9"}, {"\xE2\x80\x9C", "\\u8220\\'93"},
        {"\xCE\xB1", "\\u945?"},
    };
    for (const size_t length : {size_t{0}, size_t{7}, size_t{8}, size_t{9}, size_t{17}, size_t{40}, size_t{600}}) {
        for (size_t at = 0; at <= std::min<size_t>(length, 17); ++at) {
            for (const Case &kind : kinds) {
                const std::string before(at, 'a'), after(length - at, 'b');
                const std::string text = before + kind.text + after + kind.text;
                const std::string rtf =
                    Write(Format::Rtf, [&](mwhost::EventSink &sink) { mwtest::Paragraph(sink, text); });
                const std::string want = " " + before + kind.rtf + after + kind.rtf + "\\par\n";
                EXPECT_NE(rtf.find(want), std::string::npos)
                    << "length " << length << " at " << at << " kind " << kind.rtf << "\n" << rtf;
            }
        }
    }
}

TEST(RtfEscaping, FontNamesAndHeaderTexts) {
    mwhost::FontTable fonts;
    fonts.Add(30, 2, "Semi;colon{x}\\");
    const std::string rtf = Write(
        Format::Rtf,
        [](mwhost::EventSink &sink) {
            mwhost::HeaderFooter footer;
            footer.kind = mwhost::HeaderFooterKind::Footer;
            footer.centre.push_back({mwhost::HeaderFooterPiece::Kind::Text, "}{\\page"});
            sink.HeaderFooter(footer);
            mwtest::Paragraph(sink, "x");
        },
        "t", &fonts);
    EXPECT_NE(rtf.find("{\\f30\\fnil\\fcharset0 Semi\\'3bcolon\\{x\\}\\\\;}"), std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("{\\footer\\pard\\plain\\ql\\tqc\\tx4680\\tqr\\tx9360 \\tab \\}\\{\\\\page\\tab \\par}"),
              std::string::npos)
        << rtf;
}

// Every fixture gives RTF whose unescaped braces balance and never close
// the document early, and HTML whose text holds no tag of the document.
// JSON strings: every byte that needs an escape gets its own, wherever it
// falls in a string (the escaper looks at eight bytes at a step, and at the
// eight that end a string for its last few), and every
// other byte, UTF-8 included, stands as it is.
TEST(JsonEscaping, EveryByteAtEveryPlace) {
    auto escapeOf = [](unsigned char c) -> std::string {
        switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\t': return "\\t";
        case '\r': return "\\r";
        case '\f': return "\\f";
        }
        if (c < 0x20 || c == 0x7F) {
            const char hex[] = "0123456789abcdef";
            return std::string("\\u00") + hex[c >> 4] + hex[c & 15];
        }
        return std::string(1, static_cast<char>(c));
    };
    for (unsigned c = 0; c < 256; ++c) {
        for (const size_t length : {1u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 23u}) {
            for (size_t at = 0; at < length; ++at) {
                std::string in(length, 'a');
                in[at] = static_cast<char>(c);
                std::string expected = "\"";
                for (const char b : in) expected += escapeOf(static_cast<unsigned char>(b));
                expected += '"';
                std::string out = "prefix";
                mwcli::AppendJsonString(out, in);
                ASSERT_EQ(out, "prefix" + expected) << "byte " << c << " at " << at << " of " << length;
            }
        }
    }
    std::string nineQuotes = "\"";
    for (int i = 0; i < 9; ++i) nineQuotes += "\\\"";
    nineQuotes += '"';
    const struct {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"caf\xC3\xA9 \"quoted\" back\\slash", "\"caf\xC3\xA9 \\\"quoted\\\" back\\\\slash\""},
        {std::string("nul\0x\x1f\x7f\x80", 8), "\"nul\\u0000x\\u001f\\u007f\x80\""},
        {std::string(9, '"'), nineQuotes},
    };
    for (const auto &[in, out] : cases) {
        std::string got;
        mwcli::AppendJsonString(got, in);
        EXPECT_EQ(got, out) << in;
    }
}

TEST(Escaping, EveryFixtureStaysWellFormed) {
    for (const auto &fixture : mwtest::Fixtures()) {
        const std::string rtf = mwtest::Convert(fixture.bytes, Format::Rtf);
        int depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            if (rtf[i] == '{')
                ++depth;
            // The depth drops only on a closing brace, as the right side is not evaluated
            // otherwise. At zero the outermost group has closed, and only newlines may follow.
            if (rtf[i] == '}' && --depth == 0) {
                EXPECT_EQ(rtf.find_first_not_of("\n", i + 1), std::string::npos)
                    << fixture.name << ": the document closes at byte " << i;
            }
            // Checked at each step, because a surplus closing brace could be balanced by a later
            // opening one and go unseen in the final check.
            ASSERT_GE(depth, 0) << fixture.name;
        }
        EXPECT_EQ(depth, 0) << fixture.name;

        const std::string html = mwtest::Convert(fixture.bytes, Format::Html);
        EXPECT_EQ(Count(html, "<script"), 0u) << fixture.name;
        EXPECT_EQ(Count(html, "</style>"), 1u) << fixture.name;
        EXPECT_EQ(Count(html, "<p"), Count(html, "</p>")) << fixture.name;
    }
}

} // namespace

namespace {

// The characters an RTF text span stands for: \uN with its fallback (the
// code page's byte as \'hh, or '?'), the escaped specials and \tab; every
// fallback is checked against the code page on the way.
std::u32string DecodeRtfSpan(std::string_view rtf) {
    std::u32string out;
    char32_t high = 0;
    for (size_t i = 0; i < rtf.size();) {
        if (rtf[i] != '\\') {
            out += static_cast<unsigned char>(rtf[i++]);
            continue;
        }
        if (rtf.substr(i, 5) == "\\tab ") {
            out += U'\t';
            i += 5;
            continue;
        }
        if (rtf.substr(i, 2) != "\\u") {
            out += static_cast<unsigned char>(rtf[i + 1]);
            i += 2;
            continue;
        }
        size_t end = i + 2;
        while (end < rtf.size() && (rtf[end] == '-' || std::isdigit(static_cast<unsigned char>(rtf[end]))))
            ++end;
        int n = std::stoi(std::string(rtf.substr(i + 2, end - i - 2)));
        const char32_t unit = static_cast<char32_t>(n < 0 ? n + 65536 : n);
        const int fallback = unit >= 0xD800 && unit <= 0xDFFF ? -1 : mwcli::rich::Cp1252Byte(unit);
        if (fallback < 0) {
            EXPECT_EQ(rtf.substr(end, 1), "?") << std::hex << static_cast<unsigned>(unit);
            end += 1;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(fallback));
            EXPECT_EQ(rtf.substr(end, 4), hex) << std::hex << static_cast<unsigned>(unit);
            end += 4;
        }
        i = end;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
            continue;
        }
        out += unit;
    }
    return out;
}

} // namespace

// Every code point of one and two UTF-8 bytes, some longer ones and broken
// sequences: each comes back from its escape as the character it is
// (controls and broken bytes as U+FFFD, one for each byte a decoder
// rejects), whatever stands before it in the run.
TEST(RtfEscaping, EveryCodePointComesBackFromItsEscape) {
    std::vector<std::string> texts;
    std::vector<std::u32string> expected;
    auto add = [&](const std::string &bytes) {
        texts.push_back(bytes);
        std::u32string want;
        std::string_view rest = bytes;
        while (!rest.empty())
            want += mwcli::rich::Printable(mwcli::rich::NextCodePoint(rest));
        expected.push_back(want);
    };
    for (char32_t c = 1; c < 0x800; ++c) {
        std::string utf8;
        mwhost::AppendUtf8(utf8, c);
        add(utf8);
        add("x" + utf8 + "long enough to go eight at a step" + utf8);
    }
    for (const char32_t c : {0x800u, 0x2013u, 0x2020u, 0x20ACu, 0xF8FFu, 0xFB01u, 0xFDD0u, 0xFFFDu, 0xFFFEu,
                             0x10000u, 0x1F600u, 0x10FFFFu}) {
        std::string utf8;
        mwhost::AppendUtf8(utf8, c);
        add(utf8);
    }
    // Longer than what goes out with the run's words in one piece.
    for (const size_t plain : {150u, 191u, 192u, 250u})
        add(std::string(plain, 'a') + "{\xC3\xA9}\\" + std::string(plain, 'b'));
    for (const char *broken : {"\xC3", "\xC3z", "\x80", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xE2\x80",
                               "\xF4\x90\x80\x80", "\xFF", "abcdefg\xC3"})
        add(broken);
    // '[' and ']' are plain in RTF: they mark each text.
    const std::string rtf = mwtest::Write(Format::Rtf, [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin(mwhost::ParaState{});
        for (const std::string &text : texts)
            sink.Text("[" + text + "]", mwhost::CharState{});
        sink.ParagraphEnd(mwhost::ParaState{});
    });
    size_t at = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t open = rtf.find("[", at);
        ASSERT_NE(open, std::string::npos) << i;
        // The text's own ']' (U+005D stands as itself) come before the mark.
        size_t close = rtf.find("]", open + 1);
        for (auto n = std::count(expected[i].begin(), expected[i].end(), U']'); n > 0 && close != std::string::npos; --n)
            close = rtf.find("]", close + 1);
        ASSERT_NE(close, std::string::npos) << i;
        EXPECT_EQ(DecodeRtfSpan(std::string_view(rtf).substr(open + 1, close - open - 1)), expected[i])
            << "text " << i;
        at = close + 1;
    }
}
