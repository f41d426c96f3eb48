// A representative set of small documents, built record by record: the
// seed corpus of the fuzz targets and the documents of the robustness
// sweeps (truncation, host faults, allocations).
#ifndef MWMAC_TEST_FIXTURES_H
#define MWMAC_TEST_FIXTURES_H

#include <string>
#include <vector>

namespace mwfix {

struct Fixture {
    std::string name;
    std::string bytes;
};

// Each a few hundred bytes: plain text, character runs and passed-over
// items, paragraph records with tabs, setup records with header and footer
// texts, skipped records, a document behind a 128-byte prefix, a mix, and
// Works 1.0 documents (pictures ahead of the text, runs of four bytes).
std::vector<Fixture> Documents();

} // namespace mwfix

#endif
