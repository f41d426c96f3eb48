// Feeding a writer events directly, for the cases a document cannot make
// (leaders, hostile font names) and for tests that look at one construct.
#ifndef MWMAC_TESTS_WRITERS_EVENT_FEED_H
#define MWMAC_TESTS_WRITERS_EVENT_FEED_H

#include <functional>
#include <sstream>
#include <string>

#include "writer_harness.h"
#include "writer.h"

namespace mwtest {

inline std::string Write(Format format, const std::function<void(mwhost::EventSink &)> &body,
                         const std::string &title = "events.mwd",
                         const mwhost::FontTable *fonts = nullptr) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter(std::string(Extension(format)))->make(out, {});
    mwhost::DocumentInfo info;
    info.name = title;
    writer->DocumentBegin(info);
    writer->SectionStart();
    mwhost::FontTable table;
    writer->FontTableDone(fonts ? *fonts : table);
    body(*writer);
    writer->DocumentEnd(mwhost::DocumentSummary{});
    return out.str();
}

// One paragraph of one text run.
inline void Paragraph(mwhost::EventSink &sink, std::string_view text,
                      const mwhost::CharState &state = {}, const mwhost::ParaState &para = {}) {
    sink.ParagraphBegin(para);
    sink.Text(text, state);
    sink.ParagraphEnd(para);
}

inline size_t Count(std::string_view haystack, std::string_view needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// The part of an HTML document after its <style> element.
inline std::string_view HtmlBody(std::string_view html) {
    const size_t at = html.find("</style>");
    return at == std::string_view::npos ? html : html.substr(at);
}

} // namespace mwtest

#endif
