// Documents through the filter, the host engine and a rich writer, for the
// writer tests and the end-to-end checks; and the small fixtures they share.
#ifndef MWMAC_TESTS_WRITERS_WRITER_HARNESS_H
#define MWMAC_TESTS_WRITERS_WRITER_HARNESS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/events.h"

namespace mwtest {

enum class Format { Html, Rtf };

std::string_view Extension(Format format); // "html", "rtf"

// The output of the writer for the document's bytes. `name` is the name the
// document is known by (it becomes the HTML title).
std::string Convert(const std::vector<uint8_t> &bytes, Format format,
                    const std::string &name = "fixture.mwd");

// Drives an arbitrary sink with the document, for tests that look at events.
void Read(const std::vector<uint8_t> &bytes, mwhost::EventSink &sink,
          const std::string &name = "fixture.mwd");

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The small documents of the golden tests, built record by record.
std::vector<Fixture> Fixtures();

} // namespace mwtest

#endif
