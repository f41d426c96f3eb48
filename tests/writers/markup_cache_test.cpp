// The markup the writers keep by format: what a kept entry gives back must
// be what building it afresh gives, whatever came between (states that
// differ in one field only, more formats than the cache keeps, a font table
// told later).
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_feed.h"
#include "rich_text.h"

namespace {

using mwcli::rich::MarkupCache;

struct IntKey {
    int value = 0;
    bool operator==(const IntKey &) const = default;
};

TEST(MarkupCache, BuildsOnceAndKeepsEachKeysMarkup) {
    MarkupCache<IntKey> cache;
    // Hashes that collide on purpose walk the same probe chain.
    const struct {
        int key;
        uint64_t hash;
    } keys[] = {{1, 7}, {2, 7}, {3, 8}, {4, 7 + 64}, {5, 0}};
    for (int round = 0; round < 3; ++round) {
        for (const auto &[key, hash] : keys) {
            bool build = false;
            std::string &markup = cache.Find(IntKey{key}, hash, build);
            EXPECT_EQ(build, round == 0) << key;
            if (build) {
                EXPECT_TRUE(markup.empty());
                markup = "markup " + std::to_string(key);
            }
            EXPECT_EQ(markup, "markup " + std::to_string(key));
        }
    }
    EXPECT_EQ(cache.size(), std::size(keys));
    cache.Clear();
    EXPECT_EQ(cache.size(), 0u);
    bool build = false;
    EXPECT_TRUE(cache.Find(IntKey{1}, 7, build).empty());
    EXPECT_TRUE(build);
}

TEST(MarkupCache, StartsAgainPastItsLimitAndStaysRight) {
    MarkupCache<IntKey> cache;
    const int keys = static_cast<int>(3 * MarkupCache<IntKey>::kMaxKeys + 5);
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < keys; ++key) {
            bool build = false;
            std::string &markup = cache.Find(IntKey{key}, mwcli::rich::MixKey(static_cast<uint64_t>(key)), build);
            if (build)
                markup = std::to_string(key);
            ASSERT_EQ(markup, std::to_string(key));
            ASSERT_LE(cache.size(), MarkupCache<IntKey>::kMaxKeys + 1);
        }
    }
}

// The lines of a JSON Lines output whose event is `event`.
std::vector<std::string> JsonLines(const std::function<void(mwhost::EventSink &)> &body, std::string_view event) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter("json")->make(out, {});
    writer->DocumentBegin(mwhost::DocumentInfo{});
    body(*writer);
    writer->DocumentEnd(mwhost::DocumentSummary{});
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    const std::string marker = "{\"event\":\"" + std::string(event) + "\"";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(marker))
            lines.push_back(line);
    return lines;
}

// Character states one field apart from the first, in turn with it.
std::vector<mwhost::CharState> NeighbourStates() {
    mwhost::CharState base;
    base.fontNumber = 3;
    base.fontName = "Geneva";
    base.halfPoints = 24;
    std::vector<mwhost::CharState> states{base};
    auto with = [&](auto change) {
        mwhost::CharState s = base;
        change(s);
        states.push_back(s);
        states.push_back(base);
    };
    with([](mwhost::CharState &s) { s.fontName = "Geneva Other"; });
    with([](mwhost::CharState &s) { s.fontNumber = 4; });
    with([](mwhost::CharState &s) { s.halfPoints = 20; });
    with([](mwhost::CharState &s) { s.bold = true; });
    with([](mwhost::CharState &s) { s.italic = true; });
    with([](mwhost::CharState &s) { s.underline = true; });
    with([](mwhost::CharState &s) { s.outline = true; });
    with([](mwhost::CharState &s) { s.shadow = true; });
    with([](mwhost::CharState &s) { s.subscript = true; });
    with([](mwhost::CharState &s) { s.superscript = true; });
    with([](mwhost::CharState &s) { s.subscript = s.superscript = true; });
    return states;
}

TEST(JsonKeptFields, EachTextLineIsTheOneItsStateGivesAlone) {
    std::vector<mwhost::CharState> states = NeighbourStates();
    // More states than the cache keeps, then the first ones again.
    for (uint16_t n = 0; n < 2 * MarkupCache<mwhost::CharState>::kMaxKeys + 100; ++n) {
        mwhost::CharState s;
        s.fontNumber = n;
        s.fontName = "F" + std::to_string(n % 7);
        s.halfPoints = static_cast<uint16_t>(18 + n % 5);
        states.push_back(s);
    }
    const std::vector<mwhost::CharState> neighbours = NeighbourStates();
    states.insert(states.end(), neighbours.begin(), neighbours.end());
    const std::vector<std::string> got = JsonLines(
        [&](mwhost::EventSink &sink) {
            for (const mwhost::CharState &s : states)
                sink.Text("a \"word\"", s);
        },
        "text");
    ASSERT_EQ(got.size(), states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        const std::vector<std::string> alone =
            JsonLines([&](mwhost::EventSink &sink) { sink.Text("a \"word\"", states[i]); }, "text");
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(got[i], alone[0]) << "state " << i;
    }
}

TEST(JsonKeptFields, EachParagraphLineIsTheOneItsFormatGivesAlone) {
    mwhost::ParaState base;
    base.leftIndent = 720;
    std::vector<mwhost::ParaState> formats{base};
    auto with = [&](auto change) {
        mwhost::ParaState p = base;
        change(p);
        formats.push_back(p);
        formats.push_back(base);
    };
    with([](mwhost::ParaState &p) { p.alignment = mwhost::Alignment::Justify; });
    with([](mwhost::ParaState &p) { p.leftIndent = -720; });
    with([](mwhost::ParaState &p) { p.rightIndent = 720; });
    with([](mwhost::ParaState &p) { p.firstIndent = 720; });
    with([](mwhost::ParaState &p) { p.lineSpacing = 360; });
    with([](mwhost::ParaState &p) { p.tabs.push_back(mwhost::TabStop{mwhost::TabKind::Right, 2880, 0, '.'}); });
    const std::vector<std::string> got = JsonLines(
        [&](mwhost::EventSink &sink) {
            for (const mwhost::ParaState &p : formats) {
                sink.ParagraphBegin(p);
                sink.ParagraphEnd(p);
            }
        },
        "paragraph");
    ASSERT_EQ(got.size(), formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::vector<std::string> alone = JsonLines(
            [&](mwhost::EventSink &sink) {
                sink.ParagraphBegin(formats[i]);
                sink.ParagraphEnd(formats[i]);
            },
            "paragraph");
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(got[i], alone[0]) << "format " << i;
    }
}

} // namespace

namespace {

// Whether a control word stands in the RTF (not as the start of a longer one).
bool HasWord(std::string_view rtf, std::string_view word) {
    for (size_t at = rtf.find(word); at != std::string_view::npos; at = rtf.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (end == rtf.size() || !std::isalnum(static_cast<unsigned char>(rtf[end])))
            return true;
    }
    return false;
}

// The RTF looks a run's font number up among the numbers the font table
// declares; a table told later is the one that counts from then on, below
// 256 (looked up in a table of its own) and above.
TEST(RtfFontNumbers, AFontTableToldLaterCountsFromThen) {
    for (const uint16_t number : {uint16_t{200}, uint16_t{300}}) {
        mwhost::CharState state;
        state.fontNumber = number;
        state.fontName = "Font " + std::to_string(number);
        state.halfPoints = 20;
        mwhost::FontTable later;
        later.Add(number, 1, state.fontName);
        mwhost::CharState other = state;
        other.fontNumber = 0;
        other.fontName = "Chicago";
        const std::string rtf = mwtest::Write(mwtest::Format::Rtf, [&](mwhost::EventSink &sink) {
            mwtest::Paragraph(sink, "before", state);
            mwtest::Paragraph(sink, "between", other);
            sink.FontTableDone(later);
            mwtest::Paragraph(sink, "after", state);
        });
        const std::string word = "\\f" + std::to_string(number);
        const size_t before = rtf.find("before"), after = rtf.find("after");
        ASSERT_NE(before, std::string::npos) << rtf;
        ASSERT_NE(after, std::string::npos) << rtf;
        const size_t pard = rtf.rfind("\\pard", before);
        EXPECT_FALSE(HasWord(rtf.substr(pard, before - pard), word)) << rtf.substr(pard, before - pard);
        const size_t between = rtf.find("between");
        EXPECT_TRUE(HasWord(rtf.substr(between, after - between), word)) << rtf.substr(between, after - between);
    }
}

} // namespace

namespace {

// The opening tags of `tag` ("<p", "<span") in an HTML page's main part,
// in order.
std::vector<std::string> OpeningTags(const std::string &html, std::string_view tag) {
    std::vector<std::string> tags;
    const std::string_view body = std::string_view(html).substr(html.find("<main>"));
    for (size_t at = body.find(tag); at != std::string_view::npos; at = body.find(tag, at + 1)) {
        const char next = body[at + tag.size()];
        if (next != ' ' && next != '>')
            continue;
        tags.emplace_back(body.substr(at, body.find('>', at) + 1 - at));
    }
    return tags;
}

// One paragraph of text in a format, with the height of its stored line
// (0: none told).
void TextParagraph(mwhost::EventSink &sink, const mwhost::ParaState &p, uint32_t height,
                   const mwhost::CharState &state = {}) {
    sink.ParagraphBegin(p);
    if (height != 0) {
        mwhost::StoredLine line;
        line.height = height;
        sink.LineStart(line);
    }
    sink.Text("words", state);
    sink.ParagraphEnd(p);
}

TEST(HtmlKeptTags, EachParagraphTagIsTheOneItsFormatGivesAlone) {
    mwhost::ParaState base;
    base.leftIndent = 720;
    base.firstIndent = -360;
    struct Case {
        mwhost::ParaState format;
        uint32_t height;
    };
    std::vector<Case> cases{{base, 0}};
    auto with = [&](auto change, uint32_t height = 0) {
        mwhost::ParaState p = base;
        change(p);
        cases.push_back({p, height});
        cases.push_back({base, 0});
    };
    with([](mwhost::ParaState &p) { p.alignment = mwhost::Alignment::Centre; });
    with([](mwhost::ParaState &p) { p.leftIndent = 1440; });
    with([](mwhost::ParaState &p) { p.rightIndent = 720; });
    with([](mwhost::ParaState &p) { p.firstIndent = 360; });
    with([](mwhost::ParaState &p) { p.lineSpacing = 480; });
    with([](mwhost::ParaState &) {}, 14); // the same format with a stored line's pitch
    with([](mwhost::ParaState &) {}, 22);
    with([](mwhost::ParaState &p) { p.lineSpacing = 480; }, 14);
    const std::string html = mwtest::Write(mwtest::Format::Html, [&](mwhost::EventSink &sink) {
        for (const Case &c : cases)
            TextParagraph(sink, c.format, c.height);
    });
    const std::vector<std::string> got = OpeningTags(html, "<p");
    ASSERT_EQ(got.size(), cases.size()) << html;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::string> alone = OpeningTags(
            mwtest::Write(mwtest::Format::Html,
                          [&](mwhost::EventSink &sink) { TextParagraph(sink, cases[i].format, cases[i].height); }),
            "<p");
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(got[i], alone[0]) << "paragraph " << i;
    }
    // The cases differ, so their tags do too where the format shows.
    EXPECT_NE(got[0], got[13]);
    EXPECT_NE(got[13], got[15]);
}

TEST(HtmlKeptTags, EachRunTagIsTheOneItsStateGivesAlone) {
    mwhost::FontTable fonts;
    fonts.Add(3, 1, "Geneva");
    fonts.Add(4, 1, "Monaco");
    const std::vector<mwhost::CharState> states = NeighbourStates();
    const std::string html = mwtest::Write(
        mwtest::Format::Html,
        [&](mwhost::EventSink &sink) {
            sink.ParagraphBegin(mwhost::ParaState{});
            for (const mwhost::CharState &s : states)
                sink.Text("words", s);
            sink.ParagraphEnd(mwhost::ParaState{});
        },
        "events.mwd", &fonts);
    const std::vector<std::string> got = OpeningTags(html, "<span");
    ASSERT_EQ(got.size(), states.size()) << html;
    for (size_t i = 0; i < states.size(); ++i) {
        const std::vector<std::string> alone = OpeningTags(
            mwtest::Write(
                mwtest::Format::Html, [&](mwhost::EventSink &sink) { mwtest::Paragraph(sink, "words", states[i]); },
                "events.mwd", &fonts),
            "<span");
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(got[i], alone[0]) << "state " << i;
    }
}

} // namespace

namespace {

// Tab lists that share stops, and stops one field apart: each "tabs" line
// is the one its list gives alone.
TEST(JsonKeptFields, EachTabListLineIsTheOneItsStopsGiveAlone) {
    using mwhost::TabKind;
    using mwhost::TabStop;
    const TabStop a{TabKind::Left, 720, 0, 0}, b{TabKind::Decimal, 1440, '.', 0}, c{TabKind::Right, 2880, 0, '-'};
    const std::vector<std::vector<TabStop>> lists = {
        {a, b, c},
        {c, b, a},
        {a},
        {TabStop{TabKind::Centre, 720, 0, 0}},            // a's position, another kind
        {TabStop{TabKind::Left, 721, 0, 0}, a},           // a's kind, another position
        {TabStop{TabKind::Decimal, 1440, ',', 0}, b},     // b with another character
        {TabStop{TabKind::Right, 2880, 0, 0xB7}, c, a},   // c with another leader
        {TabStop{TabKind::Right, 2880, 0, 0}, c},
        {a, b, c},
    };
    const auto feed = [](mwhost::EventSink &sink, const std::vector<TabStop> &tabs) {
        mwhost::ParaState p;
        p.tabs = tabs;
        sink.ParagraphBegin(p);
        sink.ParagraphEnd(p);
    };
    const std::vector<std::string> got = JsonLines(
        [&](mwhost::EventSink &sink) {
            for (const auto &tabs : lists)
                feed(sink, tabs);
        },
        "tabs");
    // The last list equals the one before none: it comes again.
    ASSERT_EQ(got.size(), lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::vector<std::string> alone = JsonLines([&](mwhost::EventSink &sink) { feed(sink, lists[i]); }, "tabs");
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(got[i], alone[0]) << "list " << i;
    }
}

} // namespace

namespace {

// The value of a JSON string that starts at `at` (its opening quote), and
// where it ends (after its closing quote).
std::string JsonStringAt(const std::string &line, size_t &at) {
    std::string out;
    ++at;
    while (at < line.size() && line[at] != '"') {
        if (line[at] != '\\') {
            out += line[at++];
            continue;
        }
        const char e = line[at + 1];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'f': out += '\f'; break;
        case 'u': out += static_cast<char>(std::stoi(line.substr(at + 2, 4), nullptr, 16)); at += 4; break;
        default: out += e; break;
        }
        at += 2;
    }
    ++at;
    return out;
}

// A text line carries its text whole, escaped where it must be, whatever
// its length and wherever an escape falls (short lines go out in one
// piece, long ones or ones with escapes in several).
TEST(JsonTextLines, EachCarriesItsTextWhole) {
    std::vector<std::string> texts;
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 200u, 270u, 290u, 300u, 400u}) {
        texts.emplace_back(length, 'x');
        for (const char special : {'"', '\\', '\n', '\x01', '\x7f'})
            for (size_t at : {size_t{0}, length / 2, length ? length - 1 : 0})
                if (at < length) {
                    std::string t(length, 'y');
                    t[at] = special;
                    texts.push_back(t);
                }
    }
    texts.push_back("caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D");
    mwhost::CharState state;
    state.fontName = std::string(120, 'N'); // long fields: the line no longer fits the short way
    for (const mwhost::CharState &s : {mwhost::CharState{}, state}) {
        const std::vector<std::string> lines = JsonLines(
            [&](mwhost::EventSink &sink) {
                for (const std::string &t : texts)
                    sink.Text(t, s);
            },
            "text");
        ASSERT_EQ(lines.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string &line = lines[i];
            const std::string start = "{\"event\":\"text\",\"text\":";
            ASSERT_TRUE(line.starts_with(start)) << line;
            size_t at = start.size();
            EXPECT_EQ(JsonStringAt(line, at), texts[i]) << "text " << i;
            ASSERT_LT(at, line.size());
            EXPECT_EQ(line.substr(at, 8), ",\"font\":") << line;
            EXPECT_EQ(line.back(), '}') << line;
            // No control stands in the line as itself.
            EXPECT_EQ(std::count_if(line.begin(), line.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                      0)
                << "text " << i;
        }
    }
}

} // namespace
