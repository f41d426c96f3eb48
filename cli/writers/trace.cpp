// trace: one line per output call of the filter, exactly as it made it (the
// format of mwmac_host/trace_line.h, shared with the filter's tests). A
// call takes at least one input byte, bar the few with which every read
// begins, so the output is at most about 25 bytes per input byte (a tab
// stop's line for its two bytes) plus 400 per paragraph.
#include "writer.h"

namespace {

class TraceWriter final : public mwhost::EventSink {
public:
    explicit TraceWriter(std::ostream &out) : out_(out) {}
    bool WantsCalls() const override { return true; }
    void Call(std::string_view line) override {
        std::string &text = out_.text();
        text += line;
        text += '\n';
        out_.Commit();
    }
    void DocumentEnd(const mwhost::DocumentSummary &) override { out_.Finish(); }
    bool ShouldStop() const override { return !out_.good(); }

private:
    mwcli::BlockOutput out_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"trace", {".trace"}, "the filter's output calls, one line each",
                                 [](std::ostream &out, const mwcli::WriterOptions &) { return std::make_unique<TraceWriter>(out); }});
