// Pictures in the writers: the JSON picture event, the RTF picture group
// and the HTML inline SVG, from events fed by hand.
#include <gtest/gtest.h>

#include <sstream>

#include "docbuilder.h"
#include "event_feed.h"
#include "mwmac_host/sha256.h"

namespace {

using mwtest::Count;

const mwdoc::Bytes kPict = mwdoc::Pict(0, 0, 20, 40).Line(2, 2, 2, 38).LongText(15, 4, "x+1").Finish();

mwhost::PlacedPicture Placed(mwhost::PictureLayout layout) {
    mwhost::PlacedPicture p;
    p.index = 3;
    p.page = 2;
    p.x = 36;
    p.y = 120;
    p.width = 40;
    p.height = 20;
    p.line = 17;
    p.yInLine = 4;
    p.anchor.layout = layout;
    p.anchor.top = 4;
    p.anchor.left = 36;
    p.anchor.bottom = 24;
    p.anchor.right = 76;
    p.anchor.id = 0xFFFFFFFC;
    p.anchor.anchor = 21;
    p.anchor.anchorWord = 22;
    p.anchor.originV = 700;
    p.anchor.originH = 5;
    p.pict = kPict;
    return p;
}

std::string Json(const std::function<void(mwhost::EventSink &)> &body) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter("json")->make(out);
    writer->DocumentBegin(mwhost::DocumentInfo{});
    body(*writer);
    writer->DocumentEnd(mwhost::DocumentSummary{});
    return out.str();
}

} // namespace

TEST(JsonPictures, AnEventWithPlaceLineBytesDigestAndTheStoredWords) {
    const std::string sha = mwhost::Sha256::Hex(kPict.data(), kPict.size());
    const struct {
        mwhost::PictureLayout layout;
        std::string words;
    } cases[] = {
        {mwhost::PictureLayout::Single,
         "\"layout\":\"record\",\"anchorWords\":{\"id\":4294967292,\"anchor\":21,\"word\":22,\"top\":4,\"left\":36,"
         "\"bottom\":24,\"right\":76}"},
        {mwhost::PictureLayout::ListEntry,
         "\"layout\":\"list\",\"anchorWords\":{\"A\":700,\"B\":5,\"C\":36,\"D\":4,\"E\":76,\"F\":24}"},
    };
    for (const auto &c : cases) {
        const std::string json = Json([&](mwhost::EventSink &sink) { sink.Picture(Placed(c.layout)); });
        const std::string expected = "{\"event\":\"picture\",\"index\":3,\"page\":2,\"x\":36,\"y\":120,\"width\":40,"
                                     "\"height\":20,\"line\":17,\"bytes\":" +
                                     std::to_string(kPict.size()) + ",\"sha256\":\"" + sha + "\"," + c.words + "}\n";
        EXPECT_NE(json.find(expected), std::string::npos) << json;
    }
}

TEST(JsonPictures, APictureWithoutALineSaysNull) {
    mwhost::PlacedPicture p = Placed(mwhost::PictureLayout::ListEntry);
    p.line = mwhost::kNoLine;
    const std::string json = Json([&](mwhost::EventSink &sink) { sink.Picture(p); });
    EXPECT_NE(json.find(",\"line\":null,"), std::string::npos) << json;
}
