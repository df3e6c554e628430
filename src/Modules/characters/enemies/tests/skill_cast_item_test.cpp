// Cast items: their table (written by table_compile from the demo's source
// and packed by hand), the flight arithmetic, the option texts, and items
// flying, arcing, landing, hitting and leaving children in a world of
// recording services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bosses/boss_screen_effects.h"
#include "bosses/skill_cast_item.h"
#include "cast_item_fixture.h"
#include "combat.h"
#include "graph_instance.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "platform/image.h"
#include "variant.h"

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << FormatVec(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << FormatVec(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << FormatVec(actual);
}

}  // namespace

// --- The table ---

TEST(SkillCastItemTable, HandPackedRecordMatchesTheLayoutFileAndTheReader) {
    // Every int field holds its own number and every text "tN": a field read
    // in the wrong place shows at once.
    std::vector<uint8_t> packed;
    PutInt(packed, 1);
    std::string row;
    for (int field = 1; field <= 37; ++field) {
        const bool text = cast_item_layout::kFields[static_cast<size_t>(field - 1)] == 't';
        if (text) {
            PutText(packed, "t" + std::to_string(field));
            row += "\"t" + std::to_string(field) + "\" ";
        } else {
            PutInt(packed, field);
            row += std::to_string(field) + " ";
        }
    }
    EXPECT_EQ(WriteEnemyTable("SkillCastItems", (row + "\n").c_str()), packed);

    MemStream stream(packed);
    std::vector<CSkillCastItemRecord> records;
    std::string error;
    ASSERT_TRUE(ReadSkillCastItems(stream, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    const CSkillCastItemRecord& r = records[0];
    EXPECT_EQ(r.graph, "t1");
    EXPECT_EQ(r.acceleration, 2);
    EXPECT_EQ(r.options, "t4");
    EXPECT_EQ(r.hintEffect, "t5");
    EXPECT_EQ(r.mainEffect, "t8");
    EXPECT_EQ(r.box, "t12");
    EXPECT_EQ(r.hitInterval, 13);
    EXPECT_EQ(r.landingSounds, "t18");
    EXPECT_EQ(r.childMode, 22);
    EXPECT_EQ(r.laterDamage, 26);
    EXPECT_EQ(r.reserved, 27);
    EXPECT_EQ(r.id, 29);
    EXPECT_EQ(r.model, "t30");
    EXPECT_EQ(r.launchNodes, "t31");
    EXPECT_EQ(r.whoosh, "t32");
    EXPECT_EQ(r.hitValue13, 33);
    EXPECT_EQ(r.speed, 34);
    EXPECT_EQ(r.beam, 36);
    EXPECT_EQ(r.flyingEffect, "t37");
}

TEST(SkillCastItemTable, DemoItemsAndTheFirstRecordOfAnIdWins) {
    MemStream stream(WriteEnemyTable("SkillCastItems"));
    SkillCastItemTable table;
    std::string error;
    ASSERT_TRUE(ReadSkillCastItems(stream, table.records, error)) << error;
    ASSERT_EQ(table.records.size(), DemoRowCount("SkillCastItems"));
    EXPECT_EQ(table.Find(2)->upArc, 300);
    EXPECT_EQ(table.Find(2)->childId, 6);
    EXPECT_EQ(table.Find(3)->homingTime, -1);
    EXPECT_EQ(table.Find(5)->beam, 1);
    EXPECT_EQ(table.Find(5)->options, "Sbase:0,0,1|Ebase:0,0,1|len:680|colignoreobject");
    EXPECT_EQ(table.Find(6)->options, "Aevt_Die:zone_fade");
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_EQ(SkillCastItemTable::Instance(), &table);

    table.records.push_back(table.records[0]);
    table.records.back().speed = 1;
    EXPECT_EQ(table.Find(1)->speed, 1500);
}

TEST(SkillCastItemTable, DamagedFilesKeepTheWholeRecordsBefore) {
    const std::vector<uint8_t> good = WriteEnemyTable("SkillCastItems");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t kept;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = good;
        bytes[0] = 0xFF;  // 255 records claimed in a file of fewer
        cases.push_back({"count beyond the file", bytes, 0});
    }
    cases.push_back(
        {"cut inside the last record", std::vector<uint8_t>(good.begin(), good.end() - 3),
         DemoRowCount("SkillCastItems") - 1});
    {
        // The first record's graph text claims 2 GB.
        std::vector<uint8_t> bytes = good;
        bytes[4] = 0xFF;
        bytes[5] = 0xFF;
        bytes[6] = 0xFF;
        bytes[7] = 0x7F;
        cases.push_back({"text longer than the file", bytes, 0});
    }
    {
        std::vector<uint8_t> bytes = good;
        bytes[7] = 0x80;  // a negative text length
        cases.push_back({"negative text length", bytes, 0});
    }
    for (const Case& c : cases) {
        MemStream stream(c.bytes);
        std::vector<CSkillCastItemRecord> records;
        std::string error;
        EXPECT_FALSE(ReadSkillCastItems(stream, records, error)) << c.name;
        EXPECT_NE(error.find("SkillCastItems.bin"), std::string::npos) << c.name;
        EXPECT_EQ(records.size(), c.kept) << c.name;
    }
}

class SkillCastItemLoad : public EnemyTableFiles {};

TEST_F(SkillCastItemLoad, LoadsTheFileAndWarnsWhenItIsMissing) {
    SkillCastItemTable table;
    table.records.resize(3);
    EXPECT_FALSE(LoadSkillCastItems(table));
    EXPECT_TRUE(table.records.empty());
    EXPECT_TRUE(Logged("SkillCastItems.bin cannot be opened"));

    files_->add("SkillCastItems.bin", WriteEnemyTable("SkillCastItems"));
    EXPECT_TRUE(LoadSkillCastItems(table));
    EXPECT_EQ(table.records.size(), DemoRowCount("SkillCastItems"));
    EXPECT_TRUE(LoadSkillCastItems(table));
    EXPECT_EQ(table.records.size(), DemoRowCount("SkillCastItems"));
}

// --- Arithmetic and texts ---

TEST(CastItemMath, FlightTime) {
    struct Case {
        float speed, acceleration, distance, seconds;
    } const cases[] = {
        {500, 0, 1000, 2.0f},      {0, 200, 400, 2.0f},  // from the acceleration alone
        {100, 100, 150, 1.0f},                           // v t + a t^2 / 2
        {100, -50, 50, 0.585786f},                       // decelerating, arrives before stopping
        {100, -50, 1000, 0.0f},                          // stops short: no real root
        {0, 0, 1000, 0.0f},                              // neither speed nor acceleration
        {300, 100, 0, 0.0f},                             // already there
        {-100, 0, 1000, 0.0f},                           // a negative time is no flight
    };
    for (const Case& c : cases) {
        const float t = CastItemFlightTime(c.speed, c.acceleration, c.distance);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_NEAR(t, c.seconds, 1e-4f) << c.speed << " " << c.acceleration << " " << c.distance;
    }
}

TEST(CastItemMath, BoxProbeGridIsCentredOnTheFrontFace) {
    EXPECT_EQ(CastItemBoxPoints(40, 60, 20).size(), 1u);  // 20 high: no grid row
    const std::vector<Vec3> grid = CastItemBoxPoints(100, 60, 100);
    const Vec3 expected[] = {
        {0, -30, 0}, {-25, -30, 25}, {25, -30, 25}, {-25, -30, -25}, {25, -30, -25}};
    ASSERT_EQ(grid.size(), 5u);
    for (size_t i = 0; i < grid.size(); ++i) {
        ExpectNear(grid[i], expected[i], 0.0f);
    }
    EXPECT_EQ(CastItemBoxPoints(175, 0, 75).size(), 1u + 4u * 2u);
    // Sizes from the data are bounded; nonsense gives the centre alone.
    EXPECT_EQ(CastItemBoxPoints(1e30f, 0, 1e30f).size(), 1u + 64u * 64u);
    EXPECT_EQ(CastItemBoxPoints(NAN, 0, 100).size(), 1u);
    EXPECT_EQ(CastItemBoxPoints(-500, 0, 100).size(), 1u);
}

TEST(CastItemOptionsText, KeySeparatorValue) {
    struct Case {
        const char* text;
        Vec3 start, end;
        int32_t length;
    } const cases[] = {
        {"Sbase:0,0,1|Ebase:0,1,0|len:680.9", {0, 0, 1}, {0, 1, 0}, 680},
        // Any one character separates; a key anywhere in the entry counts.
        {"xSbase=1,0,0|Ebase 0,0,-1", {1, 0, 0}, {0, 0, -1}, 7},
        // Other than three numbers: ignored.
        {"Sbase:1,2|Ebase:1,2,3,4|len", {9, 9, 9}, {9, 9, 9}, 0},
        {"Sbase", {9, 9, 9}, {9, 9, 9}, 7},
        // The first key an entry holds decides.
        {"Sbase:0,0,1,len:5", {9, 9, 9}, {9, 9, 9}, 7},
        {"len:1e30", {9, 9, 9}, {9, 9, 9}, 2147483647},
        {"", {9, 9, 9}, {9, 9, 9}, 7},
    };
    for (const Case& c : cases) {
        CastItemOptions options;
        options.startAxis = Vec3(9, 9, 9);
        options.endAxis = Vec3(9, 9, 9);
        options.beamLength = 7;
        ParseCastItemOptions(c.text, options);
        SCOPED_TRACE(c.text);
        ExpectNear(options.startAxis, c.start, 0.0f);
        ExpectNear(options.endAxis, c.end, 0.0f);
        EXPECT_EQ(options.beamLength, c.length);
    }
}

TEST(CastItemOptionsText, DieEventsFromTheTenthCharacter) {
    EXPECT_EQ(CastItemDieEvents("Aevt_Die:zone_fade|len:5|Aevt_Die|Aevt_Die_boom"),
              (std::vector<std::string>{"zone_fade", "boom"}));
    EXPECT_EQ(CastItemDieEvents("Aevt_Die:"), (std::vector<std::string>{""}));
    EXPECT_TRUE(CastItemDieEvents("").empty());
}

// --- Flight ---

using CastItemFlight = CastItemWorld;

TEST_F(CastItemFlight, HalfFlightEndsOnTheExcessTimeOnly) {
    UseDemoRows();
    // Bolt 1: 1500 units a second to a point 1500 away; half flight 500 ms.
    CSkillCastItem* bolt = Launch(1, Vec3(0, 0, 100), Vec3(1500, 0, 100));
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->halfFlightTime, 500);
    EXPECT_TRUE(bolt->faceMovement);
    bolt->Update(300);
    EXPECT_NEAR(bolt->position.x, 450.0f, 1e-2f);
    // 600 ms in: the half flight ended 100 ms ago, and this frame moves by
    // those 100 ms alone.
    bolt->Update(300);
    EXPECT_NEAR(bolt->position.x, 600.0f, 1e-2f);
    EXPECT_EQ(bolt->halfFlightClock, 0);
    EXPECT_EQ(bolt->halfFlights, 1);
    // The model's start axis (0, -1, 0) now points along the flight.
    EXPECT_NEAR(bolt->forward.x, 1.0f, 1e-4f);
}

TEST_F(CastItemFlight, IntegerSpeedLosesGainsBelowOne) {
    UseRows(CastItemRow({{29, "10"}, {34, "1"}, {2, "10"}}) +
            CastItemRow({{29, "11"}, {34, "0"}, {2, "200"}}) +
            CastItemRow({{29, "12"}, {34, "100"}, {2, "100"}}));
    struct Case {
        int32_t id;
        int32_t speedAfter;
        bool moves;
    } const cases[] = {{10, 1, true}, {11, 0, false}, {12, 101, true}};
    for (const Case& c : cases) {
        CSkillCastItem* item = Launch(c.id, Vec3(0, 0, 0), Vec3(1000, 0, 0));
        ASSERT_NE(item, nullptr);
        item->Update(16);
        EXPECT_EQ(item->speed, c.speedAfter) << c.id;
        EXPECT_EQ(item->position.x > 0.0f, c.moves) << c.id;
    }
}

TEST_F(CastItemFlight, ArcPeaksAtHalfFlightAndReturnsThenMirrors) {
    UseDemoRows();
    // Rock 2: 900 a second to a point 900 away, 150 aside and 300 up at
    // half the flight.
    CSkillCastItem* rock = Launch(2, Vec3(0, 0, 0), Vec3(900, 0, 0));
    ASSERT_NE(rock, nullptr);
    ExpectNear(rock->lateralAxis, Vec3(0, -600, 1200) / Vec3(0, -600, 1200).getLength(), 1e-5f);
    std::vector<Vec3> path{rock->position};
    for (int frame = 0; frame < 150; ++frame) {
        rock->Update(10);
        path.push_back(rock->position);
    }
    // The frame that ends a half flight moves by the time past the half
    // alone (none here): the top is reached a frame later, at 500 ms of
    // movement.
    EXPECT_NEAR(path[49].x, 441.0f, 1e-2f);
    ExpectNear(path[50], path[49], 0.0f);
    ExpectNear(path[51], Vec3(450, -150, 300), 0.5f);
    // Each lost frame leaves the item short of the target when the arc
    // restarts, mirrored: it weaves to the other side.
    EXPECT_NEAR(path[100].x, 882.0f, 1e-2f);
    EXPECT_GT(path[150].y, 100.0f);
    EXPECT_LT(path[150].z, -200.0f);
}

TEST_F(CastItemFlight, DegenerateFlightsStayFinite) {
    // An arc to the launch point itself, and a deceleration that stops short.
    UseRows(CastItemRow({{29, "20"}, {34, "500"}, {19, "100"}, {20, "100"}}) +
            CastItemRow({{29, "21"}, {34, "100"}, {2, "-50"}}));
    CSkillCastItem* still = Launch(20, Vec3(10, 10, 10), Vec3(10, 10, 10));
    CSkillCastItem* slowing = Launch(21, Vec3(0, 0, 0), Vec3(1000, 0, 0));
    ASSERT_TRUE(still != nullptr && slowing != nullptr);
    EXPECT_EQ(still->halfFlightTime, 0);
    EXPECT_EQ(still->lateralSpeed, 0.0f);
    EXPECT_EQ(slowing->halfFlightTime, 0);
    for (int frame = 0; frame < 10; ++frame) {
        still->Update(16);
        slowing->Update(16);
    }
    EXPECT_TRUE(std::isfinite(still->position.x + still->position.y + still->position.z));
    EXPECT_TRUE(std::isfinite(slowing->position.x));
    EXPECT_GT(slowing->position.x, 0.0f);
}

// Draws the demo's arced rock seen from above (left) and from the side
// (right) into a PNG in the build folder, and checks the curve it drew.
TEST_F(CastItemFlight, ArcedPathPlot) {
    UseDemoRows();
    constexpr int kSize = 128;
    platform::Image image;
    image.width = 2 * kSize;
    image.height = kSize;
    image.rgba.assign(static_cast<size_t>(image.width * image.height) * 4, 255);
    auto plot = [&](int panel, float u, float v, uint8_t r, uint8_t g, uint8_t b) {
        // 900 units across a panel; v from -450 to 450 up the panel.
        const int x = panel * kSize + static_cast<int>(u / 900.0f * (kSize - 1));
        const int y = kSize / 2 - static_cast<int>(v / 900.0f * (kSize - 1));
        if (x < panel * kSize || x >= (panel + 1) * kSize || y < 0 || y >= kSize) {
            return;
        }
        uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
    };
    CSkillCastItem* rock = Launch(2, Vec3(0, 0, 0), Vec3(900, 0, 0));
    ASSERT_NE(rock, nullptr);
    float highest = 0.0f;
    for (int frame = 0; frame <= 100; ++frame) {
        plot(0, rock->position.x, rock->position.y, 200, 0, 0);
        plot(1, rock->position.x, rock->position.z, 0, 0, 200);
        highest = std::max(highest, rock->position.z);
        rock->Update(10);
    }
    EXPECT_NEAR(highest, 300.0f, 1.0f);
    const std::string path = "cast_item_arc.png";
    ASSERT_TRUE(platform::WritePng(path, image));
    platform::Image back;
    ASSERT_TRUE(platform::ReadPng(path, back));
    EXPECT_EQ(back.width, 2 * kSize);
    // The side view's top point (x 450, z 300) is drawn blue.
    const int topX = kSize + static_cast<int>(450.0f / 900.0f * (kSize - 1));
    const int topY = kSize / 2 - static_cast<int>(300.0f / 900.0f * (kSize - 1));
    bool blueNearTop = false;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            blueNearTop |= back.Pixel(topX + dx, topY + dy) == 0xFFC80000u;
        }
    }
    EXPECT_TRUE(blueNearTop);
}

// --- Landing ---

using CastItemLanding = CastItemWorld;

TEST_F(CastItemLanding, NeedsTheSurfaceToFaceTheFlight) {
    UseRows(CastItemRow({{29, "30"}, {34, "1000"}, {3, "1"}}));
    world_.collision.hasGround = true;
    world_.collision.groundZ = 0.0f;
    struct Case {
        Vec3 from, to;
        bool lands;
    } const cases[] = {
        {{50, 0, 100}, {50, 0, -500}, true},   // falling onto the ground's top
        {{50, 0, -100}, {50, 0, 500}, false},  // rising through it from below
    };
    for (const Case& c : cases) {
        CSkillCastItem* item = Launch(30, c.from, c.to);
        ASSERT_NE(item, nullptr);
        for (int frame = 0; frame < 20 && item->landingPoint.getLength() == 0.0f; ++frame) {
            item->Update(16);
        }
        EXPECT_EQ(item->landingPoint.getLength() > 0.0f, c.lands) << FormatVec(c.from);
        if (c.lands) {
            ExpectNear(item->landingPoint, Vec3(50, 0, 0), 1e-3f);
            ExpectNear(item->position, Vec3(50, 0, 0), 1e-3f);
        }
    }
}

TEST_F(CastItemLanding, LandingPlaysSoundsEndsAndLeavesItsChild) {
    UseDemoRows();
    world_.collision.hasGround = true;
    world_.collision.groundZ = 0.0f;
    CSkillCastItem* rock = Launch(2, Vec3(0, 0, 400), Vec3(600, 0, -200));
    ASSERT_NE(rock, nullptr);
    for (int frame = 0; frame < 200 && rock->landingPoint.getLength() == 0.0f; ++frame) {
        rock->Update(10);
    }
    // Landed with a single application: it can hurt no more.
    ASSERT_GT(rock->landingPoint.getLength(), 0.0f);
    EXPECT_FALSE(rock->hitActive);
    EXPECT_NEAR(rock->landingPoint.z, 0.0f, 1e-3f);
    EXPECT_EQ(LogCount("sound.Play ev_sfx_rock_land"), 1);
    EXPECT_EQ(LogCount("sound.Play ev_sfx_debris"), 1);
    // End on landing with no interval: the object manager takes it next.
    EXPECT_EQ(rock->timeBeforeSleep, 0);
    EXPECT_EQ(rock->speed, 0);
    // Child mode 2: the danger zone 6 where the rock landed, aimed at no
    // point and facing the flight flattened.
    CSkillCastItem* zone = nullptr;
    for (CSkillCastItem* item : Items()) {
        zone = item->castId == 6 ? item : zone;
    }
    ASSERT_NE(zone, nullptr);
    ExpectNear(zone->position, rock->landingPoint, 1e-3f);
    ExpectNear(zone->targetPoint, Vec3(), 0.0f);
    EXPECT_TRUE(zone->hitActive);
    EXPECT_EQ(rock->direction.z, 0.0f);
}

TEST_F(CastItemLanding, AnItemThatNeverMovedTestsFromItsLaunchPoint) {
    // A still item that checks for hits: a test from the origin would cross
    // the ground at 50 and land it there.
    UseRows(CastItemRow({{29, "31"}, {3, "1"}}));
    world_.collision.hasGround = true;
    world_.collision.groundZ = 50.0f;
    CSkillCastItem* item = Launch(31, Vec3(0, 0, 100));
    ASSERT_NE(item, nullptr);
    for (int frame = 0; frame < 5; ++frame) {
        item->Update(16);
    }
    EXPECT_FALSE(item->hitActive);
    ExpectNear(item->position, Vec3(0, 0, 100), 0.0f);
}

TEST_F(CastItemLanding, FrontFaceProbesLandBeforeTheCentreDoes) {
    // The same low, shallow flight with and without a 100 x 60 x 100 box:
    // the box's lower probes meet the ground while the centre is above it.
    UseRows(CastItemRow({{29, "32"}, {34, "1000"}, {3, "1"}}) +
            CastItemRow({{29, "33"}, {34, "1000"}, {3, "1"}, {12, "100,60,100"}}));
    world_.collision.hasGround = true;
    world_.collision.groundZ = 0.0f;
    int32_t framesToLand[2] = {0, 0};
    for (int32_t id : {32, 33}) {
        CSkillCastItem* item = Launch(id, Vec3(0, 0, 60), Vec3(1000, 0, -60));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->boxPoints.size(), id == 32 ? 0u : 5u);
        int32_t& frames = framesToLand[id - 32];
        while (frames < 200 && item->landingPoint.getLength() == 0.0f) {
            item->Update(16);
            ++frames;
        }
        EXPECT_NEAR(item->landingPoint.z, 0.0f, 1e-3f) << id;
    }
    EXPECT_LT(framesToLand[1], framesToLand[0]);
}

// --- Hits ---

using CastItemHits = CastItemWorld;

TEST_F(CastItemHits, ApplicationsFollowIntervalAndLife) {
    // 40: one application (no interval, no life); 41: every 200 ms for
    // 1500 ms, 20 then 10 damage.
    UseRows(
        CastItemRow(
            {{29, "40"}, {11, "1"}, {10, "500"}, {7, "180"}, {9, "100"}, {25, "4"}, {16, "5"}}) +
        CastItemRow({{29, "41"},
                     {11, "1"},
                     {10, "500"},
                     {7, "180"},
                     {9, "100"},
                     {25, "4"},
                     {13, "200"},
                     {17, "1500"},
                     {16, "20"},
                     {26, "10"}}));
    // 40 stops hurting after its one application; 41 is ended by its life.
    struct Case {
        int32_t id;
        float hpLeft;
        bool activeAfter;
        int32_t sleepAfter;
    } const cases[] = {{40, 95.0f, false, -1}, {41, 100.0f - 20.0f - 7 * 10.0f, true, 0}};
    for (const Case& c : cases) {
        CGameObject* victim = Fighter(40000, Vec3(0, 100, 0), 1);
        ASSERT_NE(victim, nullptr);
        CSkillCastItem* item = Launch(c.id, Vec3(0, 0, 0));
        ASSERT_NE(item, nullptr);
        // Until its life ends; then the object manager takes it.
        for (int frame = 0; frame < 20 && item->timeBeforeSleep != 0; ++frame) {
            item->Update(100);
        }
        EXPECT_FLOAT_EQ(static_cast<CCharacterCombat&>(*victim->combat).hp, c.hpLeft) << c.id;
        EXPECT_EQ(item->hitActive, c.activeAfter) << c.id;
        EXPECT_EQ(item->timeBeforeSleep, c.sleepAfter) << c.id;
        EXPECT_FALSE(item->firstHit);
        victim->SetSleepTime(0);
        item->SetSleepTime(0);
        world_.manager->FlushDeadObjects();
    }
}

TEST_F(CastItemHits, PushItemHoldsTheHeroThenLetsGo) {
    UseRows(
        CastItemRow({{29, "19"}, {11, "1"}, {13, "1000"}, {17, "3000"}, {10, "-1"}, {25, "4"}}));
    CSkillCastItem* item = Launch(19, Vec3(0, 0, 0));
    ASSERT_NE(item, nullptr);
    CMotionComponent& push = *hero_->motion;
    item->Update(16);
    EXPECT_TRUE(push.pullOn);
    EXPECT_EQ(push.pullStrength, 300.0f);
    EXPECT_TRUE(push.pullAway);
    EXPECT_EQ(item->pushTimer, 500);
    // Through the interval nothing changes; then 500 ms at 900, applied
    // every frame, then 300 once more and the next interval.
    int32_t strong = 0;
    for (int frame = 0; frame < 100; ++frame) {
        item->Update(16);
        strong += push.pullStrength == 900.0f ? 1 : 0;
        if (push.pullStrength == 300.0f && strong > 0) {
            break;
        }
    }
    EXPECT_EQ(strong, 32);  // 500 ms in 16 ms frames, the last one past it
    EXPECT_EQ(item->hitTimer, 1000);
    // Until its life ends; then the object manager takes it.
    for (int frame = 0; frame < 200 && item->timeBeforeSleep != 0; ++frame) {
        item->Update(16);
    }
    EXPECT_FALSE(push.pullOn);
    EXPECT_EQ(item->timeBeforeSleep, 0);
}

TEST_F(CastItemHits, ChildModesSpawnOnAHitOrAtEachInterval) {
    // 60: a child after an application that hit something; 62: a child each
    // time the interval restarts (while moving); 61: the child.
    UseRows(CastItemRow({{29, "60"},
                         {11, "1"},
                         {10, "500"},
                         {7, "180"},
                         {9, "100"},
                         {25, "4"},
                         {22, "0"},
                         {23, "61"}}) +
            CastItemRow({{29, "61"}}) +
            CastItemRow({{29, "62"},
                         {11, "1"},
                         {13, "300"},
                         {17, "1000"},
                         {34, "100"},
                         {22, "3"},
                         {23, "61"}}));
    auto children = [&] {
        int32_t count = 0;
        for (CSkillCastItem* item : Items()) {
            count += item->castId == 61 ? 1 : 0;
        }
        return count;
    };
    // Far from the hero, who stands at the origin.
    const Vec3 away(5000, 0, 0);
    CSkillCastItem* lonely = Launch(60, away);
    ASSERT_NE(lonely, nullptr);
    lonely->Update(16);
    EXPECT_EQ(children(), 0);  // nothing in reach
    Fighter(40000, away + Vec3(0, 100, 0), 1);
    CSkillCastItem* hitting = Launch(60, away);
    ASSERT_NE(hitting, nullptr);
    hitting->Update(16);
    EXPECT_EQ(children(), 1);

    CSkillCastItem* pulsing = Launch(62, Vec3(0, 0, 0), Vec3(1000, 0, 0));
    ASSERT_NE(pulsing, nullptr);
    for (int frame = 0; frame < 10; ++frame) {
        pulsing->Update(100);
    }
    // Applied at 0, 300, 600 and 900 ms; the restarts after the first
    // three are seen by the next frame's step.
    EXPECT_EQ(children(), 1 + 3);
}

// --- Launch, graph and ends ---

using CastItemLaunch = CastItemWorld;

TEST_F(CastItemLaunch, UnknownIdDoesNothingOfItsOwn) {
    UseDemoRows();
    CSkillCastItem* item = Launch(999, Vec3(5, 5, 5), Vec3(1000, 0, 0));
    ASSERT_NE(item, nullptr);
    const size_t logged = world_.log.size();
    for (int frame = 0; frame < 5; ++frame) {
        item->Update(16);
    }
    EXPECT_EQ(item->Record(), nullptr);
    ExpectNear(item->position, Vec3(5, 5, 5), 0.0f);
    EXPECT_EQ(world_.log.size(), logged);
}

TEST_F(CastItemLaunch, StartNodeEffectsHintAndTheirRemoval) {
    UseDemoRows();
    world_.collision.hasGround = true;
    world_.collision.groundZ = -20.0f;
    for (const char* name : {"Bip001_R_Hand", "Bip001_L_Hand"}) {
        SceneNodeRef hand = MakeNode(name);
        hand->setPosition(Vec3(0, 0, 150));
        owner_->sceneNode->addChild(hand.get());
        hand->recomputeAbsoluteTransform();
    }
    CSkillCastItem* rock = Launch(2, Vec3(0, 0, 0), Vec3(900, 0, 0));
    ASSERT_NE(rock, nullptr);
    // Started at one of the owner's hands.
    EXPECT_NEAR(rock->position.z, 150.0f, 1e-3f);
    EXPECT_TRUE(rock->hasFlyingEffect);
    EXPECT_EQ(rock->flyingEffectList, 1);
    EXPECT_TRUE(HasModelEffect(*rock, "vfx_rock_dust.bdae"));
    // The hint is placed on the ground below the target point.
    EXPECT_EQ(LogCount("effects.Spawn visual vfx_target_ring at (900,0,-20)"), 1);
    EXPECT_EQ(rock->hit.kind, 9);
    EXPECT_EQ(rock->hit.range, 200.0f);
    EXPECT_EQ(rock->hit.attackerId, owner_->id);
    EXPECT_EQ(static_cast<CCharacterCombat&>(*rock->combat).team, 2);

    world_.log.clear();
    rock->SetSleepTime(0);
    world_.manager->FlushDeadObjects();
    EXPECT_GE(LogCount("effects.Stop model"), 1);
}

TEST_F(CastItemLaunch, GraphConditionsActionsAndEvents) {
    UseDemoRows();
    CBossScreenEffects screen;
    CSkillCastItem* zone = Launch(6, Vec3(0, 0, 0));
    ASSERT_NE(zone, nullptr);
    CGraphState state{nullptr};
    std::vector<CVariant> none;
    EXPECT_EQ(zone->EvaluateCondition(state, 55, none), 5000);
    EXPECT_EQ(zone->EvaluateCondition(state, 52, none), 1);
    zone->hitSomething = true;
    EXPECT_EQ(zone->EvaluateCondition(state, 62, none), 1);
    EXPECT_EQ(zone->EvaluateCondition(state, 62, none), 0);
    zone->ExecuteAction(nullptr, 117, 0, 0, 0, "");
    EXPECT_FALSE(zone->hitActive);
    zone->OnAnimationEvent("attackstart");
    EXPECT_TRUE(zone->hitActive);
    zone->OnAnimationEvent("attackend");
    EXPECT_FALSE(zone->hitActive);
    // The poison needs five parts.
    zone->ExecuteAction(nullptr, 115, 0, 0, 0, "1,2,3,4");
    EXPECT_TRUE(screen.timers.empty());
    zone->ExecuteAction(nullptr, 115, 0, 0, 0, "1,0.5,300,2000,700");
    EXPECT_EQ(screen.timers[kBossScreenPoison], 2300);
    zone->ExecuteAction(nullptr, 116, 0, 0, 0, "255,10,20,30,400,100,50");
    EXPECT_EQ(screen.timers[kBossScreenTint], 500);
    // The die event reaches the animation-event handler without its key.
    zone->FireDieEvents();
    EXPECT_EQ(zone->lastAnimationEvent, "zone_fade");
}

TEST_F(CastItemLaunch, ChildBelowTheItemAppearsAfterItsDelay) {
    UseDemoRows();
    world_.collision.hasGround = true;
    world_.collision.groundZ = 0.0f;
    CSkillCastItem* zone = Launch(6, Vec3(100, 0, 120));
    ASSERT_NE(zone, nullptr);
    zone->ExecuteAction(nullptr, 108, -1, 0, 0, "");
    EXPECT_EQ(Items().size(), 1u);
    zone->ExecuteAction(nullptr, 108, 1, 250, 0, "");
    CSkillCastItem* child = nullptr;
    for (CSkillCastItem* item : Items()) {
        child = item != zone ? item : child;
    }
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->castId, 1);
    ExpectNear(child->position, Vec3(100, 0, -50), 1e-3f);
    EXPECT_EQ(child->appearDelay, 250);
    EXPECT_FALSE(child->HasFlags(16));
    child->Update(300);
    EXPECT_TRUE(child->HasFlags(16));
}

TEST_F(CastItemLaunch, BeamStretchesFromTheHandToTheFloor) {
    // 5: the demo beam, 680 long at scale 1; 50: the same without "len".
    UseDemoRows();
    std::string rows = CastItemRow({{29, "50"},
                                    {36, "1"},
                                    {34, "300"},
                                    {31, "Bip001_L_Hand"},
                                    {4, "Sbase:0,0,1|colignoreobject"}});
    table_->records.push_back(table_->records[4]);
    {
        MemStream stream(WriteEnemyTable("SkillCastItems", rows.c_str()));
        std::vector<CSkillCastItemRecord> more;
        std::string error;
        ASSERT_TRUE(ReadSkillCastItems(stream, more, error)) << error;
        table_->records.back() = more[0];
    }
    world_.collision.hasGround = true;
    world_.collision.groundZ = 0.0f;
    SceneNodeRef hand = MakeNode("Bip001_L_Hand");
    hand->setPosition(Vec3(0, 0, 300));
    owner_->sceneNode->addChild(hand.get());
    hand->recomputeAbsoluteTransform();
    struct Case {
        int32_t id;
        bool stretched;
    } const cases[] = {{5, true}, {50, false}};
    for (const Case& c : cases) {
        CSkillCastItem* beam = Launch(c.id, Vec3(0, 0, 300), Vec3(400, 0, 0));
        ASSERT_NE(beam, nullptr);
        world_.log.clear();
        beam->Update(16);
        // The ray from the hand through the moving end meets the floor.
        EXPECT_EQ(LogCount("collision.RayTest (0,0,300)"), 1);
        EXPECT_NE(world_.log[0].find(" 1 2"), std::string::npos) << world_.log[0];
        ExpectNear(beam->startNode->getPosition(), Vec3(0, 0, 300), 1e-3f);
        ExpectNear(beam->endNode->getPosition(), beam->targetPoint, 1e-3f);
        EXPECT_NEAR(beam->targetPoint.z, 0.0f, 1e-3f);
        const float length = (beam->targetPoint - Vec3(0, 0, 300)).getLength();
        EXPECT_NEAR(beam->startNode->getScale().z, c.stretched ? length / 680.0f : 1.0f, 1e-4f)
            << c.id;
        EXPECT_EQ(beam->startNode->getScale().x, 1.0f);
        EXPECT_FALSE(beam->faceMovement);
    }
}
