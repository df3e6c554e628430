// The cell-grid streamer on files written by the level writer (and a few
// typed by hand), driving a stand-in batch streamer.
#include "streaming/bih_streamer.h"

#include <gtest/gtest.h>

#include <set>

#include "capturing_logger.h"
#include "kqtools/bih_writer.h"
#include "stream_sink_fake.h"
#include "streaming/bih_format.h"

namespace {

namespace sf = kqgame::streaming;

// An 8 x 8 x 1 grid of 100-unit cells with one object inside each cell;
// object r sits in cell r.
struct CityFixture {
    kqtools::BihGrid grid{{0, 0, 0, 800, 800, 100}, {8, 8, 1}};
    std::vector<kqtools::BihObject> objects;

    // Objects are pushed row by row, so object r has r = y * 8 + x, the same number as its cell.
    // Cell (3, 3) holds object 27.
    CityFixture() {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                kqtools::BihObject o;
                o.batchKey = uint32_t(x % 3);
                // The box stays 10 units inside its cell, so that each object is listed in one
                // cell unless a test widens it.
                o.box = {x * 100.f + 10, y * 100.f + 10, 0, x * 100.f + 90, y * 100.f + 90, 50};
                // The size before the push is the object's own index, so each vertex byte names
                // its owner and bytes mixed up between records are noticed.
                o.vertices.assign(24, uint8_t(objects.size()));
                // Six bytes that hold the three 16-bit indices 0, 1 and 2, low byte first.
                o.indices = {0, 0, 1, 0, 2, 0};
                o.word = uint16_t(objects.size());
                objects.push_back(o);
            }
        }
    }
    std::unique_ptr<CBihStreamer> Open(std::string* error = nullptr) const {
        return Open(kqtools::buildBihStruct(grid, kqtools::assignBihCells(grid, objects)),
                    kqtools::buildBihData(objects), error);
    }
    static std::unique_ptr<CBihStreamer> Open(std::vector<uint8_t> structBytes,
                                              std::vector<uint8_t> dataBytes,
                                              std::string* error = nullptr) {
        // Both handles end with this function while the streamer goes on reading object data in
        // Update, so the streamer needs its own hold on the data file.
        auto s = countingFile(std::move(structBytes));
        auto d = countingFile(std::move(dataBytes));
        return CBihStreamer::Create(s.get(), d.get(), error);
    }
};

// Turns offsets into cell numbers: (-1, -1) around (3, 3) gives 2 * 8 + 2 = 18. Nothing is
// clamped, so the offsets must stay inside the 8 x 8 grid, or a column past the edge would become
// a cell of the next row.
std::set<int32_t> cellsAround(int cx, int cy, std::initializer_list<std::pair<int, int>> offsets) {
    std::set<int32_t> out;
    for (auto [dx, dy] : offsets) {
        out.insert((cy + dy) * 8 + cx + dx);
    }
    return out;
}

// One pass around (x, y) with load radius 150 (the 3 x 3 block around the
// point's cell) and keep radius 250 (a 5 x 5 block without its corners).
void streamAt(CBihStreamer& streamer, std::vector<uint8_t>& scratch, float x, float y) {
    // The radii agree with distances between cell centres. A diagonal neighbour is about 141 away
    // and inside 150, a cell two columns over is 200 away and only kept, and a corner of the 5 x 5
    // block is about 283 away and outside 250.
    streamer.SetFocus(x, y, 25, 150, 250);
    streamer.Update(scratch.data(), uint32_t(scratch.size()));
}

// As object r sits in cell r, the tests use this set both for cell numbers and for object indices:
// 18 to 20, 26 to 28 and 34 to 36.
const std::set<int32_t> kNineAround33 = cellsAround(
    3, 3, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}});

TEST(BihStreamer, GapsUseOneThreeOrSevenBytes) {
    // The cases sit on both sides of each limit. A byte 0xFF says that two bytes follow, and
    // 0xFFFF in those says that four more follow. The wider values are stored high byte first, so
    // 255 becomes FF 00 FF.
    const struct {
        uint32_t gap;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0x00, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFE}},
        {65535, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
        {0x01020304, {0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        kqtools::appendBihGap(out, c.gap);
        EXPECT_EQ(out, c.bytes) << c.gap;
    }
}

TEST(BihStreamer, DecodesHandTypedListsOfEveryGapForm) {
    // One cell whose list is typed here, independently of the writer:
    // records 5, 5 + 1 + 254, then + 1 + 255, then + 1 + 65535.
    const std::vector<uint8_t> list = {0x05, 0xFE, 0xFF, 0x00, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
    // The highest record in the list is 66052, and a list that names a record beyond the table is
    // refused, so the table has to be larger than that.
    std::vector<kqtools::BihObject> objects(66200);
    for (auto& o : objects) {
        // Only the record table matters here, because the cell's list is typed by hand.
        o.listed = false;
    }
    kqtools::BihGrid grid{{0, 0, 0, 10, 10, 10}, {1, 1, 1}};
    std::vector<uint8_t> structBytes = kqtools::buildBihStruct(grid, {{}});
    // For one cell the struct file ends with two 4-byte list positions, a start and an end. The
    // end of 0 is cut off and replaced by 12, the length of the typed list, and the list bytes
    // then follow.
    structBytes.resize(structBytes.size() - 4);  // the empty list's end
    const uint32_t end = uint32_t(list.size());
    structBytes.insert(structBytes.end(), {uint8_t(end), 0, 0, 0});
    structBytes.insert(structBytes.end(), list.begin(), list.end());
    std::string error;
    auto streamer = CityFixture::Open(structBytes, kqtools::buildBihData(objects), &error);
    ASSERT_TRUE(streamer) << error;
    // The first value is taken as it is, and each later one adds its gap plus one: 5 + 1 + 254 =
    // 260, 260 + 1 + 255 = 516 and 516 + 1 + 65535 = 66052.
    EXPECT_EQ(streamer->CellRecords(0), (std::vector<uint32_t>{5, 260, 516, 66052}));
}

TEST(BihStreamer, RefusesMalformedFiles) {
    CityFixture city;
    const std::vector<uint8_t> goodStruct =
        kqtools::buildBihStruct(city.grid, kqtools::assignBihCells(city.grid, city.objects));
    const std::vector<uint8_t> goodData = kqtools::buildBihData(city.objects);
    // Takes the bytes by value, so each case damages its own copy and the good files stay intact
    // for the next.
    auto patch = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + int64_t(at));
        return bytes;
    };
    // A 36-byte header and 65 list positions, one for each of the 64 cells and one for the end,
    // put the first list at 36 + 260 = 296.
    const size_t listArea = 36 + 65 * 4;
    // Each list here is a single byte, so the list area has 64 bytes. An end of 255 runs past it,
    // a second start of 240 lies above the third, a lone 0xFF lacks the bytes it announces, and
    // record 0x80 = 128 is outside a table of 64.
    const struct {
        const char* what;
        std::vector<uint8_t> structBytes;
        std::vector<uint8_t> dataBytes;
    } cases[] = {
        {"struct shorter than its header", {goodStruct.begin(), goodStruct.begin() + 30}, goodData},
        {"zero cell count", patch(goodStruct, 28, {0, 0, 0, 0}), goodData},
        {"negative cell count", patch(goodStruct, 24, {0xFF, 0xFF, 0xFF, 0xFF}), goodData},
        {"cell counts beyond the file", patch(goodStruct, 24, {0, 0, 0, 0x40}), goodData},
        {"list starts cut off", {goodStruct.begin(), goodStruct.begin() + 100}, goodData},
        {"last list runs past the area", patch(goodStruct, 36 + 64 * 4, {0xFF, 0, 0, 0}), goodData},
        {"starts decrease", patch(goodStruct, 36 + 4, {0xF0, 0, 0, 0}), goodData},
        {"escape past the list's end", patch(goodStruct, listArea, {0xFF}), goodData},
        {"record beyond the table", patch(goodStruct, listArea, {0x80}), goodData},
        {"data without its count", goodStruct, {1, 0}},
        {"table past the data file", goodStruct, patch(goodData, 0, {0xFF, 0xFF, 0, 0})},
        {"record outside the data file", goodStruct, patch(goodData, 4, {0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a message from an earlier case cannot satisfy the check
        // that this one gave a reason.
        std::string error;
        EXPECT_FALSE(CityFixture::Open(c.structBytes, c.dataBytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The undamaged pair opens, which shows that the refusals above come from the patches.
    EXPECT_TRUE(CityFixture::Open(goodStruct, goodData));
}

TEST(BihStreamer, FirstUpdateMarksTheKeptRegionAndRequestsTheLoadRegion) {
    auto streamer = CityFixture().Open();
    ASSERT_TRUE(streamer);
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    std::vector<uint8_t> scratch(4096);
    streamAt(*streamer, scratch, 350, 350);

    EXPECT_TRUE(streamer->IsComplete());
    EXPECT_EQ(sink.Resident(), kNineAround33);
    EXPECT_TRUE(sink.removed.empty());
    // One Update asks the sink once to load its batches and once to process its queues.
    EXPECT_EQ(sink.loadAllCalls, 1);
    EXPECT_EQ(sink.processCalls, 1);
    int marked = 0;
    for (uint32_t c = 0; c < streamer->GetTotalCellCount(); ++c) {
        const uint16_t state = streamer->GetCellState(c);
        // Column and row distance from cell (3, 3). Cell 18, for example, gives 18 % 8 - 3 = -1
        // and 18 / 8 - 3 = -1.
        const int dx = int(c % 8) - 3, dy = int(c / 8) - 3;
        const bool kept =
            std::abs(dx) <= 2 && std::abs(dy) <= 2 && !(std::abs(dx) == 2 && std::abs(dy) == 2);
        // The mark covers the whole kept region, but the requested flag only the load region. The
        // 21 - 9 = 12 cells between them are marked without having their objects read.
        EXPECT_EQ(state & sf::kBihCellMarkMask, kept ? 1 : 0) << c;
        EXPECT_EQ((state & sf::kBihCellRequested) != 0, kNineAround33.count(int32_t(c)) == 1) << c;
        marked += kept;
    }
    EXPECT_EQ(marked, 21);
    // Each object's bytes arrive intact: the vertices follow the lead.
    for (const FakeObjectSink::Added& a : sink.added) {
        EXPECT_EQ(a.vertices, std::vector<uint8_t>(24, uint8_t(a.objectIndex)));
        EXPECT_EQ(a.indices, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
        // The index modulo 8 is the object's column, and modulo 3 of that is the batch key the
        // fixture gave it: object 27 has column 3 and key 0.
        EXPECT_EQ(a.batchKey, uint32_t(a.objectIndex % 8 % 3));
        EXPECT_EQ(a.flags, 0u);
    }
}

TEST(BihStreamer, StillCameraReleasesAndReadsNothing) {
    auto streamer = CityFixture().Open();
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    std::vector<uint8_t> scratch(4096);
    streamAt(*streamer, scratch, 350, 350);
    const size_t adds = sink.added.size();
    std::vector<uint16_t> states;
    // A snapshot of the full state words. Marks that piled up from pass to pass would differ from
    // it even if no object were added or removed.
    for (uint32_t c = 0; c < streamer->GetTotalCellCount(); ++c) {
        states.push_back(streamer->GetCellState(c));
    }
    for (int i = 0; i < 3; ++i) {
        // No new SetFocus is needed: the focus and radii of the first pass stay in force.
        streamer->Update(scratch.data(), uint32_t(scratch.size()));
    }
    EXPECT_EQ(sink.added.size(), adds);
    EXPECT_TRUE(sink.removed.empty());
    for (uint32_t c = 0; c < streamer->GetTotalCellCount(); ++c) {
        EXPECT_EQ(streamer->GetCellState(c), states[c]) << c;
    }
    for (int32_t r : kNineAround33) {
        EXPECT_EQ(sink.UseCount(r), 1) << r;
    }
}

TEST(BihStreamer, KeepRadiusBelowTheLoadRadiusKeepsWhatWasLoaded) {
    auto streamer = CityFixture().Open();
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    std::vector<uint8_t> scratch(4096);
    for (int i = 0; i < 3; ++i) {
        streamer->SetFocus(350, 350, 25, 250, 150);
        streamer->Update(scratch.data(), uint32_t(scratch.size()));
    }
    // The load radius of 250 reaches the 5 x 5 block without its corners;
    // the unmark pass uses 250 too, so nothing it added is taken away.
    EXPECT_EQ(sink.Resident().size(), 21u);
    EXPECT_TRUE(sink.removed.empty());
    for (uint32_t c = 0; c < streamer->GetTotalCellCount(); ++c) {
        const uint16_t state = streamer->GetCellState(c);
        // Each cell is either marked and requested or neither. A requested cell without a mark
        // would lose its objects, and they would be loaded again on each pass.
        EXPECT_EQ(state & sf::kBihCellMarkMask, (state & sf::kBihCellRequested) ? 1 : 0) << c;
    }
}

TEST(BihStreamer, CameraJumpLeavesOnlyTheNewRegionResident) {
    auto streamer = CityFixture().Open();
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    std::vector<uint8_t> scratch(4096);
    streamAt(*streamer, scratch, 350, 350);
    // To cell (7, 0): the border clamps the block to 2 x 2.
    streamAt(*streamer, scratch, 750, 50);

    // Columns 6 and 7 in rows 0 and 1 give the cells 6, 7, 14 and 15. The nearest old cell, (4,
    // 2), is three columns and two rows away, so no cell of the old block is kept.
    EXPECT_EQ(sink.Resident(), (std::set<int32_t>{6, 7, 14, 15}));
    // The removals are compared as a set, so their order does not matter here.
    EXPECT_EQ(std::set<int32_t>(sink.removed.begin(), sink.removed.end()), kNineAround33);
    for (int32_t c : kNineAround33) {
        // Both the mark and the requested flag must be cleared. A flag left behind would keep the
        // cell from being read again on the jump back.
        EXPECT_EQ(streamer->GetCellState(uint32_t(c)), 0) << c;
    }
    for (int32_t r : {6, 7, 14, 15}) {
        EXPECT_EQ(sink.UseCount(r), 1) << r;
    }
    // Jumping back brings the first block in again, read anew.
    streamAt(*streamer, scratch, 350, 350);
    EXPECT_EQ(sink.Resident(), kNineAround33);
}

TEST(BihStreamer, RecordSharedByTwoCellsIsReadAndCreatedOnce) {
    CityFixture city;
    // Object 27 (cell (3, 3)) spreads into cell (4, 3).
    city.objects[27].box[3] = 450;
    auto data = countingFile(kqtools::buildBihData(city.objects));
    auto structFile = countingFile(
        kqtools::buildBihStruct(city.grid, kqtools::assignBihCells(city.grid, city.objects)));
    auto streamer = CBihStreamer::Create(structFile.get(), data.get());
    ASSERT_TRUE(streamer);
    // Element 3 of the box is its largest x. Moved from 390 to 450, it passes the border at 400,
    // so cell 28 lists record 27 next to its own.
    EXPECT_EQ(streamer->CellRecords(28), (std::vector<uint32_t>{27, 28}));
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    // Drops the reads made while the streamer was created, so that only those of the streaming
    // pass are counted.
    data->reads.clear();
    std::vector<uint8_t> scratch(1 << 16);
    streamAt(*streamer, scratch, 350, 350);
    // Two cells list the object, so it has two uses but is created only once. It can leave only
    // when both cells have let it go.
    EXPECT_EQ(sink.UseCount(27), 2);
    EXPECT_EQ(std::count_if(sink.added.begin(), sink.added.end(),
                            [](const FakeObjectSink::Added& a) { return a.objectIndex == 27; }),
              1);
    // Records are sorted by offset and merged: the scratch holds all nine
    // (rows 2 to 4 lie within one span of the file), so one read brings them.
    EXPECT_EQ(data->reads.size(), 1u);
}

TEST(BihStreamer, RecordLargerThanTheScratchIsReadAloneWithTheWarning) {
    CityFixture city;
    // 5000 vertex bytes cannot fit the scratch of 1024, while the other records still can. The
    // large one must arrive whole all the same.
    city.objects[27].vertices.assign(5000, 7);
    auto streamer = city.Open();
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    vertix::test::ScopedCapture capture;
    std::vector<uint8_t> scratch(1024);
    streamAt(*streamer, scratch, 350, 350);
    EXPECT_EQ(sink.Resident(), kNineAround33);
    EXPECT_EQ(capture->count(
                  "PERFORMANCE WARNING [Lod streaming] : consider growing the streaming thread's "
                  "process buffer heap so that disk read are buffered properly"),
              1);
    const auto big =
        std::find_if(sink.added.begin(), sink.added.end(),
                     [](const FakeObjectSink::Added& a) { return a.objectIndex == 27; });
    // Stops the test before the iterator is dereferenced, should the object never have been added.
    ASSERT_NE(big, sink.added.end());
    EXPECT_EQ(big->vertices, std::vector<uint8_t>(5000, 7));
}

TEST(BihStreamer, FailedCreationIsRetriedWithoutCountingTwice) {
    CityFixture city;
    city.objects[27].box[3] = 450;  // shared by cells 27 and 28
    auto streamer = city.Open();
    FakeObjectSink sink;
    // The sink turns object 27 down, so both cells that list it must be tried again, while object
    // 28 is created as usual.
    sink.refuse = {27};
    streamer->SetObjectSink(&sink);
    std::vector<uint8_t> scratch(1 << 16);
    streamAt(*streamer, scratch, 350, 350);
    EXPECT_FALSE(streamer->IsComplete());
    for (uint32_t cell : {27u, 28u}) {
        // The retry flag stands in place of the requested flag, and the mark stays at 1 because
        // the cells are still within the kept region.
        EXPECT_EQ(streamer->GetCellState(cell), sf::kBihCellRetry | 1) << cell;
    }
    EXPECT_EQ(sink.UseCount(28), 1);

    sink.refuse.clear();
    // The second pass visits cell 28 again, where object 28 is already resident. Only the uses of
    // object 27 may be added, or 28 would end with a count of 2 and stay behind when the camera
    // leaves.
    streamer->Update(scratch.data(), uint32_t(scratch.size()));
    EXPECT_TRUE(streamer->IsComplete());
    EXPECT_EQ(sink.UseCount(27), 2);
    EXPECT_EQ(sink.UseCount(28), 1);  // resident already: not counted again
    EXPECT_EQ(streamer->GetCellState(28), sf::kBihCellRequested | 1);

    // Leaving releases every use exactly once.
    streamAt(*streamer, scratch, 50, 750);
    // The counts of 2 and 1 must both come down to exactly 0, which also shows that the retry
    // added no extra use.
    EXPECT_EQ(sink.UseCount(27), 0);
    EXPECT_EQ(sink.UseCount(28), 0);
}

TEST(BihStreamer, MalformedRecordFailsItsCreationAndIsReportedOnce) {
    CityFixture city;
    std::vector<uint8_t> data = kqtools::buildBihData(city.objects);
    // Record 27 claims another object index.
    const uint32_t offset = data[4 + 27 * 12] | data[5 + 27 * 12] << 8 | data[6 + 27 * 12] << 16;
    // The table follows a 4-byte count with 12 bytes per record, so entry 27 starts at 4 + 27 * 12
    // = 328, and its low three bytes are enough for a file this small. The record there now says
    // 99 where 27 is expected.
    data[offset + sf::kBihRecordObjectOffset] = 99;
    auto streamer = CityFixture::Open(
        kqtools::buildBihStruct(city.grid, kqtools::assignBihCells(city.grid, city.objects)), data);
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    // Starts after the file has been opened, so the message counted below comes from streaming:
    // the bad record is found when it is read, not in Create.
    vertix::test::ScopedCapture capture;
    std::vector<uint8_t> scratch(1 << 16);
    streamAt(*streamer, scratch, 350, 350);
    // A second pass over the same bad record must not log it again.
    streamer->Update(scratch.data(), uint32_t(scratch.size()));
    EXPECT_EQ(sink.UseCount(27), 0);
    // Nine cells are in the load region, and the failure of one record leaves the other eight
    // objects in place.
    EXPECT_EQ(sink.Resident().size(), 8u);
    EXPECT_EQ(capture->count("bih_data.bin: record 27 is malformed"), 1);
}

}  // namespace
