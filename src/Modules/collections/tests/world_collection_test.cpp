/*
 * Drives the world collection manager against a recording fake of the game host and checks what it
 * asks for, saves and places. Tables are built in memory byte by byte, read by the manager's
 * constructor, and then played through finds, slot loads, candidate placement and marker updates.
 * The fake keeps calls whose order matters in a text log, and the rest in maps, sets and vectors
 * that the tests read directly. Placement needs an order: candidates are added, an entry is made
 * active, then Update runs; Reset ends that round. Random placement is checked by seeding the
 * game's generator before candidates are added.
 */
#include "world_collection_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_random.h"
#include "mem_stream.h"

namespace {

// One record as the table writer lays it out.
struct Record {
    // The default kind 3 makes a record a mission, so tests pass a kind only when they want a
    // record that is sorted elsewhere.
    Record(int32_t linked_, int32_t index_, std::string name_, int32_t total_, int32_t kind_ = 3)
        : linked(linked_), index(index_), name(std::move(name_)), total(total_), kind(kind_) {}
    int32_t linked = 0;
    int32_t index = 0;
    std::string name;
    int32_t total = 0;
    int32_t kind = 3;
    // These are text ids, not texts. They are looked up in the record's section, so the fixture
    // supplies "SECTION/P" and "SECTION/C".
    std::string progress = "P";
    std::string completion = "C";
};

// Serialises records in the exact field order the manager reads, so a change to the table format
// has to be made here too. Fields the tests don't vary get fixed or name-derived values, which
// lets a misread field show up as a wrong value: 11 and 22 land in reserved1 and reserved2, and
// "icon_Boxes" in the icon.
std::vector<uint8_t> TableBytes(const std::vector<Record>& records) {
    // The 64 is only a starting size; a single record already needs more, so the stream grows
    // while it is written.
    MemStream out(64);
    out.WriteInt32(static_cast<int32_t>(records.size()));
    for (const Record& r : records) {
        out.WriteInt32(r.linked);
        out.WriteInt32(11);
        out.WriteInt32(r.index);
        out.WriteString(r.name);
        out.WriteInt32(r.total);
        out.WriteString(r.progress);
        out.WriteInt32(r.kind);
        out.WriteString(r.completion);
        out.WriteString("icon_" + r.name);
        out.WriteInt32(22);
        out.WriteInt32(100);
        out.WriteInt32(2);
        out.WriteInt32(1);
        out.WriteString("desc_" + r.name);
        out.WriteString("Cash");
        out.WriteString("Battery");
        out.WriteString("Shard_Red");
        out.WriteString("title_" + r.name);
        out.WriteString("SECTION");
    }
    // Only the bytes up to the write position belong to the table, so the copy is bounded by
    // Position() and not by the buffer's size.
    const uint8_t* data = out.Data();
    return std::vector<uint8_t>(data, data + out.Position());
}

// A world object as the fake host reports it. The kind is matched against an entry's index, so an
// object of kind 4 is a candidate for the collection with index 4.
struct Object {
    Object() = default;
    Object(int32_t classId_, int32_t kind_, CollectionPosition at_ = {}, int32_t linked_ = 0,
           bool hasLinked_ = false)
        : classId(classId_), kind(kind_), at(at_), linked(linked_), hasLinked(hasLinked_) {}
    // The tests place collectibles of class 65014 and 140018, while class 20000 stands for an
    // ordinary object that IsCollectibleObject refuses.
    int32_t classId = 65014;
    int32_t kind = 0;
    CollectionPosition at;
    int32_t linked = 0;
    // Tells a real link from the default 0 in linked; LinkedObject returns it as its result.
    bool hasLinked = false;
};

// The game as a log of what the manager asks of it, with a small world.
class RecordingHost final : public IWorldCollectionHost {
public:
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        log.push_back("trophy " + std::to_string(trophy) + (add ? " +" : " =") +
                      std::to_string(value));
    }
    // Falls back to the id itself when no text is set, so a missing entry appears in the log as a
    // readable id instead of an empty string.
    std::string GetText(const std::string& section, const std::string& id) override {
        const auto at = texts.find(section + "/" + id);
        return at != texts.end() ? at->second : id;
    }
    int32_t GetBriefingShowTime() override { return 4000; }
    void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) override {
        log.push_back("text " + text + " " + std::to_string(durationMs) + " " +
                      std::to_string(style));
    }
    void ShowPhotoPopup(int32_t picture, const std::string& text) override {
        log.push_back("popup " + std::to_string(picture) + " " + text);
    }
    void AddObjectiveProgress(const std::string& quest, const std::string& task,
                              int32_t amount) override {
        log.push_back("objective " + quest + "/" + task + " +" + std::to_string(amount));
    }
    void AddCollected(int32_t amount) override {
        log.push_back("tally +" + std::to_string(amount));
    }
    // Leaves no log line, unlike the removal below, so marker additions are checked through
    // shownMarkers. As a set it also absorbs repeated requests for the same object.
    void SetMiniMapTarget(int32_t objectId, int32_t type) override {
        shownMarkers.insert(objectId);
        (void)type;
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t type) override {
        shownMarkers.erase(objectId);
        log.push_back("unmark " + std::to_string(objectId) + " " + std::to_string(type));
    }
    // Keeps the latest slot per index and counts every call, so a test can tell "saved again with
    // the same content" from "not saved".
    void SaveSlot(int32_t index, const CollectionSlot& slot) override {
        saved[index] = slot;
        ++saves;
    }
    bool ObjectExists(int32_t id) override { return world.count(id) != 0; }
    // Uses at(), which throws for an unknown id, so a query about an object that is gone fails the
    // test instead of returning a default. The position and link queries below do the same.
    int32_t ObjectClass(int32_t id) override { return world.at(id).classId; }
    int32_t CollectibleKind(int32_t id) override {
        const auto at = world.find(id);
        return at != world.end() ? at->second.kind : -1;
    }
    bool ObjectPosition(int32_t id, CollectionPosition& out) override {
        out = world.at(id).at;
        return true;
    }
    void SetCollectionTag(int32_t id, const std::string& name) override { tags[id] = name; }
    void ShowObject(int32_t id) override { shown.push_back(id); }
    // The parameter is cut to an integer to keep the log line free of float formatting.
    void PlayLoopSound(int32_t id, const char* event, float parameter) override {
        log.push_back("loop " + std::to_string(id) + " " + event + " " +
                      std::to_string(static_cast<int>(parameter)));
    }
    bool LinkedObject(int32_t id, int32_t& linked) override {
        linked = world.at(id).linked;
        return world.at(id).hasLinked;
    }
    // Erases the object from the world as well as noting it, so ObjectExists is false from here on
    // and a later query through at() throws.
    void DestroyObject(int32_t id) override {
        world.erase(id);
        destroyed.push_back(id);
    }
    bool HeroPosition(CollectionPosition& out) override {
        out = hero;
        return heroExists;
    }
    // A sense of 0 means the effect is off; a positive value is on and doubles as the radius the
    // markers are tested against.
    bool SenseEffect(float& amount) override {
        amount = sense;
        return sense > 0.0f;
    }

    std::vector<std::string> log;
    std::map<std::string, std::string> texts;
    std::map<int32_t, CollectionSlot> saved;
    int32_t saves = 0;
    std::map<int32_t, Object> world;
    std::map<int32_t, std::string> tags;
    std::vector<int32_t> shown;
    std::vector<int32_t> destroyed;
    std::set<int32_t> shownMarkers;
    CollectionPosition hero;
    bool heroExists = true;
    float sense = 0.0f;
};

// The byte vector and the stream are gone when this returns, so the manager must have read
// everything it needs in its constructor. The host is passed by reference and has to outlive the
// manager.
std::unique_ptr<CWorldCollectionManager> Make(RecordingHost& host,
                                              const std::vector<Record>& records) {
    const std::vector<uint8_t> bytes = TableBytes(records);
    MemStream table(bytes);
    return std::make_unique<CWorldCollectionManager>(host, table);
}

// Kind decides where a record goes: 3 into Missions, 0 into Others, while 1 and 5 get only a
// progress row and can't be found by name. The records are given out of index order so that the
// sorting is really exercised.
TEST(WorldCollectionTable, SortsMissionsAndRowsAndKeepsTheLaterNameInItsIndex) {
    RecordingHost host;
    auto manager = Make(host, {{0, 3, "Boxes", 2},
                               {0, 1, "Papers", 3},
                               {0, 6, "Archive", 10, 1},
                               {0, 9, "Loose", 4, 0},
                               {0, 0, "Papers", 7},
                               {0, 7, "Odd", 1, 5}});
    ASSERT_EQ(CWorldCollectionManager::GetInstance(), manager.get());
    std::vector<int32_t> order;
    for (const WorldCollectionEntry* entry : manager->Missions()) {
        order.push_back(entry->index);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3}));
    ASSERT_EQ(manager->Others().size(), 1u);
    // The name index points at the later "Papers"; the first one's row stays.
    EXPECT_EQ(manager->FindEntry("Papers")->total, 7);
    EXPECT_EQ(manager->FindEntry("Loose")->kind, 0);
    EXPECT_EQ(manager->FindEntry("Archive"), nullptr);
    EXPECT_EQ(manager->FindEntry("Odd"), nullptr);
    const WorldCollectionEntry& boxes = *manager->FindEntry("Boxes");
    EXPECT_EQ(boxes.icon, "icon_Boxes");
    EXPECT_EQ(boxes.boxIcon, "icon_Boxes");
    EXPECT_EQ(boxes.title, "title_Boxes");
    EXPECT_EQ(boxes.textSection, "SECTION");
    EXPECT_EQ(boxes.reserved1, 11);
    EXPECT_EQ(boxes.reserved2, 22);
    EXPECT_EQ(boxes.rewardCounts, (std::array<int32_t, 3>{100, 2, 1}));
    EXPECT_EQ(boxes.rewardNames[2], "Shard_Red");

    // For a repeated name the rows and the name index disagree on purpose: the row shows the first
    // "Papers" record (index 1, total 3), while FindEntry gives the later one (index 0, total 7).
    std::vector<std::string> rows;
    for (const CollectionProgressRow& row : manager->RefreshProgressRows()) {
        rows.push_back(row.name + ":" + std::to_string(row.index) + ":" +
                       std::to_string(row.total));
    }
    // One row per name, the kind 1 and kind 5 records included.
    EXPECT_EQ(rows, (std::vector<std::string>{"Papers:1:3", "Boxes:3:2", "Archive:6:10", "Odd:7:1",
                                              "Loose:9:4"}));
    // Destroying the manager has to clear the instance pointer, or GetInstance would hand out a
    // dangling one.
    manager.reset();
    EXPECT_EQ(CWorldCollectionManager::GetInstance(), nullptr);
}

// Reading stops at the first record that can't be read completely, and the ones before it stay
// usable. Each case damages the same kind of table in one place and states how many missions must
// survive.
TEST(WorldCollectionTable, ADamagedTableKeepsTheRecordsReadWhole) {
    const std::vector<uint8_t> whole =
        TableBytes({{0, 0, "Papers", 3}, {0, 1, "Boxes", 2}, {0, 2, "Items", 5}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t missions;
    };
    // The count is stored low byte first, so these four bytes make it 0x7fffffff. The three real
    // records must still load, which means the end of the data ends the loop and not the count.
    std::vector<uint8_t> huge = whole;
    huge[0] = 0xff;
    huge[1] = 0xff;
    huge[2] = 0xff;
    huge[3] = 0x7f;
    // Setting the top bit turns the count 3 into 0x80000003, a negative int32, and no record is
    // read.
    std::vector<uint8_t> negative = whole;
    negative[3] = 0x80;
    // The second record's name claims more bytes than the file holds.
    std::vector<uint8_t> longName = TableBytes({{0, 0, "Papers", 3}, {0, 1, "B", 2}});
    // A table holding just the first record ends where the second one starts. The 12 skips that
    // record's three leading int32 fields and lands on the length of its name; the byte at +3 is
    // the length's highest, so 0x40 adds 0x40000000 to it.
    const size_t secondName = TableBytes({{0, 0, "Papers", 3}}).size() + 12;
    longName[secondName + 3] = 0x40;
    const Case cases[] = {
        {"whole", whole, 3},
        {"cut in the last record", std::vector<uint8_t>(whole.begin(), whole.end() - 5), 2},
        {"count far past the file", huge, 3},
        {"negative count", negative, 0},
        {"string past the end", longName, 1},
        {"empty file", {}, 0},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        MemStream table(c.bytes);
        CWorldCollectionManager manager(host, table);
        EXPECT_EQ(manager.Missions().size(), c.missions) << c.what;
    }
    // A table file that can't be opened leaves an empty manager. With no totals to divide by, the
    // ratio must be 0 and not the result of 0 / 0.
    RecordingHost host;
    CWorldCollectionManager missing(host, "no_such_WorldCollection.bin");
    EXPECT_TRUE(missing.Missions().empty());
    EXPECT_EQ(missing.GetCompletionRatio(), 0.0f);
}

// Gives each test a fresh manager with three missions at indexes 0, 1 and 4 and one kind 0 entry,
// "Loose". The gap at 2 and 3 is used to check lookups that find nothing.
class WorldCollectionTest : public testing::Test {
protected:
    void SetUp() override {
        // The two numbers are filled in as count and total, so the first of three finds reads "1
        // of 3 found".
        host.texts["SECTION/P"] = "%d of %d found";
        host.texts["SECTION/C"] = "all %d of %d";
        host.texts["COLLECTION_QUEST/CollectionMission_World_%d"] = "world %d";
        manager = Make(host, {{0, 0, "Papers", 3},
                              {400990, 1, "Boxes", 2},
                              {0, 4, "Photos", 5},
                              {0, 9, "Loose", 2, 0}});
    }

    // Declared before the manager so that it is destroyed after it; the manager works on this
    // object by reference.
    RecordingHost host;
    std::unique_ptr<CWorldCollectionManager> manager;
};

// One find produces, in this order, a trophy step, a text, the marker's removal and a tally step.
// The find that reaches the total swaps in the completion text and adds the objective step before
// the marker is removed.
TEST_F(WorldCollectionTest, EachFindCountsShowsItsTextAndKeepsTheSlotInStep) {
    manager->OnItemCollected("Papers", 0, 501, "Quest", "Task");
    manager->OnItemCollected("Papers", 0, 502, "Quest", "Task");
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"trophy 7 +1", "text 1 of 3 found 4000 0", "unmark 501 28",
                                        "tally +1", "trophy 7 +1", "text 2 of 3 found 4000 0",
                                        "unmark 502 28", "tally +1"}));
    host.log.clear();
    manager->OnItemCollected("Papers", 0, 503, "Quest", "Task");
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"trophy 7 +1", "text all 3 of 3 4000 0",
                                        "objective Quest/Task +1", "unmark 503 28", "tally +1"}));
    const WorldCollectionEntry& papers = *manager->FindEntry("Papers");
    EXPECT_TRUE(papers.completed);
    EXPECT_EQ(papers.collected, (std::vector<int32_t>{501, 502, 503}));
    // The slot's fields are completed, active, count and found. Active is still false, because
    // finds are counted whether or not the collection was started.
    EXPECT_EQ(host.saved[0], (CollectionSlot{true, false, 3, {501, 502, 503}}));
    EXPECT_EQ(manager->RefreshProgressRows()[0].count, 3);

    // A completed set still counts: the completion text and a step again.
    host.log.clear();
    // This call carries no object id, so 0 is stored as the found object and used for the marker.
    // The objective moves twice: once because the count has reached the total (4 of 3), and once
    // from this method itself.
    manager->OnItemCollectedForObjective("Quest", "Task", "Papers");
    EXPECT_EQ(host.log, (std::vector<std::string>{"trophy 7 +1", "text all 4 of 3 4000 0",
                                                  "objective Quest/Task +1", "unmark 0 28",
                                                  "tally +1", "objective Quest/Task +1"}));
    EXPECT_EQ(host.saved[0].found.back(), 0);

    // An entry without a save slot keeps its progress in memory only.
    const int32_t saves = host.saves;
    manager->OnItemCollected("Loose", 0, 7, "", "");
    EXPECT_EQ(host.saves, saves);
    EXPECT_EQ(manager->FindEntry("Loose")->count, 1);

    // An unknown name must be ignored by all three calls without touching the host.
    host.log.clear();
    manager->OnItemCollected("Nobody", 0, 7, "Q", "T");
    manager->OnItemCollectedForObjective("Q", "T", "Nobody");
    manager->ShowFirstFindPopup("Nobody");
    EXPECT_TRUE(host.log.empty());
}

TEST_F(WorldCollectionTest, TheFirstFindPopupShowsOnlyAfterTheFirstFind) {
    manager->ShowFirstFindPopup("Photos");
    manager->OnItemCollected("Photos", 4, 1, "", "");
    host.log.clear();
    manager->ShowFirstFindPopup("Photos");
    // Index 4 maps to picture 6, and the same index fills the %d in the world text.
    EXPECT_EQ(host.log, (std::vector<std::string>{"popup 6 world 4"}));
    // The popup depends on the count, so after a second find the same call shows nothing.
    manager->OnItemCollected("Photos", 4, 2, "", "");
    host.log.clear();
    manager->ShowFirstFindPopup("Photos");
    EXPECT_TRUE(host.log.empty());
    // An index outside the picture map shows picture 0.
    EXPECT_EQ(manager->PictureOf(9), 0);
}

// Loaded slots are matched to missions by index and overwrite their progress. Only missions enter
// the ratio: "Loose" with its total of 2 is left out, or the divisor would be 12.
TEST_F(WorldCollectionTest, SlotsRatioAndRewardBox) {
    std::array<CollectionSlot, kCollectionSlotCount> slots{};
    slots[0] = {false, true, 2, {4, 5}};
    slots[1] = {true, true, 2, {8, 9}};
    manager->LoadSlots(slots);
    const WorldCollectionEntry& papers = *manager->FindEntry("Papers");
    EXPECT_TRUE(papers.IsActive());
    EXPECT_EQ(papers.count, 2);
    EXPECT_EQ(papers.collected, (std::vector<int32_t>{4, 5}));
    EXPECT_TRUE(manager->FindEntry("Boxes")->completed);
    // Totals 3, 2, 5 and counts 2, 2, 0.
    EXPECT_FLOAT_EQ(manager->GetCompletionRatio(), 4.0f / 10.0f);

    EXPECT_EQ(manager->GetRewardBox(1).description, "desc_Boxes");
    EXPECT_EQ(manager->GetRewardBox(1).rewardCounts[0], 100);
    // The missions sit at indexes 0, 1 and 4, so 3 and -1 both yield an empty reward box instead
    // of reading out of range.
    EXPECT_TRUE(manager->GetRewardBox(3).description.empty());
    EXPECT_TRUE(manager->GetRewardBox(-1).boxIcon.empty());

    // SetActive saves the slot at once. Tests that write the active field directly see the flag
    // saved only after Update.
    manager->FindEntry("Photos")->SetActive(true);
    EXPECT_TRUE(host.saved[4].active);
}

TEST(WorldCollectionRatio, MenuPercentageOfTwoCollections) {
    RecordingHost host;
    auto manager = Make(host, {{0, 0, "A", 10}, {0, 1, "B", 5}});
    std::array<CollectionSlot, kCollectionSlotCount> slots{};
    slots[0].count = 5;
    slots[1].count = 5;
    manager->LoadSlots(slots);
    // 10 found of 15 gives 66.67, and the conversion cuts it to 66 instead of rounding up.
    EXPECT_EQ(static_cast<int32_t>(manager->GetCompletionRatio() * 100), 66);
}

// Photos needs five objects. With four it shows none at all, yet counts as placed, so the next
// Update doesn't try again; only Reset opens a new attempt.
TEST_F(WorldCollectionTest, PlacesAWholeCollectionOrNothingUntilTheNextReset) {
    // Photos (index 4, total 5) with four candidates of its kind.
    for (int32_t id = 1; id <= 4; ++id) {
        host.world[id] = Object{65014, 4};
        manager->AddCandidate(id);
    }
    // An object of another kind must not fill the missing fifth place.
    host.world[50] = Object{65014, 1};
    manager->AddCandidate(50);
    WorldCollectionEntry& photos = *manager->FindEntry("Photos");
    photos.active = true;
    manager->Update();
    EXPECT_TRUE(photos.placed);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_TRUE(manager->Markers().empty());
    EXPECT_TRUE(host.saved[4].active);
    manager->Update();
    EXPECT_TRUE(host.shown.empty());

    // Reset drops the candidates and the placed flag but keeps the entries and their active state.
    // That is why the reference to photos stays valid and Photos is placed below without being
    // activated again.
    manager->Reset();
    EXPECT_TRUE(manager->Candidates().empty());
    EXPECT_FALSE(photos.placed);
    // Six candidates for five places, so one is left over and the choice is a real one. The set
    // built from the shown ids proves that no object was picked twice.
    for (int32_t id = 10; id < 16; ++id) {
        host.world[id] = Object{140018, 4};
        manager->AddCandidate(id);
    }
    manager->FindEntry("Papers")->active = true;
    SeedGameRand(7);
    host.log.clear();
    manager->Update();
    EXPECT_EQ(host.shown.size(), 5u);
    EXPECT_EQ(std::set<int32_t>(host.shown.begin(), host.shown.end()).size(), 5u);
    for (int32_t id : host.shown) {
        EXPECT_GE(id, 10);
        EXPECT_LT(id, 16);
    }
    // Markers are held in the order the objects were shown, not sorted by id.
    EXPECT_EQ(manager->Markers(), host.shown);
    // Papers (kind 0) has no candidate and places nothing; both count as
    // active for trophy 8, which takes the number, not an increment.
    int32_t loops = 0;
    std::vector<std::string> trophies;
    for (const std::string& line : host.log) {
        loops += line.rfind("loop ", 0) == 0 ? 1 : 0;
        if (line.rfind("trophy", 0) == 0) {
            trophies.push_back(line);
        }
    }
    EXPECT_EQ(loops, 5);
    EXPECT_EQ(trophies, (std::vector<std::string>{"trophy 8 =2", "trophy 8 =2"}));
}

// The items a collection shows follow the game's numbers as they stood at
// the level's load, not at the collection's start: the frames before the
// start (as long as the server takes with the day's goal) draw any number
// of them.
TEST(WorldCollectionPlacement, DoesNotDependOnTheDrawsBeforeTheCollectionStarts) {
    std::vector<std::vector<int32_t>> shown;
    // The same seed is followed by 0, 1 or 37 extra draws between adding the candidates and the
    // start, and all three runs must show the same objects in the same order.
    for (int32_t drawsBetween : {0, 1, 37}) {
        RecordingHost host;
        auto manager = Make(host, {{0, 4, "Photos", 5}});
        // The manager already exists at this point, so the choice has to follow the sequence as
        // seeded here and not its state at construction.
        SeedGameRand(11);
        for (int32_t id = 10; id < 20; ++id) {
            host.world[id] = Object{65014, 4};
            manager->AddCandidate(id);
        }
        for (int32_t i = 0; i < drawsBetween; ++i) {
            GameRand();
        }
        manager->FindEntry("Photos")->active = true;
        manager->Update();
        ASSERT_EQ(host.shown.size(), 5u) << drawsBetween;
        shown.push_back(host.shown);
        // The game's own sequence goes on as if the placement drew nothing.
        const int32_t after = GameRand();
        // Replays the seed and the extra draws without a manager. If adding candidates or placing
        // them had used the game's generator, the next number would differ from the one taken
        // above.
        SeedGameRand(11);
        for (int32_t i = 0; i < drawsBetween; ++i) {
            GameRand();
        }
        EXPECT_EQ(GameRand(), after) << drawsBetween;
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
    // Another level (another seed at its load) places others.
    RecordingHost host;
    auto manager = Make(host, {{0, 4, "Photos", 5}});
    SeedGameRand(12);
    for (int32_t id = 10; id < 20; ++id) {
        host.world[id] = Object{65014, 4};
        manager->AddCandidate(id);
    }
    manager->FindEntry("Photos")->active = true;
    manager->Update();
    // Guards against a choice that ignores the seed, which would pass the checks above just as
    // well.
    EXPECT_NE(host.shown, shown[0]);
}

// Covers Boxes, whose entry names 400990 as its linked object. That object gets the collection's
// name as its tag although it is no collectible itself.
TEST_F(WorldCollectionTest, RedirectsMarkersTagsLinkedObjectsAndRemovesWhatWasFound) {
    host.world[400942] = Object{65014, 1};
    host.world[400941] = Object{65014, 1};
    host.world[400990] = Object{20000, -1};
    manager->AddCandidate(400942);
    manager->AddCandidate(400941);
    manager->FindEntry("Boxes")->active = true;
    manager->Update();
    // Kind 1 plays no loop; 400941 carries its own marker and 400942's.
    EXPECT_EQ(std::set<int32_t>(manager->Markers().begin(), manager->Markers().end()),
              (std::set<int32_t>{400941}));
    // The list has two elements with the same id, one per shown box; the set above only proves
    // that both are 400941.
    EXPECT_EQ(manager->Markers().size(), 2u);
    EXPECT_EQ(host.tags[400990], "Boxes");

    // A world reset: a found box goes again, with the object it is linked to.
    std::array<CollectionSlot, kCollectionSlotCount> slots{};
    // One box, 600, counts as found while the collection is still active and unfinished, so Update
    // has to remove it from the reloaded world.
    slots[1] = {false, true, 1, {600}};
    manager->LoadSlots(slots);
    manager->Reset();
    host.world[600] = Object{65014, 1, {}, 601, true};
    host.world[601] = Object{20000, -1};
    host.world[602] = Object{65014, 1};
    host.world[603] = Object{65014, 1};
    manager->AddCandidate(602);
    manager->AddCandidate(603);
    manager->Update();
    // The linked object goes first. The link has to be read while 600 still exists, since the
    // fake's lookup throws once it is erased.
    EXPECT_EQ(host.destroyed, (std::vector<int32_t>{601, 600}));
    EXPECT_TRUE(manager->IsCollectibleObject(602));
    EXPECT_FALSE(manager->IsCollectibleObject(400990));
    // 600 had a collectible class but was just destroyed, so existence is checked before the
    // class.
    EXPECT_FALSE(manager->IsCollectibleObject(600));
}

// The distance is measured on all three axes and compared with the sense amount. Photos needs
// exactly these five objects, so all are placed and no random choice affects the result.
TEST_F(WorldCollectionTest, MarkersShowWithinTheSenseRadiusAndFollowTheHero) {
    host.world[1] = Object{65014, 4, {4999.0f, 0.0f, 0.0f}};
    // 3000² + 4001² is 25008001, just over 5000² = 25000000. Leaving out either axis would wrongly
    // bring the object into range.
    host.world[2] = Object{65014, 4, {0.0f, 3000.0f, 4001.0f}};
    for (int32_t id = 3; id <= 5; ++id) {
        host.world[id] = Object{65014, 4, {0.0f, 0.0f, 9000.0f}};
    }
    for (int32_t id = 1; id <= 5; ++id) {
        manager->AddCandidate(id);
    }
    manager->FindEntry("Photos")->active = true;
    host.sense = 5000.0f;
    manager->Update();
    // 4999 away: in range; 5000.6 away: out.
    EXPECT_EQ(host.shownMarkers, (std::set<int32_t>{1}));
    // From here object 2 is 3000 and 3999 away on two axes, 24992001 squared and so just inside,
    // objects 3 to 5 are 1000 away, and object 1 falls out of range.
    host.hero = {0.0f, 0.0f, 8000.0f};
    manager->UpdateMarkers();
    EXPECT_EQ(host.shownMarkers, (std::set<int32_t>{2, 3, 4, 5}));
    // Switching the effect off removes markers that are still within reach of the hero.
    host.sense = 0.0f;
    manager->UpdateMarkers();
    EXPECT_TRUE(host.shownMarkers.empty());

    // With no hero nothing changes; a vanished object keeps no marker.
    host.sense = 5000.0f;
    manager->UpdateMarkers();
    host.heroExists = false;
    // Object 3 disappears while there is no hero, so its marker must survive that update and go
    // only with the next one that has a hero. The existence check must come before the position
    // query, which throws for a missing object.
    host.world.erase(3);
    host.log.clear();
    manager->UpdateMarkers();
    EXPECT_TRUE(host.log.empty());
    host.heroExists = true;
    manager->UpdateMarkers();
    EXPECT_EQ(host.shownMarkers, (std::set<int32_t>{2, 4, 5}));
}

#ifdef KQ_DEMO_WORLD_COLLECTION
// The demo's table as the build writes it: five collection missions, one
// per save slot, and two entries found through objects; every row of the
// collectibles list names an entry, whose title the list shows.
TEST(WorldCollectionContent, TheDemoTableHoldsOneMissionPerSlot) {
    // The macro holds the path of the built table, and the test is compiled only where the build
    // defines it.
    std::ifstream file(KQ_DEMO_WORLD_COLLECTION, std::ios::binary);
    ASSERT_TRUE(file) << KQ_DEMO_WORLD_COLLECTION;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    MemStream table(bytes);
    RecordingHost host;
    CWorldCollectionManager manager(host, table);
    ASSERT_EQ(manager.Missions().size(), 5u);
    // Missions are sorted by index, so position equal to index proves that the indexes run from 0
    // to 4 without gaps or repeats.
    for (size_t i = 0; i < manager.Missions().size(); ++i) {
        EXPECT_EQ(manager.Missions()[i]->index, static_cast<int32_t>(i));
        EXPECT_GT(manager.Missions()[i]->total, 0);
    }
    EXPECT_EQ(manager.Others().size(), 2u);
    // Five missions and two others give seven rows, which also means that no name repeats and no
    // record has a kind that gets a row only.
    ASSERT_EQ(manager.RefreshProgressRows().size(), 7u);
    for (const CollectionProgressRow& row : manager.RefreshProgressRows()) {
        const WorldCollectionEntry* entry = manager.FindEntry(row.name);
        // Has to be an ASSERT, because the next line reads through the pointer.
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_FALSE(entry->GetTitleId().empty()) << row.name;
    }
    EXPECT_NE(manager.FindEntry("CollectionMission006DamageElecBox"), nullptr);
    EXPECT_EQ(manager.FindEntry("CollectionMission006DamageElecBox")->linkedObject, 400990);
}
#endif

}  // namespace
