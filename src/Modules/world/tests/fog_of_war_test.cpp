#include "fog_of_war.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixed_string128.h"
#include "fog_map_target.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "param_group_set.h"
#include "platform/image.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace {

// The game around the fog, scripted by the test.
class FakeFogGame : public IFogGameServices {
public:
    int64_t GameTimeMs() const override { return now; }
    bool TopStateIsNot(int32_t type) const override { return hasState && stateType != type; }
    bool IsTrophyComplete(int32_t trophy) const override { return trophy == 6 && trophyDone; }
    void AddTrophyProgress(int32_t trophy, int32_t value, int32_t flag) override {
        reports.push_back(value);
        EXPECT_EQ(trophy, 6);
        EXPECT_EQ(flag, 0);
    }
    void SaveFogSection() override { ++saves; }
    float UnlockAllPercent() const override { return unlockAll; }

    int64_t now = 0;
    bool hasState = true;
    int32_t stateType = 0;
    bool trophyDone = false;
    float unlockAll = 100.0f;
    std::vector<int32_t> reports;
    int saves = 0;
};

// A 100 x 100 map of unit cells, coarse squares of 10.
SFogSettings Map100() {
    SFogSettings s;
    s.leftUpX = 0.0f;
    s.leftUpY = 0.0f;
    s.rightDownX = 100.0f;
    s.rightDownY = 100.0f;
    s.unitSize = 1.0f;
    s.colour = 0x00336699u;
    s.unlockMin = 20.0f;
    s.unlockMax = 20.0f;
    s.gridSize = 10.0f;
    return s;
}

class FogOfWarTest : public testing::Test {
protected:
    // Reveals one fine cell alone (a radius below one cell reaches only it).
    void RevealCell(int32_t row, int32_t column) {
        fog.Reveal(float(column) + 0.5f, float(row) + 0.5f, -1, 0.5f);
    }
    // The first draw: the full redraw that lets the hero reveal.
    void FirstDraw() {
        fog.SetCanvas(&canvas);
        fog.Tick(16);
        fog.Draw(1);
    }

    FakeFogGame game;
    CFogOfWar fog{Map100(), &game};
    CFogImageCanvas canvas{200, 100, 0x00204080u};
};

TEST_F(FogOfWarTest, GridsWindowAndColourFollowTheSettings) {
    EXPECT_EQ(fog.Cols(), 100);
    EXPECT_EQ(fog.Rows(), 100);
    EXPECT_EQ(fog.CoarseCols(), 10);
    EXPECT_EQ(fog.Explored().size(), 4u);  // (100 + 31) / 32
    EXPECT_EQ(fog.Window()[0], 27);
    EXPECT_EQ(fog.Window()[1], 71);
    EXPECT_EQ(fog.Window()[2], 31);
    EXPECT_EQ(fog.Window()[3], 60);
    EXPECT_EQ(fog.WindowCellCount(), 45 * 30);
    EXPECT_EQ(fog.Colour(), 0xFF336699u);
    EXPECT_EQ(CFogOfWar::GetInstance(), &fog);
}

TEST(FogSettings, ComeFromTheLevelTable) {
    CSettingsManager settings;
    const std::string text = R"xml(<attributes>
      <group name="Map"><float name="LeftUpX" value="-500"/><float name="LeftUpY" value="400"/>
        <float name="RightDownX" value="500"/><float name="RightDownY" value="-400"/></group>
      <group name="FogOfWar"><float name="UnitSize" value="8"/><color name="Color" value="112233"/>
        <float name="MCUnlockDistMin" value="30"/><float name="MCUnlockDistMax" value="90"/>
        <float name="MCUnlockDistRate" value="0.5"/><float name="GridSize" value="64"/></group>
    </attributes>)xml";
    auto table = std::make_unique<CParamGroupSet>();
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), int64_t(text.size()), "LevelSettings.xml", false));
    table->LoadFromXml(file.get());
    settings.AdoptTable("LevelSettings", std::move(table));
    const SFogSettings s = SFogSettings::FromLevelTable();
    EXPECT_FLOAT_EQ(s.leftUpX, -500.0f);
    EXPECT_FLOAT_EQ(s.rightDownY, -400.0f);
    EXPECT_FLOAT_EQ(s.unitSize, 8.0f);
    EXPECT_FLOAT_EQ(s.unlockRate, 0.5f);
    EXPECT_FLOAT_EQ(s.gridSize, 64.0f);
    // Red in the low byte.
    EXPECT_EQ(s.colour & 0xFFFFFFu, 0x332211u);
    CFogOfWar fog(s, nullptr);
    EXPECT_EQ(fog.Cols(), int32_t((8 - 1 + 1000) / 8));
    EXPECT_EQ(fog.CoarseRows(), int32_t((64 - 1 + 800) / 64));
}

TEST_F(FogOfWarTest, OpacityRisesLinearlyBetweenSeventyPercentAndTheRadius) {
    fog.Reveal(50.5f, 50.5f, -1, 20.0f);
    struct Row {
        int32_t column;
        int expected;
    } rows[] = {
        {50, 0},    // the centre
        {64, 0},    // exactly 70% of the radius
        {67, 127},  // 85%: (int)(0.15 * 850)
        {71, 255},  // beyond the radius: untouched
    };
    for (const Row& row : rows) {
        EXPECT_EQ(fog.CellAt(50, row.column).target, row.expected) << "column " << row.column;
    }
    EXPECT_EQ(fog.CellAt(50, 64).state, -1);
    EXPECT_EQ(fog.CellAt(50, 71).state, 0);

    // A smaller reveal over clear cells never raises their opacity.
    fog.Reveal(50.5f, 50.5f, -1, 5.0f);
    EXPECT_EQ(fog.CellAt(50, 52).target, 0);
    EXPECT_EQ(fog.CellAt(50, 67).target, 127);
}

TEST_F(FogOfWarTest, RevealedCellsAreCountedOnceAndListedOnce) {
    fog.Reveal(50.5f, 50.5f, -1, 3.0f);
    const int32_t first = fog.RevealedCount();
    EXPECT_GT(first, 0);
    EXPECT_EQ(fog.WindowRevealedCount(), first);  // all inside the window
    const size_t listed = fog.Dirty().size();
    fog.Reveal(50.5f, 50.5f, -1, 3.0f);
    EXPECT_EQ(fog.RevealedCount(), first);
    EXPECT_EQ(fog.Dirty().size(), listed);
    // A corner cell lies outside the window.
    RevealCell(0, 0);
    EXPECT_EQ(fog.RevealedCount(), first + 1);
    EXPECT_EQ(fog.WindowRevealedCount(), first);
}

TEST_F(FogOfWarTest, ARevealAtTheMapsEdgeClearsTheHerosSide) {
    // Corners past the grid are clamped to its edge, not dropped.
    fog.Reveal(99.5f, 99.5f, -1, 10.0f);
    EXPECT_EQ(fog.CellAt(99, 99).target, 0);
    EXPECT_EQ(fog.CellAt(99, 93).target, 0);
    EXPECT_EQ(fog.CellAt(93, 99).target, 0);
    fog.Reveal(0.5f, 0.5f, -1, 10.0f);
    EXPECT_EQ(fog.CellAt(0, 6).target, 0);
}

TEST_F(FogOfWarTest, TheHeroRevealsOnlyAfterTheFirstDrawAndNotOffTheMap) {
    fog.UpdateHero(50.0f, 50.0f, 0.0f);
    EXPECT_EQ(fog.RevealedCount(), 0);
    EXPECT_FALSE(fog.IsExplored(55));
    FirstDraw();
    fog.UpdateHero(-30.0f, 50.0f, 0.0f);
    fog.UpdateHero(50.0f, 130.0f, 0.0f);
    EXPECT_EQ(fog.RevealedCount(), 0);
    EXPECT_FALSE(fog.IsReportPending());
    fog.UpdateHero(55.0f, 52.0f, 0.0f);
    EXPECT_GT(fog.RevealedCount(), 0);
    EXPECT_TRUE(fog.IsExplored(5 * 10 + 5));
    EXPECT_TRUE(fog.IsReportPending());
}

TEST(FogOfWar, TheRevealRadiusGrowsWithHeightUpToTheMaximum) {
    SFogSettings s = Map100();
    s.unlockMin = 2.0f;
    s.unlockMax = 6.0f;
    s.unlockRate = 0.1f;
    CFogOfWar fog(s, nullptr);
    CFogImageCanvas canvas(100, 100, 0);
    fog.SetCanvas(&canvas);
    fog.Tick(16);
    fog.Draw(0);
    fog.UpdateHero(50.5f, 50.5f, 20.0f);  // radius 4
    EXPECT_EQ(fog.CellAt(50, 53).state, -1);
    EXPECT_EQ(fog.CellAt(50, 55).state, 0);
    fog.UpdateHero(50.5f, 50.5f, 1000.0f);  // limited to 6
    EXPECT_EQ(fog.CellAt(50, 56).state, -1);
    EXPECT_EQ(fog.CellAt(50, 57).state, 0);
}

TEST_F(FogOfWarTest, ProgressReportsNinetyNineUntilTheWindowIsCompleteOrTheTrophyDone) {
    game.unlockAll = 90.0f;
    for (int32_t row = 0; row < 100; ++row) {
        for (int32_t column = 0; column < 100; ++column) {
            if (row != 40 || column != 40) {
                RevealCell(row, column);
            }
        }
    }
    struct Row {
        bool trophyDone;
        bool fillWindow;
        int expected;
    } rows[] = {{false, false, 99}, {true, false, 100}, {false, true, 100}};
    for (const Row& row : rows) {
        game.trophyDone = row.trophyDone;
        if (row.fillWindow) {
            RevealCell(40, 40);
        }
        game.reports.clear();
        fog.UpdateHero(5.0f, 5.0f, 0.0f);  // before the first draw: marks nothing
        fog.SetExplored(0, false);
        fog.ReportProgress();
        EXPECT_TRUE(game.reports.empty()) << "nothing pending";
        FirstDraw();
        fog.SetExplored(0, false);
        fog.UpdateHero(5.0f, 5.0f, 0.0f);
        fog.ReportProgress();
        ASSERT_EQ(game.reports.size(), 1u);
        EXPECT_EQ(game.reports[0], row.expected);
        fog.ResetView();
        for (int32_t r = 0; r < 100; ++r) {
            for (int32_t c = 0; c < 100; ++c) {
                if (r != 40 || c != 40 || row.fillWindow) {
                    RevealCell(r, c);
                }
            }
        }
    }
    EXPECT_EQ(game.saves, 3);
}

TEST_F(FogOfWarTest, AZeroUnlockAllShareReportsZero) {
    game.unlockAll = 0.0f;
    FirstDraw();
    fog.UpdateHero(50.0f, 50.0f, 0.0f);
    fog.ReportProgress();
    ASSERT_EQ(game.reports.size(), 1u);
    EXPECT_EQ(game.reports[0], 0);
}

TEST_F(FogOfWarTest, TickReportsAfterFiveMinutesOutsideTheQuietState) {
    FirstDraw();
    fog.UpdateHero(50.0f, 50.0f, 0.0f);
    game.now = 300000;
    fog.Tick(16);
    EXPECT_TRUE(game.reports.empty());  // not yet past the interval
    game.now = 300001;
    game.stateType = 1;
    fog.Tick(16);
    EXPECT_TRUE(game.reports.empty());  // the quiet state
    game.hasState = false;
    fog.Tick(16);
    EXPECT_TRUE(game.reports.empty());  // no state at all
    game.hasState = true;
    game.stateType = 3;
    fog.Tick(16);
    EXPECT_EQ(game.reports.size(), 1u);
    EXPECT_EQ(game.saves, 1);
    // The next report waits for another interval and a new square.
    game.now += 300001;
    fog.Tick(16);
    EXPECT_EQ(game.reports.size(), 1u);
}

TEST_F(FogOfWarTest, DrawFadesCellsAt255PerSecondInBandsOf16) {
    FirstDraw();
    // The full redraw: the whole texture fogged (alpha 0 over the map).
    EXPECT_EQ(canvas.Pixel(100, 50) >> 24, 0u);
    EXPECT_EQ(canvas.Pixel(100, 50) & 0xFFFFFFu, 0x204080u);
    fog.UpdateHero(50.5f, 50.5f, 0.0f);
    fog.Tick(500);
    fog.Draw(1);
    // Half a second: (int)(255 - 127.5) = 127 (band 0x70), alpha 255 - 0x70.
    EXPECT_EQ(fog.CellAt(50, 50).shown, 127);
    EXPECT_EQ(fog.CellAt(50, 50).band, 0x70);
    EXPECT_EQ(canvas.Pixel(101, 50) >> 24, 255u - 0x70u);
    fog.Tick(400);
    fog.Draw(1);
    // (int)(127 - 400 * 255 * 0.001): the product lies just above 102.
    EXPECT_EQ(fog.CellAt(50, 50).shown, 24);
    EXPECT_EQ(fog.CellAt(50, 50).band, 0x10);
    fog.Tick(1000);
    fog.Draw(1);
    EXPECT_EQ(fog.CellAt(50, 50).shown, 0);
    EXPECT_EQ(canvas.Pixel(101, 50) >> 24, 255u);
    // Settled cells leave the list when the draw prunes.
    EXPECT_TRUE(fog.Dirty().empty());
    // A draw without a frame time does nothing.
    fog.Reveal(10.5f, 10.5f, -1, 2.0f);
    fog.Draw(1);
    EXPECT_EQ(fog.CellAt(10, 10).shown, 255);
}

TEST_F(FogOfWarTest, TheRebuildRevealsTwentyVisitedSquaresPerDraw) {
    for (int32_t i = 0; i < 45; ++i) {
        fog.SetExplored(i, true);
    }
    fog.SetCanvas(&canvas);
    const int expectedLeft[] = {25, 5, 0};
    for (int left : expectedLeft) {
        fog.Tick(16);
        fog.Draw(1);
        EXPECT_EQ(fog.IsRebuildQueueEmpty(), left == 0);
    }
    // Square 0's centre (5, 5) and square 44's centre (45, 45) are clear,
    // an unvisited square's centre is not.
    EXPECT_EQ(fog.CellAt(5, 5).target, 0);
    EXPECT_EQ(fog.CellAt(45, 45).target, 0);
    EXPECT_EQ(fog.CellAt(85, 85).target, 255);
}

TEST(FogOfWar, TheRebuildFindsTheVisitedSquareWhicheverWayTheAxesRun) {
    SFogSettings s = Map100();
    s.leftUpX = 100.0f;
    s.rightDownX = 0.0f;
    s.leftUpY = 100.0f;
    s.rightDownY = 0.0f;
    s.unlockMin = s.unlockMax = 3.0f;
    CFogOfWar fog(s, nullptr);
    CFogImageCanvas canvas(100, 100, 0);
    fog.SetCanvas(&canvas);
    fog.Tick(16);
    fog.Draw(0);
    fog.UpdateHero(12.0f, 87.0f, 0.0f);
    const int32_t visited = 1 * 10 + 8;  // row (100 - 87) / 10, column (100 - 12) / 10
    ASSERT_TRUE(fog.IsExplored(visited));
    fog.ResetView();
    fog.Tick(16);
    fog.Draw(0);
    // The square's centre (15, 85) is fine cell row 15, column 85.
    EXPECT_EQ(fog.CellAt(15, 85).target, 0);
}

TEST_F(FogOfWarTest, RefogCoversTheEdgeOfTheExploredArea) {
    struct Row {
        int explored;
        int percent;
        int covered;
    } rows[] = {{5, 15, 0}, {10, 15, 1}, {20, 50, 10}};
    for (const Row& row : rows) {
        fog.ResetAll();
        for (int32_t i = 0; i < row.explored; ++i) {
            fog.SetExplored(i, true);
        }
        fog.Refog(row.percent);
        int32_t left = 0;
        for (int32_t i = 0; i < 100; ++i) {
            left += fog.IsExplored(i) ? 1 : 0;
        }
        EXPECT_EQ(row.explored - left, row.covered) << row.explored << " at " << row.percent;
    }
    // Everything explored: no square has an unexplored neighbour.
    for (int32_t i = 0; i < 100; ++i) {
        fog.SetExplored(i, true);
    }
    fog.Refog(50);
    EXPECT_EQ(fog.Explored()[0], 0xFFFFFFFFu);
}

TEST_F(FogOfWarTest, TheSaveHoldsTheExploredWordsAndLoadsBack) {
    MemStream empty{uint64_t(CFogOfWar::kSaveCapacity)};
    fog.Save(empty);
    MemStream emptyRead(std::vector<uint8_t>(empty.Data(), empty.Data() + empty.Size()));
    EXPECT_EQ(emptyRead.ReadInt32(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(emptyRead.ReadInt32(), 0);
    }

    fog.SetExplored(3, true);
    fog.SetExplored(99, true);
    MemStream out{uint64_t(CFogOfWar::kSaveCapacity)};
    fog.Save(out);
    const std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());
    CFogOfWar other(Map100(), nullptr);
    MemStream in(bytes);
    ASSERT_TRUE(other.Load(&in));
    EXPECT_EQ(other.Explored(), fog.Explored());
    // No data: nothing changes.
    EXPECT_TRUE(other.Load(nullptr));
    EXPECT_TRUE(other.IsExplored(99));
    // ResetAll clears the set, ResetView keeps it.
    other.ResetView();
    EXPECT_TRUE(other.IsExplored(3));
    other.ResetAll();
    EXPECT_FALSE(other.IsExplored(3));
}

// Word counts the map cannot hold: the set keeps the map's own size.
TEST_F(FogOfWarTest, TheSavedWordCountIsBoundedByTheMapAndTheStream) {
    auto section = [](int32_t count, int32_t words) {
        MemStream s(uint64_t(8 + 4 * words));
        s.WriteInt32(count);
        for (int32_t i = 0; i < words; ++i) {
            s.WriteInt32(-1);
        }
        return std::vector<uint8_t>(s.Data(), s.Data() + s.Size());
    };
    struct Row {
        int32_t count;
        int32_t words;
        bool loads;
        uint32_t firstWord;
        uint32_t lastWord;
    } rows[] = {
        {2, 2, true, 0xFFFFFFFFu, 0u},    // fewer words: the rest unexplored
        {9, 9, true, 0xFFFFFFFFu, 0xFu},  // more: cut to the map; bits past cell 99 dropped
        {1 << 30, 2, false, 0x8u, 0x0u},  // more than the stream holds
        {-1, 0, false, 0x8u, 0x0u},      {INT32_MAX, 0, false, 0x8u, 0x0u},
    };
    for (const Row& row : rows) {
        CFogOfWar target(Map100(), nullptr);
        target.SetExplored(3, true);
        MemStream in(section(row.count, row.words));
        EXPECT_EQ(target.Load(&in), row.loads) << row.count;
        ASSERT_EQ(target.Explored().size(), 4u);
        EXPECT_EQ(target.Explored()[0], row.firstWord) << row.count;
        EXPECT_EQ(target.Explored()[3], row.lastWord) << row.count;
    }
}

TEST_F(FogOfWarTest, TheTextureWritesAsAPngThatReadsBack) {
    FirstDraw();
    fog.UpdateHero(50.5f, 50.5f, 0.0f);
    fog.Tick(2000);
    fog.Draw(1);
    const std::string path =
        (std::filesystem::temp_directory_path() / "fog_of_war_texture_test.png").string();
    ASSERT_TRUE(canvas.WritePng(path));
    platform::Image image;
    ASSERT_TRUE(platform::ReadPng(path, image));
    std::remove(path.c_str());
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 100);
    EXPECT_EQ(image.Pixel(101, 50), canvas.Pixel(101, 50));
    EXPECT_EQ(image.Pixel(101, 50) >> 24, 255u);  // the hero's cell: the map shows
    EXPECT_EQ(image.Pixel(10, 10) >> 24, 0u);     // far away: fog
}

// The game's side of the fog's own target, scripted: it answers the canvas
// it is given to hand out (none: no map image) and counts the requests.
class FakeTargetMaker : public IFogTargetMaker {
public:
    std::unique_ptr<IFogCanvas> MakeTarget() override {
        ++requests;
        made = next.get();
        return std::move(next);
    }
    std::unique_ptr<IFogCanvas> next;
    IFogCanvas* made = nullptr;
    int requests = 0;
};

class FakeMoviePlayer : public IFogMoviePlayer {
public:
    void ReplaceBitmap(const char* bitmapName, IFogCanvas* shown) override {
        replaced.emplace_back(bitmapName, shown);
    }
    std::vector<std::pair<std::string, IFogCanvas*>> replaced;
};

TEST_F(FogOfWarTest, TheFogMakesItsOwnTargetOnceAndTheMovieShowsIt) {
    FakeMoviePlayer player;
    // Nobody to make a target: nothing to draw into or to show.
    EXPECT_FALSE(fog.PrepareTarget());
    EXPECT_FALSE(fog.BindMapBitmap(CFogOfWar::kMapBitmap, &player));
    FakeTargetMaker maker;
    CFogOfWar::SetTargetMaker(&maker);
    // No map image: still none, and the draw does nothing.
    EXPECT_FALSE(fog.PrepareTarget());
    EXPECT_FALSE(fog.BindMapBitmap(CFogOfWar::kMapBitmap, &player));
    fog.Tick(16);
    fog.Draw(1);
    EXPECT_TRUE(fog.NeedsFullRedraw());
    EXPECT_TRUE(player.replaced.empty());
    // Made once, then kept.
    maker.next = std::make_unique<CFogImageCanvas>(200, 100, 0x00204080u);
    const int asked = maker.requests;
    EXPECT_TRUE(fog.PrepareTarget());
    EXPECT_TRUE(fog.BindMapBitmap(CFogOfWar::kMapBitmap, &player));
    EXPECT_EQ(maker.requests, asked + 1);
    ASSERT_NE(maker.made, nullptr);
    EXPECT_EQ(fog.Target(), maker.made);
    ASSERT_EQ(player.replaced.size(), 1u);
    EXPECT_EQ(player.replaced[0].first, "NA_Map.png");
    EXPECT_EQ(player.replaced[0].second, maker.made);
    // The fog draws into it: the full redraw fogs the whole map.
    auto* target = static_cast<CFogImageCanvas*>(maker.made);
    fog.Tick(16);
    fog.Draw(1);
    EXPECT_FALSE(fog.NeedsFullRedraw());
    EXPECT_EQ(target->Pixel(100, 50), 0x00204080u);
    // A canvas its owner gives takes the target's place; the maker is not
    // asked again.
    fog.SetExplored(0, true);
    fog.SetCanvas(&canvas);
    EXPECT_TRUE(fog.PrepareTarget());
    EXPECT_EQ(fog.Target(), &canvas);
    EXPECT_EQ(maker.requests, asked + 1);
    // It holds none of the old drawing: the next draw starts it over and
    // rebuilds the explored square into it.
    EXPECT_TRUE(fog.NeedsFullRedraw());
    EXPECT_FALSE(fog.IsRebuildQueueEmpty());
    fog.Tick(16);
    fog.Draw(1);
    EXPECT_EQ(canvas.Pixel(100, 50), 0x00204080u);
    EXPECT_TRUE(fog.IsRebuildQueueEmpty());
    EXPECT_EQ(fog.CellAt(5, 5).state, -1);
    CFogOfWar::SetTargetMaker(nullptr);
}

// The engine side: the map image's texture halved, its pixels under the
// fog, every finished draw copied into the registered target texture.
TEST(FogMapTarget, IsHalfTheMapImageAndCarriesTheDrawingIntoItsTexture) {
    // The null driver with the texture kinds of a device's driver.
    struct Driver : vertix::video::CNullDriver {
        Driver() : CNullDriver(nullptr, 64, 64) {
            features.set(vertix::video::EDF_TEXTURE_2D, true);
            features.set(vertix::video::EDF_TEXTURE_NON_SQUARE, true);
        }
    };
    vertix::Ref<Driver> driver(new Driver);
    vertix::video::CTextureManager& textures = *driver->getTextureManager();
    EXPECT_EQ(CFogMapTarget::Make(textures), nullptr);  // no map image
    auto addMap = [&](uint32_t width, uint32_t height) {
        vertix::video::STextureDescription description;
        description.pixelFormat = vertix::video::EPF_R8G8B8A8;
        description.width = width;
        description.height = height;
        boost::intrusive_ptr<vertix::video::ITexture> map =
            textures.addTexture(CFogOfWar::kMapBitmap, description, false);
        EXPECT_TRUE(map);
        return map;
    };
    {
        boost::intrusive_ptr<vertix::video::ITexture> tiny = addMap(1, 1);
        EXPECT_EQ(CFogMapTarget::Make(textures), nullptr);  // nothing left when halved
        textures.removeTexture(tiny);
    }
    // An 8 x 4 map: its left half red, its right half blue.
    boost::intrusive_ptr<vertix::video::ITexture> map = addMap(8, 4);
    ASSERT_TRUE(map);
    auto* texels = static_cast<uint8_t*>(map->map(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t pixel = x < 4 ? 0xFF0000FFu : 0xFFFF0000u;
            std::memcpy(texels + y * map->getPitch() + x * 4, &pixel, 4);
        }
    }
    map->unmap();

    std::unique_ptr<CFogMapTarget> target = CFogMapTarget::Make(textures);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Width(), 4);
    EXPECT_EQ(target->Height(), 2);
    vertix::video::ITexture* texture = target->Texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(textures.findTextureByName(CFogOfWar::kTextureName).get(), texture);
    EXPECT_EQ(texture->getWidth(), 4u);
    EXPECT_EQ(texture->getHeight(), 2u);

    auto texel = [&](uint32_t x, uint32_t y) {
        const auto* data = static_cast<const uint8_t*>(texture->getData());
        uint32_t value = 0;
        if (data != nullptr) {
            std::memcpy(&value, data + y * texture->getPitch() + x * 4, 4);
        }
        return value;
    };
    // The fog's full redraw: the map under an opacity of 0 everywhere.
    ASSERT_TRUE(target->Begin());
    target->DrawMapImage();
    target->FillRect(0, 0, 4, 2, 0x00336699u);
    target->End();
    EXPECT_EQ(texel(0, 0), 0x000000FFu);
    EXPECT_EQ(texel(1, 1), 0x000000FFu);
    EXPECT_EQ(texel(2, 0), 0x00FF0000u);
    EXPECT_EQ(texel(3, 1), 0x00FF0000u);
    // A cleared cell lets the map show there alone.
    target->Begin();
    target->FillRect(3, 1, 4, 2, 0xFF336699u);
    target->End();
    EXPECT_EQ(texel(3, 1), 0xFFFF0000u);
    EXPECT_EQ(texel(2, 1), 0x00FF0000u);
    // The target leaves the manager with the fog that owned it.
    target.reset();
    EXPECT_FALSE(textures.findTextureByName(CFogOfWar::kTextureName));
}

// A reveal walks every cell of its radius at each hero update: a cell edge
// that would grid the shipped map into millions of cells is widened until a
// side holds fewer than 256, with a line naming the field and the edge used;
// the shipped edge is kept as it is.
TEST(FogOfWar, ACellEdgeThatGridsTheMapPastWhatAFrameWalksIsWidened) {
    struct Case {
        float unitSize;
        float gridSize;
        int32_t cols;
        int32_t coarseCols;
        const char* line;
    };
    const Case cases[] = {
        {250.0f, 2000.0f, 64, 8, nullptr},
        {1.0f, 2000.0f, 254, 8,
         "[settings] LevelSettings FogOfWar/UnitSize 1 makes more than 255 cells a side over a "
         "map of 16000: 63 is used"},
        {4.0f, 1.0f, 254, 254, "FogOfWar/GridSize 1 makes more than 255 cells a side"},
        {63.0f, 2000.0f, 254, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitSize);
        SFogSettings s;
        s.rightDownX = 16000.0f;
        s.rightDownY = 16000.0f;
        s.unitSize = c.unitSize;
        s.gridSize = c.gridSize;
        s.unlockMin = s.unlockMax = 1500.0f;
        const bool wasEnabled = kqf::Console::SetEnabled(true);
        FILE* previous = kqf::Console::SetOutputStream(stdout);
        testing::internal::CaptureStdout();
        CFogOfWar fog(s, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        kqf::Console::SetOutputStream(previous);
        kqf::Console::SetEnabled(wasEnabled);
        EXPECT_EQ(fog.Cols(), c.cols);
        EXPECT_EQ(fog.Rows(), c.cols);
        EXPECT_EQ(fog.CoarseCols(), c.coarseCols);
        if (c.line != nullptr) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        // Every cell of the radius once on the dirty list, however many a
        // reveal changes at once.
        fog.Reveal(8000.0f, 8000.0f, -1, 1500.0f);
        fog.Reveal(8000.0f, 8000.0f, 0, 1500.0f);
        EXPECT_GT(fog.Dirty().size(), 0u);
        std::vector<int32_t> listed = fog.Dirty();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
    }
}

TEST(FogOfWar, BrokenGridSettingsGiveNoGrid) {
    SFogSettings s = Map100();
    s.unitSize = 0.0f;
    s.gridSize = -5.0f;
    CFogOfWar fog(s, nullptr);
    EXPECT_EQ(fog.Cols(), 0);
    EXPECT_EQ(fog.CoarseCols(), 0);
    fog.Reveal(10.0f, 10.0f, -1, 5.0f);
    fog.UpdateHero(10.0f, 10.0f, 0.0f);
    fog.Refog(100);
    EXPECT_TRUE(fog.Explored().empty());
}

}  // namespace
