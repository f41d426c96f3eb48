// text: UTF-8, one line per paragraph (with --keep-lines, one per line the
// document stores), TAB for a tab, a form feed for a page break. A header text is a line where the document has it (ahead of
// the body, where a setup record stands), the footer texts lines after the
// body; a header's or footer's parts are separated by a tab, its page
// number is '#', its date and time are the conversion's. The output is at
// most 3 bytes per input byte (a Mac Roman byte's UTF-8) plus a line end
// per paragraph, and the file name, date and time a header or footer asks
// for.
#include <ctime>

#include "rich_text.h"
#include "writer.h"

namespace {

class TextWriter final : public mwhost::EventSink {
public:
    TextWriter(std::ostream &out, const mwcli::WriterOptions &options)
        : out_(out), now_(options.now >= 0 ? options.now : static_cast<int64_t>(std::time(nullptr))), utc_(options.utc),
          keepLines_(options.keepLines) {}
    // With --keep-lines, each stored line after a paragraph's first begins
    // a line of the output.
    bool WantsLines() const override { return keepLines_; }
    void ParagraphBegin(const mwhost::ParaState &) override { linesInParagraph_ = 0; }
    void LineStart(const mwhost::StoredLine &) override {
        if (++linesInParagraph_ > 1) Put('\n');
    }
    void Text(std::string_view utf8, const mwhost::CharState &) override { Put(utf8); }
    bool WantsCharacterFormats() const override { return false; }
    void Tab(const mwhost::CharState &) override { Put('\t'); }
    void ParagraphEnd(const mwhost::ParaState &) override { Put('\n'); }
    void PageBreak() override { Put('\f'); }
    void HeaderFooter(const mwhost::HeaderFooter &text) override {
        if (text.kind == mwhost::HeaderFooterKind::Footer) {
            footers_ += Line(text);
            footers_ += '\n';
            return;
        }
        out_.text() += Line(text);
        Put('\n');
    }
    void DocumentEnd(const mwhost::DocumentSummary &) override {
        Put(footers_);
        out_.Finish();
    }
    bool ShouldStop() const override { return !out_.good(); }

private:
    template <typename T> void Put(T piece) {
        out_.text() += piece;
        out_.Commit();
    }
    // The parts that have pieces, left, centre and right, separated by a tab.
    std::string Line(const mwhost::HeaderFooter &text) const {
        using Kind = mwhost::HeaderFooterPiece::Kind;
        std::string line;
        bool first = true;
        for (const auto *part : {&text.left, &text.centre, &text.right}) {
            if (part->empty()) continue;
            if (!first) line += '\t';
            first = false;
            for (const mwhost::HeaderFooterPiece &piece : *part) {
                switch (piece.kind) {
                case Kind::Text:
                case Kind::FileName: line += piece.text; break;
                case Kind::PageNumber: line += '#'; break;
                case Kind::Date: line += mwcli::rich::DateText(now_, utc_); break;
                case Kind::Time: line += mwcli::rich::TimeText(now_, utc_); break;
                }
            }
        }
        return line;
    }

    mwcli::BlockOutput out_;
    int64_t now_;
    bool utc_;
    bool keepLines_;
    uint32_t linesInParagraph_ = 0;
    std::string footers_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"text", {".txt", ".text"}, "plain UTF-8 text, one line per paragraph",
                                 [](std::ostream &out, const mwcli::WriterOptions &options) {
                                     return std::make_unique<TextWriter>(out, options);
                                 }});
