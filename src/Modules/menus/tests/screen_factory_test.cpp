// The screen factory's rows and their argument rules over a recording
// maker, and the link navigation from a main menu and from other menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events_menu.h"
#include "ingame_menu.h"
#include "menu_base.h"
#include "online_store_menu.h"
#include "screen_factory.h"
#include "state_machine.h"
#include "system_popups.h"
#include "trophy_menu.h"

namespace {

// Shared by the maker, the menu double and the link world, so one list shows the order of
// building, marking and navigating. The tests compare it whole, so it must be emptied before each
// case.
std::vector<std::string> gMade;

// Plays both the menu a link starts from and the menu the maker builds. Its navigation overrides
// write a line instead of reaching the state machine, and delete the menu they are handed, as
// nothing else would free it.
class Made final : public CMenuBase {
public:
    explicit Made(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
    void RequestScreenChange(CMenuBase* next) override {
        // The type has to be read before the delete on the next line.
        gMade.push_back("queued " + std::to_string(next->GetScreenType()));
        delete next;
    }
    void PushScreen(CMenuBase* next) override {
        gMade.push_back("pushed " + std::to_string(next->GetScreenType()));
        delete next;
    }
    void ChangeScreen(CMenuBase* next, bool) override {
        gMade.push_back("changed " + std::to_string(next->GetScreenType()));
        delete next;
    }
};

// Prints the arguments as the maker receives them, so defaults filled in by the factory show up: a
// request of type 6 with only 4 is logged as "make 6 4 2 ''". The caller owns the returned menu.
CMenuBase* Record(int32_t type, const ScreenArguments& args) {
    std::string line = "make " + std::to_string(type);
    for (const ScreenArgument& a : args) {
        // Text is quoted so that an empty one still leaves a trace; every other kind is printed
        // through its integer.
        line += a.kind == ScreenArgument::Kind::Text ? std::string(" '") + a.text + "'"
                                                     : " " + std::to_string(a.integer);
    }
    gMade.push_back(line);
    return new Made(type);
}

using A = ScreenArgument;

struct FactoryCase {
    int32_t type;
    ScreenArguments args;
    const char* made;  // null: nothing built
};

class ScreenFactory : public ::testing::Test {
protected:
    void SetUp() override {
        gMade.clear();
        SetScreenMaker(Record);
    }
    void TearDown() override {
        SetScreenMaker(nullptr);
        // The world a test installs is a local of its body, already destroyed when this runs, so
        // the pointer must not stay behind.
        SetLinkNavigationWorld(nullptr);
        CMenuBase::ScreenTrail().clear();
        CStateMachine::DestroyGlobal();
        // The first menu made the popups; nothing else deletes them.
        delete CSystemPopupManager::GetInstance();
    }
};

// Type 6 fills a missing second value with 2 and a missing text with an empty one, but a text in
// second place is refused. Type 7 pads with -1 up to three values and refuses a fourth.
TEST_F(ScreenFactory, EachRowTakesOnlyItsArgumentShapes) {
    const FactoryCase cases[] = {
        {6, {A::Int(4)}, "make 6 4 2 ''"},
        {6, {A::Int(4), A::Int(0)}, "make 6 4 0 ''"},
        {6, {A::Int(2), A::Int(0), A::Text("Battery")}, "make 6 2 0 'Battery'"},
        {6, {A::Int(2), A::Text("Battery")}, nullptr},
        {6, {}, nullptr},
        {5, {A::Int(4), A::Int(1)}, "make 5 4 1"},
        {5, {A::Int(4)}, nullptr},
        {7, {A::Int(4)}, "make 7 4 -1 -1"},
        {7, {A::Int(4), A::Int(0), A::Int(1)}, "make 7 4 0 1"},
        {7, {A::Int(1), A::Int(2), A::Int(3), A::Int(4)}, nullptr},
        {13, {A::Int(1)}, nullptr},
        {8, {}, "make 8 0"},
        {15, {A::Int(4), A::Int(1)}, nullptr},
        {2, {}, "make 2"},
        {2, {A::Int(1)}, nullptr},
        {16, {}, nullptr},
        {18, {}, nullptr},
        {-1, {}, nullptr},
    };
    for (const FactoryCase& c : cases) {
        gMade.clear();
        CMenuBase* menu = CreateScreen(c.type, c.args);
        if (c.made == nullptr) {
            EXPECT_EQ(menu, nullptr) << c.type;
            // A refusal has to come before the maker is called; a null result alone would not show
            // that.
            EXPECT_TRUE(gMade.empty()) << c.type;
        } else {
            ASSERT_NE(menu, nullptr) << c.made;
            EXPECT_EQ(gMade, std::vector<std::string>{c.made});
        }
        // Deleting null does nothing, so refused cases can share this line.
        delete menu;
    }
}

TEST_F(ScreenFactory, TheMenusOfThisLibraryAreBuiltHere) {
    CMenuBase* pause = CreateScreen(4, {});
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->IsType(4));
    delete pause;
    // The cast keeps a null result null, so the check after it still works.
    auto* store = static_cast<COnlineStoreMenu*>(CreateScreen(10, {A::Int(6)}));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->ReturnType(), 6);
    delete store;
    auto* trophies = static_cast<CTrophyMenu*>(CreateScreen(13, {A::Int(1), A::Int(2)}));
    ASSERT_NE(trophies, nullptr);
    EXPECT_TRUE(trophies->IsType(13));
    EXPECT_EQ(trophies->ReturnTarget(), 1);
    EXPECT_EQ(trophies->Second(), 2);
    delete trophies;
    auto* events = static_cast<CEventsMenu*>(CreateScreen(15, {A::Int(4)}));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->ReturnType(), 4);
    delete events;
    for (int32_t type : {12, 14}) {
        CMenuBase* menu = CreateScreen(type, {});
        ASSERT_NE(menu, nullptr) << type;
        EXPECT_TRUE(menu->IsType(type));
        delete menu;
    }
    CMenuBase* loading = CreateScreen(1, {A::State(nullptr)});
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->IsType(1));
    delete loading;
    EXPECT_EQ(CreateScreen(1, {A::Int(3)}), nullptr);
    // The log was last cleared in SetUp, so this one check proves that none of the creations above
    // went through the maker.
    EXPECT_TRUE(gMade.empty());
}

TEST_F(ScreenFactory, TheLinkTableNamesFourteenItems) {
    CLinkItemTable table;
    EXPECT_EQ(CLinkItemTable::GetInstance(), &table);
    // The ids run from 9 to 22, which makes 22 - 9 + 1 = 14 names; 8 and 23 lie just outside and
    // give an empty name.
    EXPECT_EQ(table.Size(), 14u);
    EXPECT_EQ(table.GetItemName(9), "Tarrow_Serum");
    EXPECT_EQ(table.GetItemName(17), "Arena_portoal_key");
    EXPECT_EQ(table.GetItemName(22), "Prime_Comic_suit");
    EXPECT_EQ(table.GetItemName(8), "");
    EXPECT_EQ(table.GetItemName(23), "");
}

struct Links : ILinkNavigationWorld {
    bool waiting = false;
    int32_t chapter = 0;
    bool IsWaitingShown() override { return waiting; }
    int32_t GetChapter() override { return chapter; }
    // Logs only and leaves the menu alive, because the queue call that follows still needs it.
    void MarkOpenedByLink(CMenuBase*) override { gMade.push_back("marked"); }
};

struct LinkCase {
    int32_t from;
    int32_t link;
    int32_t chapter;
    std::vector<std::string> made;
};

TEST_F(ScreenFactory, LinksOpenTheirDestinationOnlyFromWhereTheyMay) {
    // Constructing the table makes it the current instance, so it must outlive the link calls
    // below.
    CLinkItemTable table;
    Links links;
    SetLinkNavigationWorld(&links);
    const LinkCase cases[] = {
        {2, 1, 0, {"pushed 10"}},
        {4, 1, 0, {"pushed 10"}},
        {4, 2, 0, {}},
        {2, 2, 0, {"make 6 2 0 ''", "marked", "queued 6"}},
        {2, 3, 0, {"make 6 2 2 ''", "marked", "queued 6"}},
        {2, 12, 0, {"make 6 2 0 'Hyper_Potion'", "marked", "queued 6"}},
        {2, 20, 0, {"make 6 2 2 'Ferrak_Tarrow_suit'", "marked", "queued 6"}},
        {2, 4, 0, {"make 7 2 0 -1", "pushed 7"}},
        {2, 5, 0, {"queued 15"}},
        {2, 6, 1, {}},
        {2, 6, 2, {"make 8 2", "changed 8"}},
        {2, 7, 0, {}},
        {2, 7, 1, {"changed 11"}},
        {2, 8, 0, {"make 9 2", "queued 9"}},
        {2, 23, 0, {}},
        {2, -1, 0, {}},
    };
    for (const LinkCase& c : cases) {
        gMade.clear();
        links.chapter = c.chapter;
        Made top(c.from);
        CMenuBase::ScreenTrail() = {&top};
        GoToLinkTarget(c.link);
        EXPECT_EQ(gMade, c.made) << "from " << c.from << " link " << c.link;
        // The trail holds the address of a menu that dies at the end of this iteration.
        CMenuBase::ScreenTrail().clear();
    }

    // The waiting popup blocks; the link the menu already shows does
    // nothing; the open store only forgets its link.
    Made main(2);
    CMenuBase::ScreenTrail() = {&main};
    gMade.clear();
    // Link 1 from type 2 pushed type 10 in the table above, so silence here comes from the flag
    // alone.
    links.waiting = true;
    GoToLinkTarget(1);
    links.waiting = false;
    main.SetNavTarget(1);
    GoToLinkTarget(1);
    EXPECT_TRUE(gMade.empty());
    Made store(10);
    // 3 differs from the requested 1, so the rule for an already shown link cannot explain the
    // empty log.
    store.SetNavTarget(3);
    CMenuBase::ScreenTrail() = {&store};
    GoToLinkTarget(1);
    EXPECT_TRUE(gMade.empty());
    EXPECT_EQ(store.GetNavTarget(), -1);
    CMenuBase::ScreenTrail().clear();
}

}  // namespace
