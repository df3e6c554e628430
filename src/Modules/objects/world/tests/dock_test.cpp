// The dock grid's layout and filing, the grapple-target query's tests and
// scores, moving points following their targets, and the manager's
// clean-up, on a level of recording services.
#include "dock_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "capturing_logger.h"
#include "dock_doubles.h"

namespace {

// Keeps the order of the input, so comparing the ids checks the order of a cell, a neighbourhood
// or a candidate list as well as its content.
std::vector<int32_t> Ids(const std::vector<CDockPoint*>& points) {
    std::vector<int32_t> ids;
    for (const CDockPoint* point : points) {
        ids.push_back(point->id);
    }
    return ids;
}

std::vector<int32_t> Ids(const std::vector<DockCandidate>& candidates) {
    std::vector<int32_t> ids;
    for (const DockCandidate& candidate : candidates) {
        ids.push_back(candidate.id);
    }
    return ids;
}

TEST(DockGrid, LayoutRoundsTheExtentUpInFloatSums) {
    struct Case {
        DockGridLayout layout;
        int32_t columns;
        int32_t rows;
    };
    // A remainder below one unit opens no further cell: with cells of 1000 an extent of 4001 takes
    // 5 columns, while 4000.5 takes 4 rows.
    const Case cases[] = {
        {{0.0f, 0.0f, 4500.0f, 2500.0f, 1000}, 5, 3},
        {{0.0f, 0.0f, 4000.0f, 4000.0f, 1000}, 4, 4},
        {{0.0f, 0.0f, 4001.0f, 4000.5f, 1000}, 5, 4},
        {{-300.5f, 0.0f, 700.0f, 1000.0f, 500}, 2, 2},
        {{0.0f, 0.0f, 1998.0f, 999.0f, 999}, 2, 1},
        // EndX + size is not a float: 16777233 rounds to 16777232, one
        // column fewer than exact arithmetic gives.
        {{0.0f, 0.0f, 16777216.0f, 1.0f, 17}, 986895, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.endX);
        CDockGrid grid;
        ASSERT_TRUE(grid.Build(c.layout));
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.CellCount(), c.columns * c.rows);
        // Cells are numbered from 0 without gaps, so a 5 by 3 grid ends with index 14.
        EXPECT_EQ(grid.cells.back().index, c.columns * c.rows - 1);
    }
}

TEST(DockGrid, RefusesLayoutsWithoutCells) {
    const DockGridLayout layouts[] = {
        {0.0f, 0.0f, 4500.0f, 2500.0f, 0},
        {0.0f, 0.0f, 4500.0f, 2500.0f, -1000},
        {0.0f, 0.0f, -4500.0f, 2500.0f, 1000},
        {0.0f, 0.0f, INFINITY, 2500.0f, 1000},
        {0.0f, NAN, 4500.0f, 2500.0f, 1000},
        {-1e9f, -1e9f, 1e9f, 1e9f, 1},  // far more cells than any level
    };
    for (const DockGridLayout& layout : layouts) {
        CDockGrid grid;
        EXPECT_FALSE(grid.Build(layout));
        // A refused layout must leave a grid that can still be asked: lookups give -1 and
        // neighbourhoods are empty, so callers need no check of their own before a query.
        EXPECT_FALSE(grid.IsBuilt());
        EXPECT_EQ(grid.CellIndexOf(Vec3(10, 10, 0)), -1);
        EXPECT_TRUE(grid.QueryNeighbourhood(Vec3(10, 10, 0)).empty());
    }
}

// Dividing by 1000 and truncating sends -999.9 to column 0, so a band almost one cell wide before
// the start edge still counts as inside, and only -1000 is refused. At the far side the limit is
// the rounded-up 5000, not EndX of 4500. Indices run row by row: (1500, 1500) is column 1 of row
// 1, hence 1 * 5 + 1 = 6.
TEST(DockGrid, CellIndexTruncatesTowardZeroAndRefusesPositionsPastTheEdges) {
    CDockGrid grid;
    ASSERT_TRUE(grid.Build({0.0f, 0.0f, 4500.0f, 2500.0f, 1000}));
    struct Case {
        Vec3 where;
        int32_t cell;
    };
    const Case cases[] = {
        {Vec3(0, 0, 0), 0},       {Vec3(-300, 0, 0), 0},     {Vec3(-999.9f, 10, 0), 0},
        {Vec3(-1000, 0, 0), -1},  {Vec3(4999, 0, 0), 4},     {Vec3(5000, 0, 0), -1},
        {Vec3(1500, 1500, 0), 6}, {Vec3(4999, 2999, 0), 14}, {Vec3(0, 3000, 0), -1},
        {Vec3(1e30f, 0, 0), -1},  {Vec3(NAN, 0, 0), -1},     {Vec3(0, -1e30f, 0), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.CellIndexOf(c.where), c.cell) << FormatVec(c.where);
    }
}

TEST(DockGrid, NeighbourhoodFollowsFlatIndicesSkipsOutsideAndListsEachCellOnce) {
    DockLevel level;  // 5 columns, 3 rows
    for (int32_t cell = 0; cell < 15; ++cell) {
        // Each point sits in the centre of its cell with an id of 100 plus the cell index, so the
        // expected ids below read directly as cell numbers.
        level.AddFixed(100 + cell, Vec3(500.0f + 1000 * (cell % 5), 500.0f + 1000 * (cell / 5), 0));
    }
    CDockGrid& grid = level.docks->grid;
    // The east end of row 0: the cell after it is the first of row 1.
    EXPECT_EQ(Ids(grid.QueryNeighbourhood(Vec3(4500, 500, 0))),
              (std::vector<int32_t>{104, 109, 105, 103, 110, 100, 108}));
    // The first cell: the row below is skipped, and c - 1 + columns is the
    // east end of row 0.
    EXPECT_EQ(Ids(grid.QueryNeighbourhood(Vec3(10, 10, 0))),
              (std::vector<int32_t>{100, 105, 101, 106, 104}));
    // The visited marks are clear again: the same query, the same answer.
    EXPECT_EQ(Ids(grid.QueryNeighbourhood(Vec3(10, 10, 0))),
              (std::vector<int32_t>{100, 105, 101, 106, 104}));
    // The last cell: the rows above are skipped.
    EXPECT_EQ(Ids(grid.QueryNeighbourhood(Vec3(4999, 2999, 0))),
              (std::vector<int32_t>{114, 109, 113, 110, 108}));
    for (const DockCell& cell : grid.cells) {
        EXPECT_FALSE(cell.visited);
    }

    // One column: c + 1 and c + columns name the same cell.
    CDockGrid column;
    // From cell 1 of a single column, both c + 1 and c + columns are 2, both c - 1 and c - columns
    // are 0, and c - 1 + columns is cell 1 itself. Each may still be listed only once.
    ASSERT_TRUE(column.Build({0.0f, 0.0f, 1000.0f, 3000.0f, 1000}));
    ASSERT_EQ(column.columns, 1);
    CDockPoint* points[3];
    for (int32_t row = 0; row < 3; ++row) {
        auto point = std::make_unique<CDockPoint>();
        point->id = row;
        // The field can be written directly because the point belongs to no grid yet. Once it is
        // filed, a move has to go through SetPosition, which also changes the cell.
        point->position = Vec3(500, 500.0f + 1000 * row, 0);
        points[row] = point.get();
        column.Insert(std::move(point));
    }
    EXPECT_EQ(Ids(column.QueryNeighbourhood(points[1]->position)), (std::vector<int32_t>{1, 2, 0}));
}

TEST(DockGrid, PointsOutsideTheGridAreKeptByIdButFiledInNoCell) {
    DockLevel level;
    CDockPoint* point = level.AddFixed(7, Vec3(600, 600, 0));
    EXPECT_EQ(point->gridCell, 0);
    // An x of 5200 is column 5 where columns run from 0 to 4, so the point leaves its cell and
    // enters none. Lookup by id does not depend on the cell and still finds it.
    point->SetPosition(Vec3(5200, 600, 0));  // past the east edge
    EXPECT_EQ(point->gridCell, -1);
    EXPECT_TRUE(level.docks->grid.cells[0].points.empty());
    EXPECT_TRUE(level.docks->grid.cells[1].points.empty());  // no wrap into row 1
    EXPECT_EQ(level.docks->FindDockPoint(7), point);
    CDockPoint* outside = level.AddFixed(8, Vec3(-2000, -2000, 0));
    EXPECT_EQ(outside->gridCell, -1);
    // A point outside is not lost to the grid: moving back inside files it again, here in cell 1.
    point->SetPosition(Vec3(1200, 600, 0));
    EXPECT_EQ(point->gridCell, 1);
    EXPECT_EQ(Ids(level.docks->grid.cells[1].points), (std::vector<int32_t>{7}));
}

TEST(DockGrid, MovingBetweenCellsTouchesOnlyTheTwoCells) {
    DockLevel level;
    CDockPoint* a = level.AddFixed(1, Vec3(100, 100, 0));
    CDockPoint* b = level.AddFixed(2, Vec3(200, 100, 0));
    CDockPoint* c = level.AddFixed(3, Vec3(300, 100, 0));
    a->SetPosition(Vec3(1100, 100, 0));
    // Swap-and-drop: the last entry took the leaver's place.
    EXPECT_EQ(Ids(level.docks->grid.cells[0].points), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Ids(level.docks->grid.cells[1].points), (std::vector<int32_t>{1}));
    b->SetPosition(Vec3(250, 100, 0));  // same cell: nothing moves
    EXPECT_EQ(Ids(level.docks->grid.cells[0].points), (std::vector<int32_t>{3, 2}));
    // Remove hands ownership back, so c may still be read below for as long as `removed` holds the
    // point.
    std::unique_ptr<CDockPoint> removed = level.docks->grid.Remove(*c);
    EXPECT_EQ(removed.get(), c);
    EXPECT_EQ(c->gridCell, -1);
    EXPECT_EQ(level.docks->FindDockPoint(3), nullptr);
    EXPECT_EQ(Ids(level.docks->grid.cells[0].points), (std::vector<int32_t>{2}));
}

TEST(DockGrid, ASecondPointUnderOneIdReplacesTheFirstInItsCellToo) {
    DockLevel level;
    level.AddFixed(5, Vec3(100, 100, 0));
    CDockPoint* second = level.AddFixed(5, Vec3(150, 100, 0));
    EXPECT_EQ(level.docks->FindDockPoint(5), second);
    // Only the second is filed; the first is gone, not left dangling.
    EXPECT_EQ(level.docks->grid.QueryNeighbourhood(Vec3(100, 100, 0)),
              (std::vector<CDockPoint*>{second}));
}

TEST(DockManager, MissingSettingsKeyLeavesTheGridUnbuiltWithOneError) {
    const char* const keys[] = {"StartX",      "StartY",          "EndX",           "EndY", "Size",
                                "MaxGrabDist", "MaxVerticalDist", "MaxGrabHeliDist"};
    // A key missing from either table has the same effect: without MaxGrabDist, which is no part
    // of the layout, the grid stays unbuilt just as it does without StartX.
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        vertix::test::CapturingLogger logger;
        vertix::setLogger(&logger);
        DockSettings values;
        values.missing = key;
        DockLevel level(values);
        // The logger is unhooked before the first ASSERT, which leaves the test at once when it
        // fails; the global pointer would then outlive the local logger. It also keeps lines
        // logged by the later calls out of the count.
        vertix::setLogger(nullptr);
        ASSERT_EQ(logger.lines().size(), 1u);
        EXPECT_NE(logger.lines()[0].find(key), std::string::npos);
        EXPECT_FALSE(level.docks->grid.IsBuilt());
        CDockPoint* point = level.AddFixed(3, Vec3(1500, 500, 200));
        EXPECT_EQ(point->gridCell, -1);
        EXPECT_EQ(level.docks->FindDockPoint(3), point);
        std::vector<DockCandidate> found;
        level.docks->FindGrabTargets(*level.hero, -1, false, found, 0.0f);
        EXPECT_TRUE(found.empty());
    }
}

TEST(DockManager, ZeroCellSizeIsRefusedWithAnError) {
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    DockSettings values;
    values.size = 0.9f;  // truncates to 0
    DockLevel level(values);
    vertix::setLogger(nullptr);
    EXPECT_EQ(logger.lines().size(), 1u);
    EXPECT_FALSE(level.docks->grid.IsBuilt());
    EXPECT_EQ(level.AddFixed(1, Vec3(10, 10, 0))->gridCell, -1);
}

TEST(DockManager, ObjectManagerFilesNewDockPointsHere) {
    DockLevel level;
    PlacementRecord placement;
    placement.position = Vec3(1500, 500, 0);
    placement.rotation = Vec3(0, 0, 90);
    ObjectClassRecords records;
    records.placement = placement;
    int32_t id = -1;
    // Creating a dock point gives back null even on success, because the dock manager takes the
    // point and the object manager's root owner keeps nothing. The id written through the last
    // argument is the way to reach it.
    EXPECT_EQ(level.world.manager->CreateObject(CDockPoint::kTypeId, records, &id), nullptr);
    CDockPoint* point = level.docks->FindDockPoint(id);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->gridCell, 1);
    EXPECT_EQ(level.docks->grid.cells[1].points, (std::vector<CDockPoint*>{point}));
    // (0, -1, 0) turned a quarter about z faces east.
    EXPECT_NEAR(point->facing.x, 1.0f, 1e-6f);
    EXPECT_NEAR(point->facing.y, 0.0f, 1e-6f);
    EXPECT_TRUE(level.world.manager->RootObjectOwner().Objects().empty());
}

// --- The query ---

// Cells of 2000 so that every point of a test lies around the hero.
DockSettings WideCells() {
    // The hero's cell 0 and its neighbours reach to 4000 on both axes, beyond the 3500 where the
    // grab range of 3000 ends. Truncation also puts coordinates above -2000 into the first column
    // or row, so points behind the hero are really tested and not just missed by the grid.
    DockSettings values;
    values.endX = 10000.0f;
    values.endY = 6000.0f;
    values.size = 2000.0f;
    return values;
}

class GrabQuery : public testing::Test {
protected:
    GrabQuery() : level(WideCells()) {
        level.hero->position = Vec3(500, 500, 0);  // eye (500, 500, 220)
        level.hero->forward = Vec3(1, 0, 0);
        // Drops what the setup recorded, so that a test comparing the log sees only its query.
        level.world.log.clear();
    }

    // The manager takes the minimum distance squared, so the default of 500 is passed as 250000.
    // Each call starts with a fresh list.
    std::vector<DockCandidate> Query(int32_t preferred = -1, bool camera = false,
                                     float minDistance = 500.0f) {
        std::vector<DockCandidate> found;
        level.docks->FindGrabTargets(*level.hero, preferred, camera, found,
                                     minDistance * minDistance);
        return found;
    }

    DockLevel level;
};

TEST_F(GrabQuery, ScoresByRangeDistanceAndCosineAndCastsOneSightRay) {
    level.AddFixed(1, Vec3(1500, 500, 200));  // h = 0, l = 1000²
    const std::vector<DockCandidate> found = Query();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 1);
    // Straight ahead the cosine is 1, which leaves the squared range minus the squared distance,
    // 8,000,000, times 15: a score of 120,000,000.
    EXPECT_FLOAT_EQ(found[0].score, (9e6f - 1e6f) * 15.0f);
    // The ray ends 60 units short of the point and 20 above it, at x = 1440 and z = 220, level
    // with the eye.
    EXPECT_EQ(level.world.log,
              (TestLog{"collision.SegmentHits (500,500,220) (1440,500,220) 1 119"}));
}

TEST_F(GrabQuery, DistanceHeightAndConeBoundsInclusive) {
    level.docks->SetMultiCandidate(true);
    struct Case {
        Vec3 where;
        bool accepted;
    };
    // Heights count from a point z of 200, which lies level with the eye once raised by 20: 1200
    // gives h = 1000, 1201 gives 1001 and -800 gives -1000. For the cone, (1500, 1550) is 1000
    // ahead and 1050 aside, so its cosine is 1000 / 1450 = 0.69.
    const Case cases[] = {
        {Vec3(1000, 500, 200), true},        // exactly the minimum distance
        {Vec3(999, 500, 200), false},        // inside it
        {Vec3(3500, 500, 200), true},        // exactly the grab range (score 0)
        {Vec3(3500.001f, 500, 200), false},  // 1e-3 past it
        {Vec3(1500, 500, 1200), true},       // h = 1000: the vertical limit
        {Vec3(1500, 500, 1201), false},     {Vec3(1500, 500, -800), true},  // h = -1000
        {Vec3(1500, 1500, 200), true},   // 45 degrees off: cosine 0.707
        {Vec3(1500, 1550, 200), false},  // cosine 0.69
        {Vec3(-500, 500, 200), false},   // behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatVec(c.where));
        CDockPoint* point = level.AddFixed(1, c.where);
        EXPECT_EQ(Query().size(), c.accepted ? 1u : 0u);
        // Remove returns the owning pointer and reset destroys the point, so each case is queried
        // with nothing else in the grid.
        level.docks->grid.Remove(*point).reset();
    }
}

TEST_F(GrabQuery, FixedPointsNeedAbility32) {
    level.AddFixed(1, Vec3(1500, 500, 200));
    level.heroState.abilities = IDockHero::kAbilityMovingDock;  // what the hero reports
    EXPECT_TRUE(Query().empty());
    // Ability and current dock are separate tests: with the ability the point is found, and the
    // same point is then left out once it is the one the hero is on.
    level.heroState.abilities = IDockHero::kAbilityFixedDock;
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{1}));
    level.heroState.current = 1;  // standing on it
    EXPECT_TRUE(Query().empty());
}

TEST_F(GrabQuery, BlockedSightRejectsAndMovingPointsStopTheRayShorter) {
    CGameObject* carrier = level.world.Create(70002, Vec3(1500, 500, 200));
    CMovingDockPoint* moving = level.docks->AttachStandZone(*carrier);
    ASSERT_NE(moving, nullptr);
    level.world.log.clear();
    const std::vector<DockCandidate> found = Query();
    ASSERT_EQ(Ids(found), (std::vector<int32_t>{moving->id}));
    // For a moving point the ray stops 90 units short, at x = 1410, instead of the 60 units of a
    // fixed point.
    EXPECT_EQ(level.world.log,
              (TestLog{"collision.SegmentHits (500,500,220) (1410,500,220) 1 119"}));
    level.world.collision.blocked = true;
    EXPECT_TRUE(Query().empty());
    level.world.collision.blocked = false;
    // The sight line is open again here, so only the missing ability can empty the list.
    level.heroState.abilities = IDockHero::kAbilityFixedDock;
    EXPECT_TRUE(Query().empty());  // moving points need ability 64
}

TEST_F(GrabQuery, SingleModeKeepsTheBestAndMultiModeSortsKeepingTiesInOrder) {
    // Point 1 is 2000 away and scores (9e6 - 4e6) * 15 = 7.5e7. Points 2 and 3 mirror each other
    // across the look direction with a squared distance of 1,010,000, so they get the same, higher
    // score.
    level.AddFixed(1, Vec3(2500, 500, 200));  // farther: lower score
    level.AddFixed(2, Vec3(1500, 400, 200));  // equal scores, 2 filed first
    level.AddFixed(3, Vec3(1500, 600, 200));
    // A later equal score does not displace the one already held, so 2 stays ahead of 3.
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{2}));
    level.docks->SetMultiCandidate(true);
    const std::vector<DockCandidate> all = Query();
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{2, 3, 1}));
    // Exact equality is meant: the order of 2 and 3 above shows that ties keep their order only if
    // the scores really are the same.
    EXPECT_EQ(all[0].score, all[1].score);
}

TEST_F(GrabQuery, QuestCharacterPointsNeedNoTestAndComeLast) {
    level.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        struct Walker : CGameObject {
            using CGameObject::CGameObject;
            bool IsQuestCharacter() const override { return true; }
        };
        if (typeId == 91000) {
            return std::make_unique<Walker>(typeId);
        }
        // Other type ids go on to the regular factory, so replacing it changes only the type under
        // test.
        return CreateGameObject(typeId);
    });
    // Far behind the hero and out of range.
    CGameObject* walker = level.world.Create(91000, Vec3(-9000, -9000, 5000));
    CMovingDockPoint* ride = level.docks->AttachStandZone(*walker);
    ASSERT_NE(ride, nullptr);
    // The grid still decides what a query meets, so the point has to be filed near the hero. At
    // (100, 100) from him it is about 141 away, inside the minimum of 500, and is accepted all the
    // same. No Update runs in this test; it would carry the point back to its target.
    ride->SetPosition(Vec3(600, 600, 0));  // filed beside the hero
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{ride->id}));
    level.AddFixed(1, Vec3(1500, 500, 200));
    // Single mode: score 0 only enters an empty list.
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{1}));
    level.docks->SetMultiCandidate(true);
    const std::vector<DockCandidate> all = Query();
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{1, ride->id}));
    EXPECT_EQ(all[1].score, 0.0f);
}

TEST_F(GrabQuery, StillCameraKeepsThePreferredPointWithAHundredfoldScore) {
    level.AddFixed(1, Vec3(1500, 500, 200));  // the better point
    level.AddFixed(2, Vec3(2500, 500, 200));
    level.view.pose.position = Vec3(500, 500, 220);
    // Stillness is judged by nodeCentre: position keeps its value through the whole test, while
    // the remembered position ends up at (500, 560, 220).
    level.view.pose.nodeCentre = level.view.pose.position;
    level.view.pose.target = Vec3(1500, 500, 220);
    // The first query remembers the pose; the camera was not still yet.
    EXPECT_EQ(Ids(Query(2, true)), (std::vector<int32_t>{1}));
    std::vector<DockCandidate> kept = Query(2, true);
    ASSERT_EQ(Ids(kept), (std::vector<int32_t>{2}));
    // The preferred point 2 would score 7.5e7 and lose to the 1.2e8 of point 1; a hundredfold it
    // reaches 7.5e9.
    EXPECT_FLOAT_EQ(kept[0].score, (9e6f - 4e6f) * 15.0f * 100.0f);
    // Moved 49 units: still still.
    level.view.pose.nodeCentre = Vec3(500, 549, 220);
    EXPECT_EQ(Ids(Query(2, true)), (std::vector<int32_t>{2}));
    // A still camera does not refresh the remembered pose, so small moves add up. The next step is
    // only 11 units from this one, but 60 from the remembered pose, and that ends the stillness.
    EXPECT_EQ(level.docks->rememberedPosition, Vec3(500, 500, 220));
    // Moved 60 units from the remembered pose: the best point wins again.
    level.view.pose.nodeCentre = Vec3(500, 560, 220);
    EXPECT_EQ(Ids(Query(2, true)), (std::vector<int32_t>{1}));
    EXPECT_EQ(level.docks->rememberedPosition, Vec3(500, 560, 220));
    // No camera: nothing to aim with.
    level.view.hasCamera = false;
    EXPECT_TRUE(Query(-1, true).empty());
}

TEST_F(GrabQuery, FrustumPlanesRejectPointsOnTheirOuterSide) {
    level.AddFixed(1, Vec3(1500, 500, 200));
    level.view.pose.position = Vec3(500, 500, 220);
    level.view.pose.nodeCentre = level.view.pose.position;
    level.view.pose.target = Vec3(1500, 500, 220);
    EXPECT_EQ(Ids(Query(-1, true)), (std::vector<int32_t>{1}));
    // A far plane at x = 1400: the point lies outside.
    level.view.pose.frustum.planes[0] = vertix::core::plane3df(1, 0, 0, -1400);
    EXPECT_TRUE(Query(-1, true).empty());
    // The plane is opened again first, so that the next rejection can come only from the box,
    // whose top at z = 100 lies below the point's 200.
    level.view.pose.frustum.planes[0] = vertix::core::plane3df(0, 0, 0, -1);
    level.view.pose.frustum.boundingBox.maxEdge.z = 100;  // the box ends below it
    EXPECT_TRUE(Query(-1, true).empty());
}

TEST_F(GrabQuery, PadSteeringTurnsTheLook) {
    level.AddFixed(1, Vec3(1500, 500, 200));   // straight ahead
    // Seen from the hero this point is at (500, -800), about 943 away. Its cosine to the forward
    // direction is 500 / 943 = 0.53, outside the cone, but 800 / 943 = 0.85 to straight right.
    level.AddFixed(2, Vec3(1000, -300, 200));  // ahead and to the right
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{1}));
    level.view.padTouched = true;
    level.view.padX = 1.0f;  // full right
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{2}));
    // The pad is still touched and still fully right, so the forward push alone switches steering
    // off and the plain forward direction counts again.
    level.view.padY = 0.8f;  // pushed too far forward: no steering
    EXPECT_EQ(Ids(Query()), (std::vector<int32_t>{1}));
}

TEST(GrabQueryLimits, HelicopterTargetsUseTheHelicopterLimit) {
    DockSettings values;
    values.endX = 20000;
    values.endY = 20000;
    values.size = 5000;
    values.grab = 1000;
    values.heli = 5000;
    DockLevel level(values);
    level.hero->position = Vec3(500, 500, 0);
    level.hero->forward = Vec3(1, 0, 0);
    level.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        struct Heli : CGameObject {
            using CGameObject::CGameObject;
            bool IsHelicopterAvailable() const override { return true; }
        };
        if (typeId == 91001) {
            return std::make_unique<Heli>(typeId);
        }
        return CreateGameObject(typeId);
    });
    level.AddFixed(1, Vec3(2200, 500, 200));  // 1700 away: past the grab range
    // Nearly the same place as the fixed point, so the two differ in their limit and not in their
    // distance: about 1700 is past 1000 but well within 5000.
    CGameObject* heli = level.world.Create(91001, Vec3(2200, 520, 200));
    CMovingDockPoint* point = level.docks->AttachStandZone(*heli);
    ASSERT_NE(point, nullptr);
    std::vector<DockCandidate> found;
    level.docks->FindGrabTargets(*level.hero, -1, false, found, 0.0f);
    EXPECT_EQ(Ids(found), (std::vector<int32_t>{point->id}));
    level.heroState.carsOnly = true;  // a helicopter is no NPC car
    // Emptied so that the check below sees the second query's answer alone.
    found.clear();
    level.docks->FindGrabTargets(*level.hero, -1, false, found, 0.0f);
    EXPECT_TRUE(found.empty());
}

// --- Moving points ---

TEST(MovingDockPoint, FollowsItsTargetAtAnOffsetInTheTargetsFrame) {
    DockLevel level;
    CGameObject* car = level.world.Create(70002, Vec3(1000, 1000, 0));
    car->forward = Vec3(1, 0, 0);
    // The right vector has to be set along with forward: the offset is kept in the frame of both,
    // and facing +x with z up the right side is -y.
    car->right = Vec3(0, -1, 0);
    CMovingDockPoint* point = level.docks->AttachStandZone(*car);
    ASSERT_NE(point, nullptr);
    // Attaching a point that already has a target replaces its offset. The position given is in
    // the world and is turned into the target's frame at this moment.
    point->Attach(Vec3(1100, 1000, 50), car->id, "");  // 100 ahead, 50 up
    EXPECT_NEAR(point->localOffset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(point->localOffset.y, -100.0f, 1e-3f);  // along the model's forward
    EXPECT_NEAR(point->localOffset.z, 50.0f, 1e-3f);
    // The car drives north.
    car->position = Vec3(2000, 1000, 0);
    car->forward = Vec3(0, 1, 0);
    car->right = Vec3(1, 0, 0);
    // The point moves only when the manager updates: the offset of 100 ahead now runs along +y,
    // giving (2000, 1000 + 100, 50).
    level.docks->Update(16);
    EXPECT_NEAR(point->position.x, 2000.0f, 1e-3f);
    EXPECT_NEAR(point->position.y, 1100.0f, 1e-3f);
    EXPECT_NEAR(point->position.z, 50.0f, 1e-3f);
    EXPECT_NEAR(point->facing.y, 1.0f, 1e-5f);
    // Following also files the point anew: (2000, 1100) is column 2 of row 1, so 1 * 5 + 2 = 7.
    EXPECT_EQ(point->gridCell, 7);
    // Hidden target: the point turns itself off, and on again.
    car->SetFlags(object_flags::kVisible, false);
    level.docks->Update(16);
    EXPECT_FALSE(point->enabled);
    car->SetFlags(object_flags::kVisible, true);
    level.docks->Update(16);
    EXPECT_TRUE(point->enabled);
    // Disabled for the car: suspended until re-attached.
    level.docks->DisableForObject(*car);
    car->position = Vec3(3000, 1000, 0);
    level.docks->Update(16);
    // The car is at 3000 but the suspended point stays at 2000. A hidden target is different:
    // there the point keeps checking and comes back by itself.
    EXPECT_NEAR(point->position.x, 2000.0f, 1e-3f);
    // Attaching again revives the existing zone instead of making a second one, so pointers held
    // to it stay good.
    EXPECT_EQ(level.docks->AttachStandZone(*car), point);
    EXPECT_TRUE(point->enabled);
    EXPECT_FALSE(point->suspended);
}

// A street mission marks the grab zones riding on its vehicle, and only
// those.
TEST(MovingDockPoint, AMarkedVehiclesGrabZonesTakeTheMarkedStateWord) {
    DockLevel level;
    CGameObject* car = level.world.Create(70002, Vec3(1000, 1000, 0));
    CGameObject* other = level.world.Create(70002, Vec3(3000, 1000, 0));
    CGameObject* bare = level.world.Create(70002, Vec3(5000, 1000, 0));
    CMovingDockPoint* zone = level.docks->AttachStandZone(*car);
    CMovingDockPoint* otherZone = level.docks->AttachStandZone(*other);
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(otherZone, nullptr);
    level.docks->MarkObjectZones(*car);
    level.docks->MarkObjectZones(*bare);  // no zone: nothing happens
    EXPECT_EQ(zone->stateWord, CDockManager::kMarkedGrabZone);
    // The zones are told apart by their target, so a second vehicle of the same type keeps a state
    // word of 0.
    EXPECT_EQ(otherZone->stateWord, 0);
}

TEST(MovingDockPoint, LosesItsTargetAndLeavesUnlessTheHeroNeedsIt) {
    DockLevel level;
    CGameObject* first = level.world.Create(70002, Vec3(1000, 1000, 0));
    CGameObject* second = level.world.Create(70002, Vec3(1200, 1000, 0));
    CMovingDockPoint* kept = level.docks->AttachStandZone(*first);
    CMovingDockPoint* dropped = level.docks->AttachStandZone(*second);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // The ids are copied while both points exist. After the update `dropped` points to a destroyed
    // object and may only be looked up by id.
    const int32_t keptId = kept->id;
    const int32_t droppedId = dropped->id;
    level.heroState.grapple = keptId;  // the hero flies to it
    level.world.manager->DestroyObject(first->id);
    level.world.manager->DestroyObject(second->id);
    level.docks->Update(16);
    EXPECT_EQ(level.docks->FindDockPoint(droppedId), nullptr);
    ASSERT_EQ(level.docks->FindDockPoint(keptId), kept);
    // The kept point has lost its target but is still filed and still listed as moving, so code
    // walking MovingPoints can meet a targetId of -1.
    EXPECT_EQ(kept->targetId, -1);
    EXPECT_EQ(level.docks->MovingPoints(), (std::vector<CMovingDockPoint*>{kept}));
    // Once the hero no longer flies to it, nothing holds the point, and the next update removes
    // it.
    level.heroState.grapple = -1;
    level.docks->Update(16);
    EXPECT_EQ(level.docks->FindDockPoint(keptId), nullptr);
    EXPECT_TRUE(level.docks->MovingPoints().empty());
}

TEST(MovingDockPoint, NodePointsAreFoundByTargetAndName) {
    DockLevel level;
    CGameObject* heli = level.world.Create(70002, Vec3(0, 0, 1000));
    CMovingDockPoint* a = level.docks->AttachToNode(*heli, "mchelipoint01");
    CMovingDockPoint* b = level.docks->AttachToNode(*heli, "mchelipoint02");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, a);
    // Asking again for the same target and node returns the existing point, so a repeated call
    // adds no duplicate.
    EXPECT_EQ(level.docks->AttachToNode(*heli, "mchelipoint01"), a);
    EXPECT_EQ(level.docks->FindMovingDockPoint(heli->id, "mchelipoint02"), b);
    // The node name is compared with its case, so the upper-case spelling finds nothing.
    EXPECT_EQ(level.docks->FindMovingDockPoint(heli->id, "MCHELIPOINT02"), nullptr);
    // The first argument may also be the id of the point itself, and then the name is not
    // compared.
    EXPECT_EQ(level.docks->FindMovingDockPoint(a->id, "anything"), a);
}

TEST(DockScreenRect, FixedPointsAreATenthOfTheScreenAroundTheirPixel) {
    DockLevel level;
    level.view.pose.position = Vec3(0, 0, 0);
    level.view.pose.target = Vec3(1000, 0, 0);
    CDockPoint* point = level.AddFixed(1, Vec3(500, 100, 0));
    int32_t rect[4] = {};
    ASSERT_TRUE(point->GetScreenRect(rect));
    // The view projects (500, 100) to that very pixel, and half of 96 by 64 goes to each side: 500
    // - 48 = 452, 100 - 32 = 68, 500 + 48 = 548 and 100 + 32 = 132.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{452, 68, 548, 132}));
    // The camera sits at the origin looking along +x, so a negative x is behind it. The view
    // double projects any position successfully, so the refusal comes from the point's own test.
    point->SetPosition(Vec3(-500, 0, 0));  // behind
    EXPECT_FALSE(point->GetScreenRect(rect));
    point->SetPosition(Vec3(10001, 0, 0));  // too far
    EXPECT_FALSE(point->GetScreenRect(rect));
}

}  // namespace
