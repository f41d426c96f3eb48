// A first whole document through the filter.
#include <gtest/gtest.h>

#include "docbuilder.h"
#include "session.h"

using namespace mwtest;

TEST(Smoke, TextParagraphThenEnd) {
    mwdoc::DocBuilder doc;
    doc.Text("Hi");
    auto expected = StartAnnouncement() + Chars("Hi") + Lines({"OutBreak 1 0", "OutBreak 2 0"});
    EXPECT_EQ(Trace(doc.str()), expected);
}
