// Documents through the filter, the host engine and a rich writer, for the
// writer tests and the end-to-end checks; and the small fixtures they share.
#ifndef MWMAC_TESTS_WRITERS_WRITER_HARNESS_H
#define MWMAC_TESTS_WRITERS_WRITER_HARNESS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/events.h"
#include "writer.h"

namespace mwtest {

enum class Format { Html, Rtf };

std::string_view Extension(Format format); // "html", "rtf"

// The output of the writer for the document's bytes. `name` is the name the
// document is known by (it becomes the HTML title).
std::string Convert(const std::vector<uint8_t> &bytes, Format format,
                    const std::string &name = "fixture.mwd");

// The output of the writer named `format` ("html", "rtf", "text") with
// the options.
std::string ConvertWith(const std::vector<uint8_t> &bytes, std::string_view format,
                        const mwcli::WriterOptions &options, const std::string &name = "fixture.mwd");

// Drives an arbitrary sink with the document, for tests that look at events.
void Read(const std::vector<uint8_t> &bytes, mwhost::EventSink &sink,
          const std::string &name = "fixture.mwd");

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The small documents of the golden tests, built record by record.
std::vector<Fixture> Fixtures();

// The documents of the end-to-end layout table, one construct each: text
// that wraps before a tab of each kind, a centred paragraph with a tab, a
// tab past the last stop, a tab that no longer fits on its line, sub- and
// superscripts; the author's lines and pages: right positions on four pages,
// stored line heights, a page ended by hand after empty paragraphs, a
// paragraph of three stored lines, one whose stored lines the reflow keeps.
std::vector<Fixture> LayoutFixtures();

// Documents whose setup record sets the page: a page of A4-like size with
// narrow margins and a header and footer on them, and two pages with a header in three parts and a footer
// with the page number.
std::vector<Fixture> PageFixtures();

// Documents with pictures: a formula drawn as a picture in the author's
// blank lines, in a 2.0 document (its list of pictures) and a 1.0 one (a
// drawing record per picture).
std::vector<Fixture> PictureFixtures();
// The formula's PICT: text in Times and Symbol, a superscript, a bar.
std::vector<uint8_t> FormulaPict();

// One paragraph record with every tab stop a record can hold (16,383),
// then `paragraphs` empty paragraphs; with `indents`, a paragraph record
// without tab entries before each of them, moving the left indent.
std::vector<uint8_t> ManyStops(int paragraphs, bool indents);

// Every fixture by name: the golden ones and the layout table.
const Fixture *FindFixture(std::string_view name);

} // namespace mwtest

#endif
