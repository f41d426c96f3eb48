// The drawing records' two layouts decoded over byte spans: the fields of
// one picture per record and of a list's entries, and every offset and
// length held to the record's body.
#include <gtest/gtest.h>

#include "docbuilder.h"
#include "drawing.h"

using namespace mwdoc;
using mwformat::DrawingFault;
using mwformat::DrawingPicture;

namespace {

// Bottom comes before right, so SmallPict(20, 50) has a frame 20 high and 50 wide from 0,0. The
// default one is 22 bytes long, and the damage table further down counts on that size.
Bytes SmallPict(int16_t bottom = 20, int16_t right = 30) {
    return Pict(0, 0, bottom, right).Line(1, 1, 10, 20).Finish();
}

DrawingFault DecodeOne(const Bytes &body, DrawingPicture *out) {
    return mwformat::DecodePicture(body.data(), body.size(), static_cast<uint16_t>(body.size()), out);
}

// Walks a list body as a reader with spans of the entries' headers would.
struct Walked {
    uint32_t count = 0;
    std::vector<DrawingPicture> pictures;
    DrawingFault fault = DrawingFault::None;
};

// Each decoded entry hands back in next the offset where the following one starts. The result's
// count is the stated one, while pictures holds just the entries reached before a PastBody fault.
Walked WalkList(const Bytes &body) {
    Walked w;
    const auto length = static_cast<uint16_t>(body.size());
    w.fault = mwformat::DecodeListHeader(body.data(), body.size(), length, &w.count);
    if (w.fault != DrawingFault::None) return w;
    uint32_t at = mwformat::FirstEntryOffset();
    for (uint32_t i = 0; i < w.count; ++i) {
        DrawingPicture p;
        uint32_t next = 0;
        // Guards the unsigned subtraction: were at past the body's end, size() - at would wrap to
        // a huge span. Instead available is 0 and the pointer stays at the body's start.
        const size_t available = at < body.size() ? body.size() - at : 0;
        const DrawingFault f =
            mwformat::DecodeListEntry(body.data() + (available ? at : 0), available, at, length, &p, &next);
        // PastBody alone ends the walk, which keeps a stated count of 0x7FFFFFFF from looping on
        // beyond the first entry that is not there. Under another fault the picture is kept and
        // the walk goes on.
        if (f == DrawingFault::PastBody) {
            w.fault = f;
            break;
        }
        w.pictures.push_back(p);
        at = next;
    }
    return w;
}

} // namespace

TEST(DrawingRecords, OnePictureRecordGivesItsFieldsAndItsPict) {
    const Bytes pict = SmallPict(22, 33);
    // The four numbers after the anchors are top, left, bottom and right. They give a height of 18
    // - (-4) = 22 and a width of 40 - 7 = 33, the same as the PICT's own frame.
    PictureBody body{0xFFFFFFF8u, 12, 13, -4, 7, 18, 40, pict};
    DrawingPicture p;
    ASSERT_EQ(DecodeOne(body.Encode(), &p), DrawingFault::None);
    EXPECT_EQ(p.layout, mwformat::PictureLayout::Single);
    EXPECT_EQ(p.id, 0xFFFFFFF8u);
    EXPECT_EQ(p.anchor, 12);
    EXPECT_EQ(p.anchorWord, 13);
    EXPECT_EQ(p.top, -4);
    EXPECT_EQ(p.left, 7);
    EXPECT_EQ(p.Width(), 33);
    EXPECT_EQ(p.Height(), 22);
    EXPECT_EQ(p.pictOffset, 16u);
    EXPECT_EQ(p.pictLength, pict.size());
}

TEST(DrawingRecords, OnePictureRecordTooShortOrWithoutRoomForAPict) {
    const struct {
        size_t length;
        DrawingFault fault;
    } cases[] = {
        {0, DrawingFault::Short},         {15, DrawingFault::Short},        {16, DrawingFault::PictTooSmall},
        {25, DrawingFault::PictTooSmall}, {26, DrawingFault::None},         {300, DrawingFault::None},
    };
    // The header takes 16 bytes and the PICT needs at least 10: a length of 25 leaves 9 and is
    // refused, 26 leaves 10 and passes. The PICT's content is not judged here, as the bodies of
    // zeros show.
    for (const auto &c : cases) {
        Bytes body(c.length, 0);
        DrawingPicture p;
        EXPECT_EQ(DecodeOne(body, &p), c.fault) << "length " << c.length;
        if (c.fault != DrawingFault::Short) {
            EXPECT_EQ(p.pictOffset + p.pictLength, c.length);
        }
    }
}

TEST(DrawingRecords, ListEntriesFollowOneAnotherToTheBodysEnd) {
    PictureListBody list;
    // An entry's rectangle runs left, top, right, bottom, unlike the single record's: here 45 -
    // (-5) = 50 wide and 30 - 10 = 20 high.
    list.entries.push_back({100, 20, -5, 10, 45, 30, SmallPict(20, 50)});
    list.entries.push_back({700, 0, 12, 3, 60, 23, SmallPict(20, 48)});
    // 65000 is beyond a signed 16-bit number, so an origin read as signed would come out negative.
    list.entries.push_back({65000, 1, 0, 0, 10, 10, SmallPict(10, 10)});
    const Bytes body = list.Encode();
    const Walked w = WalkList(body);
    ASSERT_EQ(w.fault, DrawingFault::None);
    ASSERT_EQ(w.count, 3u);
    ASSERT_EQ(w.pictures.size(), 3u);
    uint32_t at = mwformat::kListHeader;
    for (size_t i = 0; i < 3; ++i) {
        const DrawingPicture &p = w.pictures[i];
        const PictureEntry &e = list.entries[i];
        EXPECT_EQ(p.layout, mwformat::PictureLayout::ListEntry);
        EXPECT_EQ(p.pictOffset, at + mwformat::kEntryHeader) << i;
        EXPECT_EQ(p.pictLength, e.pict.size()) << i;
        EXPECT_TRUE(std::equal(e.pict.begin(), e.pict.end(), body.begin() + p.pictOffset)) << i;
        EXPECT_EQ(p.originV, e.originV);
        EXPECT_EQ(p.originH, e.originH);
        EXPECT_EQ(p.left, e.left);
        EXPECT_EQ(p.top, e.top);
        EXPECT_EQ(p.Width(), e.right - e.left);
        EXPECT_EQ(p.Height(), e.bottom - e.top);
        EXPECT_EQ(p.tag, 7);
        EXPECT_EQ(p.one, 1u);
        EXPECT_EQ(p.tag26, 0x26u);
        EXPECT_EQ(mwformat::EntryColumnTop(p), int64_t{e.originV} + e.top);
        EXPECT_EQ(mwformat::EntryX(p), int64_t{e.originH} + e.left);
        at = p.pictOffset + p.pictLength;
    }
    EXPECT_EQ(at, body.size()) << "the last PICT ends at the body's end";
}

TEST(DrawingRecords, ADamagedListKeepsTheEntriesBeforeTheDamage) {
    const struct {
        const char *what;
        int64_t secondLength; // the second entry's stated PICT length; -1 its own
        int64_t count;        // stated entries; -1 the real number
        size_t cut;           // bytes cut off the body's end
        size_t kept;
        DrawingFault fault;
    } cases[] = {
        {"whole", -1, -1, 0, 2, DrawingFault::None},
        {"second PICT one byte too long", 23, -1, 0, 1, DrawingFault::PastBody},
        {"second PICT length huge", 0xFFFFFFF0, -1, 0, 1, DrawingFault::PastBody},
        {"count larger than the entries", -1, 3, 0, 2, DrawingFault::PastBody},
        {"count huge", -1, 0x7FFFFFFF, 0, 2, DrawingFault::PastBody},
        {"count zero", -1, 0, 0, 0, DrawingFault::None},
        {"body ends inside the second header", -1, -1, 22 + 30, 1, DrawingFault::PastBody},
    };
    for (const auto &c : cases) {
        PictureListBody list;
        list.statedCount = c.count;
        list.entries.push_back({0, 0, 0, 0, 30, 20, SmallPict()});
        list.entries.push_back({0, 0, 0, 0, 30, 20, SmallPict()});
        // The table depends on this size: a stated length of 23 is one too many, and a cut of 22 +
        // 30 takes the whole PICT and 30 bytes of its entry's header.
        ASSERT_EQ(list.entries[1].pict.size(), 22u);
        list.entries[1].statedLength = c.secondLength;
        Bytes body = list.Encode();
        body.resize(body.size() - c.cut);
        const Walked w = WalkList(body);
        EXPECT_EQ(w.pictures.size(), c.kept) << c.what;
        EXPECT_EQ(w.fault, c.fault) << c.what;
        // Widened to 64 bits because a 32-bit sum could wrap with a length such as 0xFFFFFFF0 and
        // pass for a small end offset.
        for (const DrawingPicture &p : w.pictures) EXPECT_LE(uint64_t{p.pictOffset} + p.pictLength, body.size()) << c.what;
    }
}

TEST(DrawingRecords, AListShorterThanItsHeaderHasNoEntries) {
    for (size_t length : {size_t{0}, size_t{36}, size_t{40}, size_t{335}}) {
        // Filled with 0xFF so that a count read in spite of the missing bytes would overwrite the
        // 99; on Short the caller's count must stay as it was.
        Bytes body(length, 0xFF);
        uint32_t count = 99;
        EXPECT_EQ(mwformat::DecodeListHeader(body.data(), body.size(), static_cast<uint16_t>(length), &count),
                  DrawingFault::Short)
            << length;
        EXPECT_EQ(count, 99u);
    }
}

// An entry whose span holds fewer bytes than its header is refused even
// when the stated body length would have room.
TEST(DrawingRecords, AnEntryIsReadOnlyFromAWholeHeaderSpan) {
    Bytes entry(mwformat::kEntryHeader - 1, 0);
    DrawingPicture p;
    uint32_t next = 0;
    // Offset 336 of a stated 1000 leaves room, so the short span alone causes the fault. In the
    // next call offset 1001 also lies past the stated length, where an unsigned 1000 - 1001 would
    // wrap to plenty of room.
    EXPECT_EQ(mwformat::DecodeListEntry(entry.data(), entry.size(), 336, 1000, &p, &next), DrawingFault::PastBody);
    EXPECT_EQ(mwformat::DecodeListEntry(entry.data(), entry.size(), 1001, 1000, &p, &next), DrawingFault::PastBody);
}
