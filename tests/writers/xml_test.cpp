// The HTML writer's pages are well-formed XML (an .xhtml output is read by
// browsers with an XML parser, which stops at the first fault): every
// element closed, void ones by "/>", attributes quoted, '&' only as a
// reference, one root element <html> in the XHTML namespace.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "event_feed.h"

namespace {

// ASCII only: a byte beyond it ends the name, and whatever check follows the name then meets that
// byte.
bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// A small XML well-formedness checker: "" when `doc` is well-formed, else
// what is wrong and where. `root` receives the root element's start tag.
class XmlChecker {
public:
    // The checker keeps a view, not a copy, so the text must outlive it. CheckXml builds one
    // checker for each document because the position, stack and root count are never reset.
    explicit XmlChecker(std::string_view doc) : doc_(doc) {}

    // Makes one pass and stops at the first fault. Pass `root` empty or null: a string that
    // already holds something is left as it is.
    std::string Check(std::string *root) {
        if (Starts("<?xml"))
            Skip("?>");
        SkipSpace();
        if (Starts("<!DOCTYPE"))
            Skip(">");
        // Comments and end tags are tested before a bare '<', since StartTag would take either for
        // a tag whose name is missing.
        while (error_.empty() && at_ < doc_.size()) {
            if (Starts("<!--")) {
                Skip("-->");
            } else if (Starts("</")) {
                EndTag();
            } else if (doc_[at_] == '<') {
                const size_t from = at_;
                const bool opened = StartTag();
                // The first tag fills `root`, and after that its being non-empty keeps out the
                // children, which also see a root count of 1. A root closed by "/>" is recorded
                // too, so StartTag's result is not needed.
                if (error_.empty() && roots_ == 1 && root && root->empty())
                    *root = std::string(doc_.substr(from, at_ - from));
                (void)opened;
            } else if (doc_[at_] == '&') {
                Reference();
            } else {
                if (stack_.empty() && doc_[at_] != '\n' && doc_[at_] != ' ')
                    Fail("text outside the root element");
                ++at_;
            }
        }
        // Names the innermost open element: "<html><p>" leaves html and p on the stack and gives
        // "<p> is never closed at offset 9".
        if (error_.empty() && !stack_.empty())
            Fail("<" + stack_.back() + "> is never closed");
        // Catches an empty document (0 roots) as well as two elements side by side.
        if (error_.empty() && roots_ != 1)
            Fail(std::to_string(roots_) + " root elements");
        return error_;
    }

private:
    // Near the end substr gives a shorter piece, which simply does not match. `at_` may equal the
    // size but must not pass it, or substr throws.
    bool Starts(std::string_view s) const { return doc_.substr(at_, s.size()) == s; }
    // Only the first fault is kept, so code that runs on after a failure cannot overwrite its
    // cause. The offset is `at_` at the time of the call, so call this before moving on.
    void Fail(const std::string &what) {
        if (error_.empty())
            error_ = what + " at offset " + std::to_string(at_);
    }
    // Moves just past `end`. When it is not found `at_` stays put, and only `error_` tells the
    // caller.
    void Skip(std::string_view end) {
        const size_t found = doc_.find(end, at_);
        if (found == std::string_view::npos)
            return Fail("no '" + std::string(end) + "'");
        at_ = found + end.size();
    }
    void SkipSpace() {
        while (at_ < doc_.size() && (doc_[at_] == ' ' || doc_[at_] == '\n' || doc_[at_] == '\t'))
            ++at_;
    }
    std::string Name() {
        const size_t from = at_;
        while (at_ < doc_.size() && NameChar(doc_[at_]))
            ++at_;
        if (at_ == from)
            Fail("a name is missing");
        return std::string(doc_.substr(from, at_ - from));
    }
    void Reference() {
        const size_t semicolon = doc_.find(';', at_);
        // The limit keeps a bare '&' in running text from pairing with a semicolon far along; at
        // most nine characters may stand between the two.
        if (semicolon == std::string_view::npos || semicolon - at_ > 10)
            return Fail("'&' that starts no reference");
        const std::string_view ref = doc_.substr(at_ + 1, semicolon - at_ - 1);
        // The five names XML itself defines. Others, such as nbsp, need a DTD to declare them, so
        // they count as faults here.
        static const std::set<std::string_view> named = {"amp", "lt", "gt", "quot", "apos"};
        bool ok = named.count(ref) > 0;
        // "#39" leaves the digits "39", and "#x41" is hexadecimal with "41". The size test guards
        // ref[1], and "#x" alone fails for want of digits.
        if (!ok && ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            ok = !digits.empty();
            for (char c : digits)
                ok = ok && ((c >= '0' && c <= '9') ||
                            (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))));
        }
        if (!ok)
            return Fail("an unknown reference &" + std::string(ref) + ";");
        at_ = semicolon + 1;
    }
    void EndTag() {
        at_ += 2;
        const std::string name = Name();
        SkipSpace();
        if (!error_.empty())
            return;
        if (at_ >= doc_.size() || doc_[at_] != '>')
            return Fail("a malformed end tag </" + name);
        // In "<html><b><i></b>" the top of the stack is i when </b> comes, so crossed elements
        // fail here.
        if (stack_.empty() || stack_.back() != name)
            return Fail("</" + name + "> closes " + (stack_.empty() ? "nothing" : "<" + stack_.back() + ">"));
        stack_.pop_back();
        ++at_;
    }
    // True means the element was left open on the stack. False means either an element closed by
    // "/>" or a fault, and only `error_` tells these apart.
    bool StartTag() {
        ++at_;
        const std::string name = Name();
        // Must come before the push below: an empty stack is what marks this element as a root.
        if (stack_.empty())
            ++roots_;
        std::set<std::string> attributes;
        while (error_.empty()) {
            const size_t before = at_;
            SkipSpace();
            // Fail returns nothing, so the comma supplies the false.
            if (at_ >= doc_.size())
                return Fail("a start tag that does not end"), false;
            if (Starts("/>")) {
                at_ += 2;
                return false;
            }
            if (doc_[at_] == '>') {
                ++at_;
                stack_.push_back(name);
                return true;
            }
            // Position unchanged means no space was skipped, as between the two attributes in
            // a="1"b="2". The tests for "/>" and ">" come first because those need no space.
            if (at_ == before)
                return Fail("no space before an attribute of <" + name + ">"), false;
            const std::string attribute = Name();
            if (!attributes.insert(attribute).second)
                return Fail("attribute " + attribute + " twice"), false;
            if (!Starts("=\"") && !Starts("='"))
                return Fail("attribute " + attribute + " without a quoted value"), false;
            const char quote = doc_[at_ + 1];
            at_ += 2;
            // The other kind of quote may stand inside the value. Reference either moves past its
            // semicolon or sets `error_`, so the loop cannot stall.
            while (error_.empty() && at_ < doc_.size() && doc_[at_] != quote) {
                if (doc_[at_] == '<')
                    return Fail("'<' in an attribute value"), false;
                if (doc_[at_] == '&')
                    Reference();
                else
                    ++at_;
            }
            if (at_ >= doc_.size())
                return Fail("an attribute value that does not end"), false;
            ++at_;
        }
        // Reached only with `error_` set, by a missing name or a bad reference in a value.
        return false;
    }

    std::string_view doc_;
    size_t at_ = 0;
    // Names of the open elements, innermost last.
    std::vector<std::string> stack_;
    int roots_ = 0;
    std::string error_;
};

std::string CheckXml(std::string_view doc, std::string *root = nullptr) {
    return XmlChecker(doc).Check(root);
}

// The checker itself finds the faults an HTML page can have as XML.
struct BadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char *name;
    const char *doc;
};

class XmlCheckerFinds : public testing::TestWithParam<BadCase> {};

TEST_P(XmlCheckerFinds, TheFault) {
    // Any fault passes; the message is not compared, only printed by the checker's callers on
    // failure.
    EXPECT_NE(CheckXml(GetParam().doc), "") << GetParam().doc;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, XmlCheckerFinds,
    testing::Values(BadCase{"UnclosedVoid", "<html><head><meta charset=\"utf-8\"></head></html>"},
                    BadCase{"BareBr", "<html><p><br></p></html>"},
                    BadCase{"Crossed", "<html><b><i></b></i></html>"},
                    BadCase{"BareAmpersand", "<html>a & b</html>"},
                    BadCase{"HtmlOnlyEntity", "<html>&nbsp;</html>"},
                    BadCase{"UnquotedValue", "<html lang=en></html>"},
                    BadCase{"LessThanInValue", "<html lang=\"<\"></html>"},
                    BadCase{"TwoRoots", "<html></html><html></html>"},
                    BadCase{"NeverClosed", "<html><p>"},
                    BadCase{"TextOutside", "<html></html>x"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(XmlChecker, TakesWellFormedDocuments) {
    std::string root;
    // Covers both quote styles, decimal and hexadecimal references, an empty element and a bare
    // '>' in text, which XML allows.
    EXPECT_EQ(CheckXml("<!DOCTYPE html>\n<html a=\"1\" b='&amp;&#39;&#x41;'>\n<br/><p>x &lt; y > z</p></html>\n",
                       &root),
              "");
    // The tag comes back as written, its references not decoded.
    EXPECT_EQ(root, "<html a=\"1\" b='&amp;&#39;&#x41;'>");
}

std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectXhtml(const std::string &label, const std::string &html) {
    std::string root;
    EXPECT_EQ(CheckXml(html, &root), "") << label << "\n" << html;
    // rfind from position 0 tests the start of the string only; the space requires something after
    // the name.
    EXPECT_EQ(root.rfind("<html ", 0), 0u) << label << ": root " << root;
    EXPECT_NE(root.find(" xmlns=\"http://www.w3.org/1999/xhtml\""), std::string::npos)
        << label << ": root " << root;
}

// Every document the writer tests and the end-to-end checks know: markup
// in the text, fonts and header/footer texts, tabs of every kind, pages.
TEST(HtmlXml, EveryFixtureIsWellFormed) {
    std::vector<mwtest::Fixture> all = mwtest::Fixtures();
    for (auto *more : {mwtest::LayoutFixtures, mwtest::PageFixtures})
        for (mwtest::Fixture &f : more())
            all.push_back(std::move(f));
    // Keeps the loop below from passing with little or nothing to check.
    ASSERT_GT(all.size(), 10u);
    for (const mwtest::Fixture &f : all)
        ExpectXhtml(f.name, mwtest::Convert(f.bytes, mwtest::Format::Html, f.name + ".mwd"));
    // The sample is optional: without the file this part is passed over and the fixtures alone
    // decide.
    if (std::filesystem::exists(MWMAC_SAMPLE)) {
        const std::string bytes = ReadFile(MWMAC_SAMPLE);
        ExpectXhtml("sample", mwtest::Convert(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                              mwtest::Format::Html, "sample.mwd"));
    }
}

// Names, titles from standard input, empty paragraphs, breaks and tabs fed
// as events, where a document cannot reach.
TEST(HtmlXml, EventsAtTheEdgesAreWellFormed) {
    const auto body = [](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "A <b> & \"c\" 'd' \xC3\xA9");
        sink.ParagraphBegin({});
        sink.ParagraphEnd({});
        sink.ParagraphBegin({});
        sink.Text("before", {});
        // This break falls inside an open paragraph, between text and a tab; the one at the end
        // comes with no paragraph open.
        sink.PageBreak();
        sink.Tab({});
        sink.Text("after", {});
        sink.ParagraphEnd({});
        sink.PageBreak();
    };
    for (const char *title : {"-", "a&b<c>\"d'.mwd", "dir/x.mwd"})
        ExpectXhtml(title, mwtest::Write(mwtest::Format::Html, body, title));
}

} // namespace
