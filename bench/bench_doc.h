// Realistic documents for the benchmarks, made with the project's document
// builder: a setup record with a header and a footer, then paragraphs, each
// a paragraph record with four tab stops followed by one to three text
// records of 20 to 160 characters carrying 1 to 8 character runs. The same
// seed and size always give the same bytes.
#ifndef MWMAC_BENCH_DOC_H
#define MWMAC_BENCH_DOC_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mwbench {

// What goes into a document besides the characters; the full mix is the
// realistic one, the others isolate one part of the filter's work.
struct DocShape {
    bool runs = true;       // 1 to 8 character runs per text record (else none)
    bool paragraphs = true; // a paragraph record ahead of every paragraph
};

// Receives the document piece by piece, in order.
using ByteSink = std::function<void(const uint8_t *data, size_t size)>;

// Writes a document of at least targetBytes (it stops after the paragraph
// that reaches the size) to sink, about a megabyte at a time, so a
// gigabyte document never sits in memory whole. Returns the bytes written.
uint64_t GenerateDocument(uint64_t targetBytes, uint32_t seed, const ByteSink &sink,
                          DocShape shape = {});

// The whole document in memory.
std::string GenerateDocumentBytes(uint64_t targetBytes, uint32_t seed = 1, DocShape shape = {});

// Writes the document to path; returns the size, or 0 when the file cannot
// be written.
uint64_t WriteDocumentFile(const std::string &path, uint64_t targetBytes, uint32_t seed = 1);

// What a document is made of, for the reports.
struct DocStats {
    uint64_t bytes = 0;
    uint64_t textRecords = 0;
    uint64_t paragraphRecords = 0;
    uint64_t characters = 0; // body bytes 32 to 254
    uint64_t runs = 0;
};
DocStats CountDocument(const uint8_t *data, size_t size);

} // namespace mwbench

#endif
