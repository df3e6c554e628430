#include "object_manager.h"

#include <gtest/gtest.h>

#include "attribute_record.h"
#include "kqtools/record_writer.h"
#include "mem_stream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// An object that writes its updates (with the time it was given) to a log
// and may end or destroy itself while it updates.
class TracedObject : public CGameObject {
public:
    TracedObject(int32_t typeId, Log& log, int32_t* deletions)
        : CGameObject(typeId), mLog(log), mDeletions(deletions) {}
    // Deletion is seen only through this counter, because the object itself cannot be asked once
    // it is gone. A null pointer turns the counting off.
    ~TracedObject() override {
        if (mDeletions != nullptr) {
            ++*mDeletions;
        }
    }
    void Update(int32_t dt) override {
        // The entry holds the time this object was handed, after any scaling, so "7:16" reads as
        // object 7 updated with 16.
        mLog.push_back(std::to_string(id) + ":" + std::to_string(dt));
        if (destroySelf) {
            // The second log entry reads a member after the destroy call, so it relies on the
            // manager putting off the deletion while a frame is running.
            CGameObjectManager::GetInstance()->DestroyObject(id);
            // Still alive here: the manager frees it when the frame ends.
            mLog.push_back("alive " + std::to_string(typeId));
        }
    }
    void Activate() override {
        // The base class runs first, then the id is noted, so the list shows the order in which
        // the manager activates objects.
        CGameObject::Activate();
        activations.push_back(id);
    }
    bool IsEnemy() const override { return typeId == 40000; }
    bool IsPlayer() const override { return typeId == object_type::kPlayer; }
    bool destroySelf = false;
    // Shared by all objects and never emptied on its own: a test that compares it must clear it
    // first, or it sees ids left by earlier tests.
    static inline std::vector<int32_t> activations;

private:
    Log& mLog;
    int32_t* mDeletions;
};

// Stands in for the root types. Its log entry carries no id, and it does not count its deletion,
// so the fixture's deletion count says nothing about roots.
class TracedRoot : public CGameObjectRoot {
public:
    TracedRoot(int32_t typeId, Log& log) : CGameObjectRoot(typeId), mLog(log) {}
    void Update(int32_t dt) override { mLog.push_back("root:" + std::to_string(dt)); }
    bool IsState1() const override { return false; }
    void ApplyPlacement(const PlacementRecord& /*record*/) override {}

private:
    Log& mLog;
};

// The tests derive from this fixture, so each one starts with a new manager, an empty log and a
// count of zero.
class ObjectManagerTest : public ::testing::Test {
protected:
    ObjectManagerTest() {
        // The factory holds the fixture's address and hands its log and counter to every object it
        // builds. It must be set before the first CreateObject.
        manager.SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            // These two types have to come back as a CGameObjectRoot that is not a TracedObject;
            // Make must therefore not be called with them, as its cast would be wrong.
            if (typeId == 20004 || typeId == 20007) {
                return std::make_unique<TracedRoot>(typeId, log);
            }
            return std::make_unique<TracedObject>(typeId, log, &deletions);
        });
    }

    // A registered object of a type at a position, filed in the grid.
    TracedObject* Make(int32_t typeId, const Vec3& position = Vec3(), int32_t state = 0) {
        ObjectClassRecords records;
        records.placement = PlacementRecord{};
        records.placement->position = position;
        records.placement->stateId = state;
        // The cast is unchecked and holds only for types the factory builds as TracedObject. A
        // refused object comes back as null, and null stays null through the cast.
        return static_cast<TracedObject*>(manager.CreateObject(typeId, records));
    }

    // One complete frame. Tests that need to look at or change objects between the update and the
    // end call the three steps themselves.
    void Frame(int32_t dt) {
        manager.BeginFrame();
        manager.UpdateObjects(dt);
        manager.EndFrame();
    }

    Log log;
    int32_t deletions = 0;
    // Declared last so that it is destroyed first: objects it still owns count their deletions
    // into the members above, which must be alive then.
    CGameObjectManager manager;
};

// The hero takes its own fixed id without using up a number, so the objects around it get 10000001
// and then 10000002.
TEST_F(ObjectManagerTest, IdsGoToTheHeroAndThenCountUpWhateverTheType) {
    EXPECT_EQ(CGameObjectManager::GetInstance(), &manager);
    int32_t outId = 0;
    CGameObject* first = manager.CreateObject(30000, &outId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(outId, 10000001);
    CGameObject* hero = manager.CreateObject(object_type::kPlayer, &outId);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(outId, kPlayerObjectId);
    EXPECT_EQ(manager.GetPlayer(), hero);
    EXPECT_EQ(manager.CreateObject(65007)->id, 10000002);
    EXPECT_EQ(manager.CreateObject(12345)->id, 10000003);
    EXPECT_EQ(manager.GetObject(10000003)->typeId, 12345);
    EXPECT_EQ(manager.GetObject(4), nullptr);
}

TEST_F(ObjectManagerTest, RegistrationKeepsEachTypeInItsTable) {
    // What CreateObject returns and what GetObject can find are separate: 20005 is returned but
    // cannot be looked up, 20004 is neither, and 40000 is both.
    struct Row {
        int32_t typeId;
        bool returned;
        bool findable;
    };
    const Row rows[] = {
        {20004, false, false}, {20007, false, false}, {20005, true, false}, {130015, true, false},
        {20010, false, false}, {70001, true, false},  {0, false, false},    {140015, true, true},
        {65012, true, true},   {70002, true, true},   {40000, true, true},
    };
    int32_t ids = 0;
    for (const Row& row : rows) {
        int32_t outId = 0;
        CGameObject* object = manager.CreateObject(row.typeId, &outId);
        EXPECT_EQ(object != nullptr, row.returned) << row.typeId;
        EXPECT_EQ(manager.GetObject(outId) != nullptr, row.findable) << row.typeId;
        // An id is issued and written to outId even when the call returns null. Eleven rows
        // starting at 10000001 therefore end at 10000011.
        ids = outId;
    }
    EXPECT_EQ(ids, 10000011);
    EXPECT_EQ(manager.RootObjectOwner().Objects().size(), 2u);
    EXPECT_EQ(manager.QuestHelpers().size(), 2u);
    EXPECT_EQ(manager.Objects20010().size(), 1u);
    EXPECT_EQ(manager.CutsceneObjects().size(), 1u);
    EXPECT_EQ(manager.RandomQuestObjects().size(), 1u);
    // Type 0 and the objects the tables keep are alive, only the grid lacks
    // them: nothing but the grid's objects was deleted.
    EXPECT_EQ(deletions, 1);
}

TEST_F(ObjectManagerTest, NpcCarsAreDeletedWhileTheLevelLoadsAndKeptAfter) {
    // The object is built and then deleted inside the call, which is why null comes back and the
    // count rises by one. After SetLevelLoaded the same type is returned, though the lookup by id
    // still does not find it.
    EXPECT_EQ(manager.CreateObject(120002), nullptr);
    EXPECT_EQ(deletions, 1);
    manager.SetLevelLoaded(true);
    CGameObject* car = manager.CreateObject(120002);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(manager.GetObject(car->id), nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ObjectManagerTest, ASecondObjectUnderALiveIdIsRefusedAndTheFirstKept) {
    CGameObject* first = Make(30000);
    // Winding the counter back to an id in use forces the clash. The refused newcomer is the one
    // deletion counted below, and the message on stderr is captured to be checked.
    manager.SetNextId(first->id);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Make(30001), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("belongs to a live object"),
              std::string::npos);
    EXPECT_EQ(manager.GetObject(first->id), first);
    EXPECT_EQ(first->typeId, 30000);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ObjectManagerTest, FrameUpdatesCarrierRootHeroThenTheRestWithScaledTime) {
    TracedObject* early = Make(30000);
    TracedObject* carrier = Make(30000);
    manager.CreateObject(20004);
    TracedObject* hero = Make(object_type::kPlayer);
    TracedObject* slow = Make(30000);
    // timeScale is a percentage and the result is cut to a whole number: 33 * 50 / 100 gives 16,
    // and the hero's 33 * 33 / 100 gives 10.
    slow->timeScale = 50;
    hero->timeScale = 33;
    // The hero grapples to a dock point that the carrier holds.
    manager.dockCarrierOf = [&](CGameObject&) { return carrier->id; };
    log.clear();
    Frame(33);
    const std::string h = std::to_string(hero->id);
    EXPECT_EQ(log, (Log{std::to_string(carrier->id) + ":33", "root:33", h + ":10",
                        std::to_string(early->id) + ":33", std::to_string(slow->id) + ":16"}));
    EXPECT_EQ(slow->scaledFrameTime, 16);
    // Carrier, hero, early and slow make four; the root was updated too but is not in this count.
    EXPECT_EQ(manager.UpdatedCount(), 4);
}

TEST_F(ObjectManagerTest, GridCellsAreCountedByTruncationAndCheckedPerAxis) {
    CObjectGrid& grid = manager.Grid();
    // The width of 2000 in cells of 100 gives 20 columns and the height of 1000 gives 10 rows.
    // Cells are numbered along a row first, so the last one is 9 * 20 + 19 = 199.
    ASSERT_TRUE(grid.Configure(-1000.0f, -500.0f, 1000.0f, 500.0f, 100));
    EXPECT_EQ(grid.columns, 20);
    EXPECT_EQ(grid.rows, 10);
    struct Row {
        Vec3 position;
        int32_t cell;
    };
    // Truncation goes toward zero, so x = -1050 is -0.5 cells and still counts as column 0, while
    // -1100 is exactly -1 and is refused. The check per axis matters for x = 1000: column 20 of
    // row 0 would otherwise pass as index 20, the first cell of the next row.
    const Row rows[] = {
        {Vec3(-1000, -500, 0), 0},  {Vec3(-901, -500, 7), 0}, {Vec3(-900, -500, 0), 1},
        {Vec3(-1000, -400, 0), 20}, {Vec3(999, 499, 0), 199}, {Vec3(-1050, -500, 0), 0},
        {Vec3(1000, -500, 0), -1},  {Vec3(0, 500, 0), -1},    {Vec3(-1100, -500, 0), -1},
        {Vec3(0, -600, 0), -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(grid.CellIndexOf(row.position), row.cell)
            << row.position.x << "," << row.position.y;
    }
    // Layouts the grid cannot hold leave it as it was.
    EXPECT_FALSE(grid.Configure(0, 0, 100, 100, 0));
    // A cell size of 1 over this span would need about 1e18 cells. The call must fail before it
    // changes anything, so the size of 100 set above is still there.
    EXPECT_FALSE(grid.Configure(0, 0, 1e9f, 1e9f, 1));
    EXPECT_EQ(grid.cellSize, 100);
}

TEST_F(ObjectManagerTest, ActiveAreaVisitsNineCellsInOrderThroughTheFlatIndex) {
    // Four columns and three rows. The position at 50 + 100 * (cell % 4) is the middle of a cell,
    // so no object sits on an edge.
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 400, 300, 100));
    // One object per cell, named by its cell.
    std::vector<int32_t> idOfCell(12);
    for (int32_t cell = 0; cell < 12; ++cell) {
        idOfCell[cell] =
            Make(30000, Vec3(50.0f + 100 * (cell % 4), 50.0f + 100 * (cell / 4), 0))->id;
    }
    // Turns ids back into cell numbers so the expectations read as cells. An id that belongs to no
    // cell would show up as 12, one past the last.
    auto cellsOf = [&](const CObjectIterator& iterator) {
        std::vector<int32_t> cells;
        for (int32_t id : iterator.ids) {
            cells.push_back(static_cast<int32_t>(std::find(idOfCell.begin(), idOfCell.end(), id) -
                                                 idOfCell.begin()));
        }
        return cells;
    };
    // With four columns the offsets from the centre are 0, +4, -4, +1, -1, +5, -3, +3 and -5, in
    // that order. From cell 0 the negative ones drop out and +3 lands on cell 3, the far end of
    // the same row.
    EXPECT_EQ(cellsOf(manager.IterateArea(Vec3(150, 150, 0), false)),
              (std::vector<int32_t>{5, 9, 1, 6, 4, 10, 2, 8, 0}));
    // In the first cell the negative indexes are skipped and the left
    // neighbours are the ends of rows.
    EXPECT_EQ(cellsOf(manager.IterateArea(Vec3(10, 10, 0), false)),
              (std::vector<int32_t>{0, 4, 1, 5, 3}));
    // State-1 objects are left to the globals, which come last.
    CGameObject* global = manager.GetObject(idOfCell[4]);
    // The change of state takes the object out of its cell's turn at once: cell 4 disappears from
    // second place and returns at the end through the globals. Going back to state 0 removes it
    // from the globals again.
    global->SetActiveState(1);
    EXPECT_EQ(cellsOf(manager.IterateArea(Vec3(10, 10, 0), true)),
              (std::vector<int32_t>{0, 1, 5, 3, 4}));
    global->SetActiveState(0);
    EXPECT_TRUE(manager.GlobalObjects().empty());
}

// A grid one or two cells across reaches a cell by more than one offset of
// the flat index: the frame's area, its updates and the queries around an
// object take each cell once, in the order of its first offset.
TEST_F(ObjectManagerTest, NarrowGridsVisitEachCellOnce) {
    struct Layout {
        float maxX;
        float maxY;
        Vec3 hero;
        std::vector<int32_t> cells;
    };
    // With one column the offsets from cell 2 are 0, +1, -1, +1, -1, +2, 0, 0 and -2. Keeping the
    // first visit to each cell gives 2, 3, 1, 4, 0. With one row of five, the steps of a whole row
    // fall outside the grid and only the two side neighbours remain.
    const Layout layouts[] = {
        {100, 500, Vec3(50, 250, 0), {2, 3, 1, 4, 0}},     // one column
        {200, 300, Vec3(50, 150, 0), {2, 4, 0, 3, 1, 5}},  // two columns
        {500, 100, Vec3(250, 50, 0), {2, 3, 1}},           // one row
        {100, 100, Vec3(50, 50, 0), {0}},                  // one cell
    };
    for (const Layout& layout : layouts) {
        ASSERT_TRUE(manager.Grid().Configure(0, 0, layout.maxX, layout.maxY, 100));
        const int32_t columns = manager.Grid().columns;
        const int32_t cellCount = manager.Grid().CellCount();
        // The hero is made before the object that shares its cell, and objects within a cell keep
        // that order, so the expected list puts the hero first there.
        TracedObject* hero = Make(object_type::kPlayer, layout.hero);
        std::vector<int32_t> idOfCell(static_cast<size_t>(cellCount));
        for (int32_t cell = 0; cell < cellCount; ++cell) {
            idOfCell[static_cast<size_t>(cell)] =
                Make(30000, Vec3(50.0f + 100 * static_cast<float>(cell % columns),
                                 50.0f + 100 * static_cast<float>(cell / columns), 0))
                    ->id;
        }
        std::vector<int32_t> expected;
        for (int32_t cell : layout.cells) {
            if (cell == manager.Grid().CellIndexOf(layout.hero)) {
                expected.push_back(hero->id);
            }
            expected.push_back(idOfCell[static_cast<size_t>(cell)]);
        }
        EXPECT_EQ(manager.IterateArea(layout.hero, false).ids, expected) << layout.maxX;
        const CQueryAny any;
        const CObjectQuery* anyQuery[] = {&any};
        std::vector<CGameObject*> out;
        manager.FindObjects(out, anyQuery, 1, hero, 100);
        std::vector<int32_t> found;
        for (const CGameObject* object : out) {
            found.push_back(object->id);
        }
        EXPECT_EQ(found, expected) << layout.maxX;
        // A frame around the hero (after the first, which takes every
        // object) updates each of them once.
        for (int frame = 0; frame < 2; ++frame) {
            // Clearing inside the loop leaves only the second frame's entries, since the first
            // frame visits everything and would hide a wrong area.
            log.clear();
            manager.BeginFrame();
            manager.UpdateObjects(16);
            manager.EndFrame();
        }
        EXPECT_EQ(manager.UpdatedCount(), static_cast<int32_t>(expected.size())) << layout.maxX;
        // Entries of one frame differ by id, so after sorting, two equal neighbours can only mean
        // that an object was updated twice.
        std::sort(log.begin(), log.end());
        EXPECT_EQ(std::adjacent_find(log.begin(), log.end()), log.end()) << layout.maxX;
        // The next layout reconfigures the grid and makes a new hero under the same fixed id, so
        // the old objects must be gone first.
        manager.DestroyAllObjects();
    }
}

// The search near a point: the objects FindObjects finds with a distance
// test among its predicates, in its order, with only the cells the square
// around the point reaches walked.
TEST_F(ObjectManagerTest, TheSearchNearAPointFindsWhatTheAreaSearchFinds) {
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 1000, 1000, 100));
    // Both searches are centred on this object's nine cells, which span 300 to 600 on each axis.
    // The spiral reaches a distance of 199.5, so its outer objects lie partly beyond them.
    TracedObject* centre = Make(30000, Vec3(450, 450, 0));
    std::vector<TracedObject*> objects;
    for (int32_t i = 0; i < 400; ++i) {
        // A spiral of objects over the nine cells around the centre's and
        // past them.
        const float a = 0.37f * static_cast<float>(i);
        const float r = 0.5f * static_cast<float>(i);
        objects.push_back(Make(30000, Vec3(450 + r * std::cos(a), 450 + r * std::sin(a), 0.0f)));
    }
    struct Case {
        Vec3 point;
        float radius;
    };
    // The cases include a point off the centre, a radius larger than the nine cells, a radius of
    // zero and a point outside the grid. The result is compared with the area search in each case,
    // so no list has to be worked out by hand.
    const Case cases[] = {
        {Vec3(450, 450, 0), 120.0f}, {Vec3(405, 402, 0), 30.0f},   {Vec3(350, 560, 0), 60.0f},
        {Vec3(450, 450, 0), 400.0f},  // past the nine cells: those cells only
        {Vec3(450, 450, 0), 0.0f},   {Vec3(2000, 2000, 0), 50.0f},
    };
    for (const Case& c : cases) {
        const CQueryWithinRadius2D within(Vec3(c.point.x, c.point.y, 0.0f), c.radius);
        const CObjectQuery* predicates[] = {&within};
        std::vector<CGameObject*> expected;
        std::vector<CGameObject*> near;
        manager.FindObjects(expected, predicates, 1, centre, 1000);
        // The reach is one unit more than the radius, so that picking cells cannot drop an object
        // that the predicate accepts at its very edge. The limit of 1000 is above the 401 objects
        // and cuts nothing.
        manager.FindObjectsNear(near, predicates, 1, centre, c.point, c.radius + 1.0f, 1000);
        EXPECT_EQ(near, expected) << c.point.x << "," << c.point.y << " r " << c.radius;
        // The maximum stops both after as many objects.
        manager.FindObjects(expected, predicates, 1, centre, 3);
        manager.FindObjectsNear(near, predicates, 1, centre, c.point, c.radius + 1.0f, 3);
        EXPECT_EQ(near, expected) << c.point.x << "," << c.point.y << " r " << c.radius;
    }
}

TEST_F(ObjectManagerTest, FramesUseTheAreaAroundTheHeroUntilItChangesCells) {
    // One row of ten cells: the hero is in cell 0, near in cell 1 and far in cell 8.
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 1000, 100, 100));
    TracedObject* hero = Make(object_type::kPlayer, Vec3(50, 50, 0));
    TracedObject* near = Make(30000, Vec3(150, 50, 0));
    TracedObject* far = Make(30000, Vec3(850, 50, 0));
    const std::string n = std::to_string(near->id) + ":16";
    const std::string f = std::to_string(far->id) + ":16";
    const std::string h = std::to_string(hero->id) + ":16";
    // The first frame of a manager visits everything.
    Frame(16);
    EXPECT_EQ(log, (Log{h, n, f}));
    log.clear();
    Frame(16);
    EXPECT_EQ(log, (Log{h, n}));
    log.clear();
    // Moving from cell 0 to cell 7 raises the request at once, before any frame. The next frame
    // then takes every object, and the one after it only cells 6 to 8, which hold far but not
    // near.
    hero->SetPosition(Vec3(750, 50, 0));
    EXPECT_TRUE(manager.UpdateAllRequested());
    Frame(16);
    EXPECT_EQ(log, (Log{h, n, f}));
    log.clear();
    Frame(16);
    EXPECT_EQ(log, (Log{h, f}));
}

// The frame's end copies the position of every object the frame visited and
// of no other, and deletes the one whose time ran out.
TEST_F(ObjectManagerTest, TheFrameEndKeepsThePositionsOfTheObjectsItVisited) {
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 1000, 100, 100));
    Make(object_type::kPlayer, Vec3(50, 50, 0));
    TracedObject* near = Make(30000, Vec3(150, 50, 0));
    TracedObject* dying = Make(30000, Vec3(120, 60, 0));
    TracedObject* far = Make(30000, Vec3(850, 50, 0));
    // This first frame visits every object and so gives far a previousPosition. The next frame
    // covers only cells 0 and 1, which is how the test tells visited from unvisited.
    Frame(16);
    const Vec3 farBefore = far->previousPosition;
    near->SetPosition(Vec3(160, 50, 0));
    dying->SetPosition(Vec3(130, 60, 0));
    far->SetPosition(Vec3(860, 50, 0));
    // The id is copied now because EndFrame deletes the object, after which its pointer must not
    // be used.
    const int32_t dyingId = dying->id;
    manager.BeginFrame();
    manager.UpdateObjects(16);
    // Set between the update and the end, so the deletion can only come from the end step's own
    // check.
    dying->SetSleepTime(0);
    manager.EndFrame();
    EXPECT_EQ(near->previousPosition, Vec3(160, 50, 0));
    EXPECT_EQ(far->previousPosition, farBefore);
    EXPECT_EQ(manager.GetObject(dyingId), nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ObjectManagerTest, DeadObjectsGoWhenAFrameVisitsThem) {
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 1000, 100, 100));
    Make(object_type::kPlayer, Vec3(50, 50, 0));
    TracedObject* near = Make(30000, Vec3(150, 50, 0));
    TracedObject* far = Make(30000, Vec3(850, 50, 0));
    const int32_t nearId = near->id;
    const int32_t farId = far->id;
    Frame(16);
    // Running out of time does not delete by itself; a frame has to visit the object. Near goes in
    // the next frame, while far, in cell 8, outlives two frames until the hero's move to cell 7
    // makes a frame visit everything.
    near->SetSleepTime(0);
    far->SetSleepTime(0);
    Frame(16);
    EXPECT_EQ(manager.GetObject(nearId), nullptr);
    EXPECT_EQ(manager.GetObject(farId), far);
    EXPECT_EQ(deletions, 1);
    // Far is gone only once the hero comes near enough for a frame to visit it.
    Frame(16);
    EXPECT_EQ(manager.GetObject(farId), far);
    manager.GetPlayer()->SetPosition(Vec3(750, 50, 0));
    Frame(16);
    EXPECT_EQ(manager.GetObject(farId), nullptr);
    EXPECT_EQ(deletions, 2);
}

TEST_F(ObjectManagerTest, LeavingTheGridEndsAnObjectButNeverTheHero) {
    ASSERT_TRUE(manager.Grid().Configure(0, 0, 1000, 100, 100));
    TracedObject* hero = Make(object_type::kPlayer, Vec3(50, 50, 0));
    TracedObject* other = Make(30000, Vec3(150, 50, 0));
    const int32_t otherId = other->id;
    other->SetPosition(Vec3(5000, 50, 0));
    // -150 is -1.5 cells and truncates to -1, which is outside. A position of -50 would still have
    // counted as cell 0. The other object's remaining time drops to 0 and the next frame deletes
    // it, while the hero's stays at -1.
    hero->SetPosition(Vec3(-150, 50, 0));
    EXPECT_EQ(other->timeBeforeSleep, 0);
    EXPECT_EQ(hero->timeBeforeSleep, -1);
    // Both stay in their last cells, where the frames find them.
    EXPECT_EQ(other->gridCell, 1);
    EXPECT_EQ(hero->gridCell, 0);
    manager.RequestUpdateAll();
    Frame(16);
    EXPECT_EQ(manager.GetObject(otherId), nullptr);
    EXPECT_EQ(manager.GetPlayer(), hero);
}

TEST_F(ObjectManagerTest, DestroyingDuringTheFrameHidesAtOnceAndFreesAtTheEnd) {
    TracedObject* self = Make(30000);
    TracedObject* after = Make(30000);
    const int32_t selfId = self->id;
    self->destroySelf = true;
    // The steps are called one by one to look between them: after the update the id no longer
    // resolves, yet nothing has been deleted. The object created after the destroyed one still
    // gets its turn.
    manager.BeginFrame();
    manager.UpdateObjects(16);
    EXPECT_EQ(manager.GetObject(selfId), nullptr);
    EXPECT_EQ(deletions, 0);
    manager.EndFrame();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(log, (Log{std::to_string(selfId) + ":16", "alive 30000",
                        std::to_string(after->id) + ":16"}));
    // Outside a frame the object goes at once; an unknown id does nothing.
    const int32_t afterId = after->id;
    // The first call deletes the object, so the second passes an id that no longer exists. The
    // count must stay at 2.
    manager.DestroyObject(afterId);
    manager.DestroyObject(afterId);
    EXPECT_EQ(deletions, 2);
}

TEST_F(ObjectManagerTest, ReferencesAndReferencePositions) {
    TracedObject* source = Make(30000, Vec3(0, 0, 0));
    TracedObject* hero = Make(object_type::kPlayer, Vec3(5, 6, 7));
    // Gives a live object an id as small as the reference codes. Reference 7 still resolves to
    // null, which shows that small numbers are not looked up as ids, while a full id such as the
    // source's is.
    manager.SetNextId(7);
    TracedObject* seven = Make(30000);
    ASSERT_EQ(seven->id, 7);
    EXPECT_EQ(manager.ResolveObjectRef(source, 0), source);
    EXPECT_EQ(manager.ResolveObjectRef(source, -1), source);
    EXPECT_EQ(manager.ResolveObjectRef(source, 1), hero);
    EXPECT_EQ(manager.ResolveObjectRef(source, 2), nullptr);
    EXPECT_EQ(manager.ResolveObjectRef(source, 3), nullptr);
    EXPECT_EQ(manager.ResolveObjectRef(source, 7), nullptr);
    EXPECT_EQ(manager.ResolveObjectRef(source, source->id), source);
    source->forward = Vec3(1, 0, 0);
    // Mode 5 goes from the source along its forward direction by the given distance, here 10 along
    // x. Mode 1 takes the hero's position; a null source or an unknown mode gives the zero vector.
    const Vec3 ahead = manager.GetRefPosition(source, 5, 10);
    EXPECT_EQ(ahead, Vec3(10, 0, 0));
    // Distance -1 takes the value of constant 12; without the table, nothing.
    EXPECT_EQ(manager.GetRefPosition(source, 5, -1), Vec3(0, 0, 0));
    // The entry with id 3 goes in first, so the right value of 250 is found only if the table is
    // searched by id and not by place.
    ObjectNumber other;
    other.id = 3;
    other.value = 99;
    ObjectNumber twelve;
    twelve.id = 12;
    twelve.value = 250;
    manager.Numbers().push_back(other);
    manager.Numbers().push_back(twelve);
    EXPECT_EQ(manager.GetRefPosition(source, 5, -1), Vec3(250, 0, 0));
    EXPECT_EQ(manager.GetRefPosition(source, 1, 0), Vec3(5, 6, 7));
    EXPECT_EQ(manager.GetRefPosition(nullptr, 1, 0), Vec3());
    EXPECT_EQ(manager.GetRefPosition(source, 99, 0), Vec3());
}

TEST_F(ObjectManagerTest, QueriesKeepTheObjectsEveryPredicateAccepts) {
    TracedObject* origin = Make(30000, Vec3(0, 0, 0));
    TracedObject* east = Make(40000, Vec3(30, 0, 5));
    TracedObject* west = Make(30001, Vec3(-30, 0, 50));
    TracedObject* close = Make(30002, Vec3(-5, 1, 0));
    // Starts with stale entries to show that each search replaces the contents of the list instead
    // of adding to it.
    std::vector<CGameObject*> out = {west, west};
    const CQueryWithinRadius2D within(Vec3(), 31.0f);
    const CQueryInFront front(Vec3(), Vec3(1, 0, 0), 0.5f, false);
    const CObjectQuery* both[] = {&within, &front};
    // Null as the object to search around means the whole grid. All four objects are within 31 in
    // the plane, but west and close lie behind the direction, so origin and east remain.
    manager.FindObjects(out, both, 2, nullptr, 100);
    // At the point itself the direction is nothing, which counts as ahead.
    EXPECT_EQ(out, (std::vector<CGameObject*>{origin, east}));
    EXPECT_GE(out.capacity(), 128u);
    // Count 0 takes everything; the maximum stops the search.
    manager.FindObjects(out, both, 0, nullptr, 100);
    EXPECT_EQ(out.size(), 4u);
    manager.FindObjects(out, both, 0, nullptr, 1);
    EXPECT_EQ(out, (std::vector<CGameObject*>{origin}));

    struct Row {
        const CObjectQuery* query;
        std::vector<CGameObject*> expected;
    };
    const CQueryTypeIdList types({30001, 30002});
    // The height counts here: east is about 30.4 away and passes, while west at height 50 is about
    // 58 away and does not, though both are 30 away in the plane.
    const CQueryWithinRadius3D sphere(Vec3(), 31.0);
    // A centre of 40 and a margin of 11 take in west, whose height of 50 is 10 off; east at height
    // 5 is 35 off.
    const CQueryHeightBand band(40.0f, 11.0f);
    const CQueryEnemy enemy;
    // The last argument lets objects close to the point through whatever their direction: close
    // lies behind but only about 5 away and passes, while west, 30 away, does not.
    const CQueryInFront nearPass(Vec3(), Vec3(1, 0, 0), 0.5f, true);
    // Moving the point to x = 0.1 puts origin slightly behind it, so the rule for a zero direction
    // no longer applies and only east is ahead.
    const CQueryInFront lenient(Vec3(0.1f, 0, 0), Vec3(1, 0, 0), 0.0f, false);
    // The expected row fits 30 counting as a height in the distance: origin is then 30 away and
    // close about 30.4, both under 31, while east comes to about 42.
    const CQueryWithinRadius2D lifted(Vec3(), 31.0f, 30.0f);
    const Row rows[] = {
        {&types, {west, close}},    {&sphere, {origin, east, close}},   {&band, {west}},
        {&enemy, {east}},           {&nearPass, {origin, east, close}}, {&lenient, {east}},
        {&lifted, {origin, close}},
    };
    for (const Row& row : rows) {
        manager.FindObjects(out, &row.query, 1, nullptr, 100);
        // Prints the row's index, since the row itself holds only pointers.
        EXPECT_EQ(out, row.expected) << (&row - rows);
    }
    // Around an object only its nine cells count.
    TracedObject* distant = Make(30000, Vec3(60000, 0, 0));
    const CQueryAny any;
    const CObjectQuery* anyQuery[] = {&any};
    manager.FindObjects(out, anyQuery, 1, distant, 100);
    EXPECT_EQ(out, (std::vector<CGameObject*>{distant}));
}

TEST_F(ObjectManagerTest, EnemiesOfTheFrameAreCollectedAtItsStart) {
    TracedObject* enemy = Make(40000);
    Make(30000);
    // The enemy list lives for one frame: filled by the begin step, readable during the update and
    // emptied by the end step, as the phase moves from collecting to updating to idle.
    manager.BeginFrame();
    EXPECT_EQ(manager.EnemyObjects(), (std::vector<CGameObject*>{enemy}));
    EXPECT_EQ(manager.GetPhase(), CGameObjectManager::kCollecting);
    manager.UpdateObjects(16);
    EXPECT_EQ(manager.GetPhase(), CGameObjectManager::kUpdating);
    manager.EndFrame();
    EXPECT_TRUE(manager.EnemyObjects().empty());
    EXPECT_EQ(manager.GetPhase(), CGameObjectManager::kIdle);
}

TEST_F(ObjectManagerTest, DestroyAllEndsEveryObjectAndTheManagerWithdraws) {
    Make(object_type::kPlayer);
    Make(30000);
    manager.CreateObject(20005);
    manager.DestroyAllObjects();
    EXPECT_EQ(manager.GetPlayer(), nullptr);
    EXPECT_TRUE(manager.Grid().objects.empty());
    // Three objects were made but two deletions are counted: the object of type 20005 is not in
    // the grid, and this call leaves it alive.
    EXPECT_EQ(deletions, 2);
    {
        // The newest manager becomes the current one. When it ends, the instance is null and does
        // not go back to the fixture's manager, even though that one is still alive.
        CGameObjectManager second;
        EXPECT_EQ(CGameObjectManager::GetInstance(), &second);
    }
    EXPECT_EQ(CGameObjectManager::GetInstance(), nullptr);
}

TEST_F(ObjectManagerTest, LevelObjectsTakeTheirIdsFromTheirPlacementsAndWaitForActivation) {
    // A class whose placement comes from the instance data and whose names
    // are the class's own.
    auto entry = [](int32_t id, bool instanceData, const char* text) {
        ClassAttributeEntry e;
        e.instanceData = instanceData;
        e.attributeId = id;
        std::string error;
        e.record = kqtools::ParseAttributeRecord(id, text, error);
        EXPECT_NE(e.record, nullptr) << error;
        return e;
    };
    std::vector<ClassAttributeEntry>& entries = manager.Library().attributes[70040];
    entries.push_back(entry(1362553, true, "-1 0 0 0 0 0 0 1 1 1 true true true 0 0"));
    entries.push_back(entry(243371522, false, "NoneQuest NoneCondition \"\" prop 7"));
    auto placed = [](const char* text) {
        std::string error;
        std::unique_ptr<CAttributeRecord> record =
            kqtools::ParseAttributeRecord(1362553, text, error);
        EXPECT_NE(record, nullptr) << error;
        // On a parse failure this yields no bytes instead of dereferencing null.
        return record != nullptr ? kqtools::AttributeRecordBytes(*record) : std::vector<uint8_t>();
    };
    TracedObject::activations.clear();
    // Created in the opposite order to their ids, so the activation check at the end can tell id
    // order from creation order.
    const int32_t ids[2] = {556, 555};
    const char* texts[2] = {"556 300 400 5 0 0 0 1 1 1 true true true 0 0",
                            "555 -300 400 5 0 0 0 1 1 1 true true true 0 0"};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = placed(texts[i]);
        // The stream is given a pointer into bytes, so the vector has to outlive it; being
        // declared first, it does.
        MemStream stream(bytes.data(), bytes.size(), false);
        int32_t outId = 0;
        CGameObject* object = manager.CreateObjectFromStream(70040, stream, &outId);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(outId, ids[i]);
        // Only the placement is read from the stream, and all of it. The group 7 checked below
        // comes from the class's second entry, which is not in the stream.
        EXPECT_EQ(stream.Remaining(), 0u);
        EXPECT_EQ(manager.GetObject(ids[i]), object);
        EXPECT_EQ(object->groupId, 7);
        EXPECT_EQ(object->gridCell, manager.Grid().CellIndexOf(object->position));
        EXPECT_NE(object->gridCell, -1);
    }
    // No id was issued, and none is active until the level says so, in id
    // order.
    EXPECT_EQ(manager.NextId(), CGameObjectManager::kFirstObjectId);
    EXPECT_TRUE(TracedObject::activations.empty());
    manager.ActivateAllObjects();
    EXPECT_EQ(TracedObject::activations, (std::vector<int32_t>{555, 556}));
}

}  // namespace
