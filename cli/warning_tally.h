// The warnings of a run, one line a kind: a batch of thousands of documents
// that share a fault (the same kind of picture drawn in part in each) says
// it once with a count, not once a document. The manifest keeps each
// document's own warnings; -v prints every one as it comes.
#ifndef MWMAC_CLI_WARNING_TALLY_H
#define MWMAC_CLI_WARNING_TALLY_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace mwcli {

// A warning's kind: its words with the numbers in them (counts, offsets,
// picture numbers, in decimal or 0x hexadecimal) left out, so that the
// same fault in two documents is one kind.
std::string WarningKind(const std::string &warning);

class WarningTally {
public:
    // One document's warnings; name is how the document is shown, order
    // its place in the run (documents end in any order when several
    // convert at once: the first by place speaks for a kind, so that a
    // run says the same whatever the order).
    void Add(size_t order, const std::string &name, const std::vector<std::string> &warnings);
    // One line a kind, in the order of their first documents: a kind met
    // in one document as that document's own line ("NAME: warning: TEXT"),
    // one met in many with their count and the first of them.
    std::vector<std::string> Lines() const;
    bool empty() const { return order_.empty(); }

private:
    struct Kind {
        std::string first, name; // the first document's text and name
        size_t order = 0, within = 0; // the first document's place, and the text's in it
        size_t documents = 0;
    };
    std::map<std::string, size_t> index_; // kind to its place in order_
    std::vector<Kind> order_;
};

} // namespace mwcli

#endif
