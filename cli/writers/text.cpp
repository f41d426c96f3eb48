// text: UTF-8, one line per paragraph, TAB for a tab, a form feed for a
// page break, each header and footer text on a line of its own where the
// document has it. The output is at most 3 bytes per input byte (a Mac
// Roman byte's UTF-8) plus a line end per paragraph.
#include "writer.h"

namespace {

class TextWriter final : public mwhost::EventSink {
public:
    explicit TextWriter(std::ostream &out) : out_(out) {}
    void Text(std::string_view utf8, const mwhost::CharState &) override { Put(utf8); }
    void Tab(const mwhost::CharState &) override { Put('\t'); }
    void ParagraphEnd(const mwhost::ParaState &) override { Put('\n'); }
    void PageBreak() override { Put('\f'); }
    void HeaderFooter(const mwhost::HeaderFooter &text) override {
        out_.text() += text.PlainText();
        Put('\n');
    }
    void DocumentEnd(const mwhost::DocumentSummary &) override { out_.Finish(); }
    bool ShouldStop() const override { return !out_.good(); }

private:
    template <typename T> void Put(T piece) {
        out_.text() += piece;
        out_.Commit();
    }

    mwcli::BlockOutput out_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"text", {".txt", ".text"}, "plain UTF-8 text, one line per paragraph",
                                 [](std::ostream &out) { return std::make_unique<TextWriter>(out); }});
