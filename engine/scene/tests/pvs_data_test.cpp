// Visibility-set queries on a hand-made block: cell lookup through the k-d
// tree, view cells chosen by position and by the view ray's exit face, list
// decoding (references, gaps), lazily built rows, and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "vertix/scene/pvs_data.h"

namespace vertix::scene {
namespace {

// Appends little-endian values and remembers where tables start.
class CBlockWriter {
public:
    int32_t here() const { return int32_t(bytes.size()); }
    template <class T>
    void put(T value) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    void putBytes(std::initializer_list<uint8_t> list) { bytes.insert(bytes.end(), list); }
    void putBox(float x0, float y0, float z0, float x1, float y1, float z1) {
        for (float f : {x0, y0, z0, x1, y1, z1}) {
            put(f);
        }
    }
    std::vector<uint8_t> bytes;
};

uint64_t descriptor(uint64_t row, uint64_t id, uint64_t dependencyList) {
    return (row << 60) | (id << 40) | (dependencyList << 20);
}

// Two cells split at x = 0. Cell 0 (x <= 0) has the single view cell 0.
// Cell 1 has view cells 1-3 and a face grid whose +x face is 2 x 2 squares:
// rows along y, columns along z; column 0 (z < 0) is view cell 1, column 1
// view cell 2. Its other faces have no runs.
// Lists: 0 -> ids {0, 2}; 1 -> view cell 0 + gap 0x1234 -> {0x1233, 0x1234};
// 2 -> itself + id 3; 3 -> id 5.
// Objects: 0 -> instances 0, 1; 2 -> 2; 3 -> 3; 5 -> 4; 0x1233 -> 5.
// Instances: 0 row 0 id 10 deps {13, 14}; 1 row 0 id 11; 2 row 0 id 12;
// 3 no id; 4 row 1 id 20; 5 row 1 id 21.
// Rows: 0 holds ids 10-19 (19 not governed), 1 holds 20-29.
Ref<CPVSData> makeTestPVS(std::vector<uint8_t>* bytesOut = nullptr,
                          SPVSLayout* layoutOut = nullptr) {
    CBlockWriter w;
    SPVSLayout l;
    l.treePresent = true;
    l.boundsMin = core::vector3df(-10, -10, -10);
    l.boundsMax = core::vector3df(10, 10, 10);
    l.treeRootOffset = w.here();
    w.put<int32_t>((1 << 2) | 0);  // split x, first child one node on
    w.put(0.0f);
    w.put<int32_t>(3);
    w.put<int32_t>(0);
    w.put<int32_t>(3);
    w.put<int32_t>(1);

    l.cellTableOffset = w.here();
    l.cellCount = 2;
    w.put<int32_t>(0);
    w.put<uint16_t>(1);
    w.put<uint16_t>(0xFFFF);
    w.put<int32_t>(1);
    w.put<uint16_t>(4);
    w.put<uint16_t>(0);

    l.viewCellTableOffset = w.here();
    l.viewCellCount = 4;
    const float cells[4][9] = {{-10, -10, -10, 0, 10, 10, -5, 0, 0},
                               {0, -10, -10, 10, 10, 0, 5, 0, -5},
                               {0, -10, 0, 10, 10, 10, 5, 0, 5},
                               {0, -10, -10, 10, 10, 10, 5, 0, 5}};
    for (const auto& c : cells) {
        for (float f : c) {
            w.put(f);
        }
        for (int i = 0; i < 3; ++i) {
            w.put<int32_t>(0);
        }
    }

    l.faceGridTableOffset = w.here();
    l.faceGridCount = 1;
    w.putBox(0, -10, -10, 10, 10, 10);
    for (int face = 0; face < 6; ++face) {
        w.put<int32_t>(face == 1 ? 0 : 15);
    }
    l.faceGridDataOffset = w.here();
    w.putBytes({0, 1, 2});            // axis order 0, one row run, 2 x 2
    w.putBytes({0, 0, 0, 0x80 | 1});  // rows 0-1 -> column runs right after
    w.putBytes({1, 0, 0, 0});         // column 0 -> view cell 1 + 0
    w.putBytes({2, 0, 1, 0x80 | 1});  // column 1 -> view cell 1 + 1
    w.putBytes({0, 0, 2});            // a face with no runs

    l.visibilityListOffset = w.here();
    const int32_t lists = l.visibilityListOffset + 16;
    for (int32_t o : {0, 4, 12, 17}) {
        w.put<int32_t>(lists + o);
    }
    w.putBytes({0, 1, 2, 0});
    w.putBytes({0x80, 0x00, 0, 255, 0x34, 0x12, 1, 0});
    w.putBytes({0x80, 0x02, 0, 4, 0});
    w.putBytes({0, 6, 0});

    l.dependencyListOffset = w.here();
    l.dependencyListCount = 2;
    w.put<int32_t>(l.dependencyListOffset + 8);
    w.put<int32_t>(l.dependencyListOffset + 20);
    w.put<int32_t>(2);
    w.put<uint32_t>(13);
    w.put<uint32_t>(14);
    w.put<int32_t>(0);

    l.instanceTableOffset = w.here();
    l.instanceCount = 6;
    w.put(descriptor(0, 10, 0));
    w.put(descriptor(0, 11, 1));
    w.put(descriptor(0, 12, 1));
    w.put(descriptor(0, 0xFFFFF, 0));
    w.put(descriptor(1, 20, 1));
    w.put(descriptor(1, 21, 1));

    SPVSObjectTable t;
    t.objects.resize(0x1235);
    t.objects[0] = {0, 2};
    t.objects[2] = {2, 1};
    t.objects[3] = {3, 1};
    t.objects[5] = {4, 1};
    t.objects[0x1233] = {5, 1};
    t.nextInstance = {1, -1, -1, -1, -1, -1};
    t.stackSize = 4;
    t.firstRow = 0;
    t.lastRow = 1;
    t.rows.resize(2);
    t.rows[0].firstId = 10;
    t.rows[0].lastId = 19;
    t.rows[0].governed = {0x7FC00u};  // ids 10-18
    t.rows[1].firstId = 20;
    t.rows[1].lastId = 29;
    t.rows[1].governed = {0x3FF00000u};  // ids 20-29

    if (bytesOut != nullptr) {
        *bytesOut = w.bytes;
    }
    if (layoutOut != nullptr) {
        *layoutOut = l;
    }
    Ref<CPVSData> data(new CPVSData("test"));
    data->setData(w.bytes, l, t);
    return data;
}

const core::vector3df kAlongX(1, 0, 0);
const core::vector3df kUnknown(0, 0, std::numeric_limits<float>::infinity());

bool idDecoded(const SPVSQuery& q, uint32_t id) {
    return (q.visibleIds[id >> 5] >> (id & 31)) & 1u;
}

TEST(PVSData, ASingleViewCellIsDecodedWhenTheCellIsEntered) {
    Ref<CPVSData> data = makeTestPVS();
    SPVSQuery q(data.get());
    EXPECT_EQ(updateViewpoint(q, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NEW_VIEW_CELL);
    EXPECT_EQ(q.currentCell, 0);
    EXPECT_EQ(q.currentViewCell, 0);
    EXPECT_TRUE(idDecoded(q, 0));
    EXPECT_TRUE(idDecoded(q, 2));
    EXPECT_FALSE(idDecoded(q, 1));
    EXPECT_EQ(q.visibleInstanceCount, 3);

    const struct {
        uint32_t id;
        uint32_t row;
        bool visible;
    } cases[] = {
        {10, 0, true},  {13, 0, true},  {14, 0, true},   // instance 0 and its dependencies
        {11, 0, true},  {12, 0, true},  {15, 0, false},  // governed, not seen
        {19, 0, true},                                   // not governed
        {5, 0, true},   {30, 1, true},                   // outside the rows' ranges
        {20, 1, false}, {21, 1, false}, {10, 2, false},  // no row 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isObjectVisible(q, c.id, c.row), c.visible) << c.id << " " << c.row;
    }

    // The same viewpoint again, and another one in the same cell, keep it all.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(-5, 0, 0), kAlongX), EPVSU_SAME_CELL);
    EXPECT_EQ(updateViewpoint(q, core::vector3df(-6, 1, 0), kAlongX), EPVSU_SAME_CELL);
    EXPECT_TRUE(q.rows[0].built);
}

TEST(PVSData, TheViewRayPicksTheViewCellOfItsExitSquare) {
    Ref<CPVSData> data = makeTestPVS();
    SPVSQuery q(data.get());
    ASSERT_EQ(updateViewpoint(q, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NEW_VIEW_CELL);
    ASSERT_TRUE(isObjectVisible(q, 10, 0));
    // Leaves cell 1 through +x at z = -5: column 0, view cell 1, which also
    // pulls in view cell 0's list.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(5, 0, -5), kAlongX), EPVSU_NEW_VIEW_CELL);
    EXPECT_EQ(q.currentViewCell, 1);
    // The gap 255 0x34 0x12 moved the running id from 0xffff to 0x1233.
    EXPECT_TRUE(idDecoded(q, 0x1233));
    EXPECT_TRUE(idDecoded(q, 0x1234));
    EXPECT_TRUE(idDecoded(q, 0));
    EXPECT_EQ(q.visibleInstanceCount, 4);
    // Rows were dropped with the change and rebuild on demand.
    EXPECT_FALSE(q.rows[0].built);
    EXPECT_TRUE(isObjectVisible(q, 21, 1));
    EXPECT_FALSE(isObjectVisible(q, 20, 1));
    EXPECT_TRUE(isObjectVisible(q, 12, 0));

    // Within the same cell the view cell stays, whatever the ray would say.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(5, 0, 5), kAlongX), EPVSU_SAME_CELL);
    EXPECT_EQ(q.currentViewCell, 1);

    // A fresh query there: column 1, view cell 2.
    SPVSQuery other(data.get());
    EXPECT_EQ(updateViewpoint(other, core::vector3df(5, 0, 5), kAlongX), EPVSU_NEW_VIEW_CELL);
    EXPECT_EQ(other.currentViewCell, 2);
}

TEST(PVSData, WithoutADirectionTheNearestContainingViewCellWins) {
    Ref<CPVSData> data = makeTestPVS();
    SPVSQuery q(data.get());
    // View cells 2 and 3 both hold the point at distance 0: the lower index.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(5, 0, 5), core::vector3df(1e-7f, 0, -1e-7f)),
              EPVSU_NEW_VIEW_CELL);
    EXPECT_EQ(q.currentViewCell, 2);
    // View cell 2 references itself: decoded once, and its only id's instance
    // has no object id, so no row holds anything.
    EXPECT_TRUE(idDecoded(q, 3));
    EXPECT_EQ(q.visibleInstanceCount, 1);
    EXPECT_FALSE(isObjectVisible(q, 10, 0));
    EXPECT_TRUE(isObjectVisible(q, 19, 0));

    // An unknown direction on the first call has no previous position: the
    // way back is zero, so the position decides too.
    SPVSQuery first(data.get());
    EXPECT_EQ(updateViewpoint(first, core::vector3df(5, 0, -5), kUnknown), EPVSU_NEW_VIEW_CELL);
    EXPECT_EQ(first.currentViewCell, 1);
}

TEST(PVSData, NoViewCellMeansGovernedObjectsAreHidden) {
    Ref<CPVSData> data = makeTestPVS();
    SPVSQuery q(data.get());
    ASSERT_EQ(updateViewpoint(q, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NEW_VIEW_CELL);
    // Unknown direction: the way back to (-5, 0, 0) leaves through -x, a
    // face with no runs.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(5, 0, -2), kUnknown), EPVSU_NOTHING_KNOWN);
    EXPECT_EQ(q.currentCell, 1);
    EXPECT_EQ(q.currentViewCell, -1);
    EXPECT_FALSE(isObjectVisible(q, 10, 0));
    EXPECT_FALSE(isObjectVisible(q, 21, 1));
    EXPECT_TRUE(isObjectVisible(q, 19, 0));
    EXPECT_TRUE(isObjectVisible(q, 9, 0));
    // Same cell, still nothing known.
    EXPECT_EQ(updateViewpoint(q, core::vector3df(6, 0, -2), kAlongX), EPVSU_NOTHING_KNOWN);

    // Outside the bounds.
    SPVSQuery outside(data.get());
    EXPECT_EQ(updateViewpoint(outside, core::vector3df(50, 0, 0), kAlongX), EPVSU_NOTHING_KNOWN);
    EXPECT_EQ(outside.currentCell, -1);
    EXPECT_FALSE(isObjectVisible(outside, 10, 0));
    // Bounds are inclusive.
    EXPECT_EQ(findCell(*data, core::vector3df(10, 10, 10)), 1);
    EXPECT_EQ(findCell(*data, core::vector3df(0, 0, 0)), 0);

    // No tree.
    std::vector<uint8_t> bytes;
    SPVSLayout layout;
    makeTestPVS(&bytes, &layout);
    layout.treePresent = false;
    Ref<CPVSData> treeless(new CPVSData("treeless"));
    treeless->setData(bytes, layout, data->getObjects());
    SPVSQuery none(treeless.get());
    EXPECT_EQ(updateViewpoint(none, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NOTHING_KNOWN);

    SPVSQuery empty;
    EXPECT_EQ(updateViewpoint(empty, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NOTHING_KNOWN);
    EXPECT_FALSE(isObjectVisible(empty, 10, 0));
}

// Runs every kind of query over a block; answers the view cells found.
std::vector<int32_t> pvsQueryAll(CPVSData* data) {
    std::vector<int32_t> found;
    const core::vector3df points[] = {{-5, 0, 0}, {5, 0, -5}, {5, 0, 5}, {5, 5, 5}, {-1, -9, 9}};
    const core::vector3df directions[] = {kAlongX, {0, 0, 0}, kUnknown, {-1, 0.5f, 0.25f}};
    for (const core::vector3df& d : directions) {
        SPVSQuery q(data);
        for (const core::vector3df& p : points) {
            updateViewpoint(q, p, d);
            found.push_back(q.currentViewCell);
            for (uint32_t row = 0; row < 3; ++row) {
                for (uint32_t id = 9; id < 31; ++id) {
                    isObjectVisible(q, id, row);
                }
            }
        }
    }
    return found;
}

TEST(PVSData, DamagedBlocksNeverReadOutsideThemselves) {
    std::vector<uint8_t> bytes;
    SPVSLayout layout;
    Ref<CPVSData> whole = makeTestPVS(&bytes, &layout);
    const std::vector<int32_t> intact = pvsQueryAll(whole.get());
    // Every truncation: each query stays inside what is left.
    for (size_t n = 0; n < bytes.size(); ++n) {
        Ref<CPVSData> cut(new CPVSData("cut"));
        cut->setData(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), layout,
                     whole->getObjects());
        pvsQueryAll(cut.get());
    }
    // Every byte set to each of a few values.
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[i] = v;
            Ref<CPVSData> d(new CPVSData("damaged"));
            d->setData(damaged, layout, whole->getObjects());
            pvsQueryAll(d.get());
        }
    }
    EXPECT_EQ(pvsQueryAll(whole.get()), intact);
}

TEST(PVSData, MalformedTablesGiveNoViewCell) {
    std::vector<uint8_t> bytes;
    SPVSLayout layout;
    Ref<CPVSData> good = makeTestPVS(&bytes, &layout);
    struct SCase {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, SPVSLayout&);
        core::vector3df position;
        int32_t viewCell;
    };
    const SCase cases[] = {
        {"tree node pointing at itself",
         [](std::vector<uint8_t>& b, SPVSLayout& l) { std::memset(&b[l.treeRootOffset], 0, 4); },
         {-5, 0, 0},
         -1},
        {"tree child beyond the block",
         [](std::vector<uint8_t>& b, SPVSLayout& l) {
             const int32_t far = (1 << 20) << 2;
             std::memcpy(&b[l.treeRootOffset], &far, 4);
         },
         {-5, 0, 0},
         -1},
        {"leaf naming a cell past the table",
         [](std::vector<uint8_t>& b, SPVSLayout& l) {
             const int32_t cell = 7;
             std::memcpy(&b[l.treeRootOffset + 12], &cell, 4);
         },
         {-5, 0, 0},
         -1},
        {"face grid past its table",
         [](std::vector<uint8_t>&, SPVSLayout& l) { l.faceGridCount = 0; },
         {5, 0, -5},
         -1},
        {"face offset outside the block",
         [](std::vector<uint8_t>& b, SPVSLayout& l) {
             const int32_t far = -100000;
             std::memcpy(&b[l.faceGridTableOffset + 28], &far, 4);
         },
         {5, 0, -5},
         -1},
        {"column list offset past the end",
         [](std::vector<uint8_t>& b, SPVSLayout& l) {
             b[l.faceGridDataOffset + 3] = 0xFF;
             b[l.faceGridDataOffset + 4] = 0xFF;
         },
         {5, 0, -5},
         -1},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> b = bytes;
        SPVSLayout l = layout;
        c.damage(b, l);
        Ref<CPVSData> d(new CPVSData("bad"));
        d->setData(b, l, good->getObjects());
        SPVSQuery q(d.get());
        updateViewpoint(q, c.position, kAlongX);
        EXPECT_EQ(q.currentViewCell, c.viewCell) << c.what;
        EXPECT_FALSE(isObjectVisible(q, 10, 0)) << c.what;
    }

    // A view cell list that runs off the end of the block decodes what it can.
    std::vector<uint8_t> b = bytes;
    b.resize(size_t(layout.visibilityListOffset) + 16 + 3);  // view cell 0: "0 1 2"
    Ref<CPVSData> shortList(new CPVSData("short"));
    shortList->setData(b, layout, good->getObjects());
    SPVSQuery q(shortList.get());
    EXPECT_EQ(updateViewpoint(q, core::vector3df(-5, 0, 0), kAlongX), EPVSU_NEW_VIEW_CELL);
    EXPECT_TRUE(idDecoded(q, 0));
    EXPECT_TRUE(idDecoded(q, 2));
    // Its instances' descriptors are gone with the rest of the block.
    EXPECT_FALSE(isObjectVisible(q, 10, 0));
}

}  // namespace
}  // namespace vertix::scene
