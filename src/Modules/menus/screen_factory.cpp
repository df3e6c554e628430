/*
 * Turns a screen type and a list of typed arguments into a new menu, and follows numbered links
 * from the menu on top to another screen. CreateScreen first has CheckScreenArguments complete the
 * list, then constructs the class itself or passes the type on to the installed maker.
 * GoToLinkTarget works on the last entry of the screen trail, looks up the shop item when the link
 * stands for one, and builds its destination through CreateScreen. The item table and the link
 * world are kept as plain pointers without ownership, so they must outlive their use here.
 */
#include "screen_factory.h"

#include "collectibles_menu.h"
#include "daily_goals_menu.h"
#include "events_menu.h"
#include "ingame_menu.h"
#include "level_loading_menu.h"
#include "menu_base.h"
#include "online_store_menu.h"
#include "results_menu.h"
#include "system_popups.h"
#include "trophy_menu.h"

namespace {

ScreenMaker gScreenMaker = nullptr;
CLinkItemTable* gLinkItems = nullptr;
ILinkNavigationWorld gDefaultLinkWorld;
ILinkNavigationWorld* gLinkWorld = nullptr;

using Kind = ScreenArgument::Kind;

// Checks kinds position by position and accepts a shorter list, so one Integer fits {Integer,
// Integer, Text}. Callers that need a minimum count test it themselves.
bool Shaped(const ScreenArguments& in, const std::vector<Kind>& kinds) {
    if (in.size() > kinds.size()) {
        return false;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].kind != kinds[i]) {
            return false;
        }
    }
    return true;
}

ILinkNavigationWorld& LinkWorld() {
    return gLinkWorld != nullptr ? *gLinkWorld : gDefaultLinkWorld;
}

}  // namespace

// `out` is cleared before `in` is read, so the two must be different lists. After a refusal `out`
// is empty.
bool CheckScreenArguments(int32_t type, const ScreenArguments& in, ScreenArguments& out) {
    out.clear();
    const size_t n = in.size();
    switch (type) {
        case 0:
        case 2:
        case 3:
        case 4:
        case 12:
        case 14:
            return n == 0;
        case 1:
            if (n < 1 || !Shaped(in, {Kind::State, Kind::Integer, Kind::Integer})) {
                return false;
            }
            out = in;
            // {state} becomes {state, 0, 1}. CreateScreen reads the third value as a flag, so
            // leaving it out means true.
            if (n < 2) {
                out.push_back(ScreenArgument::Int(0));
            }
            if (n < 3) {
                out.push_back(ScreenArgument::Int(1));
            }
            return true;
        case 5:
        case 13:
            if (n != 2 || !Shaped(in, {Kind::Integer, Kind::Integer})) {
                return false;
            }
            out = in;
            return true;
        case 6:
            // One argument opens the suits' tab; the item needs a tab too.
            if (n < 1 || !Shaped(in, {Kind::Integer, Kind::Integer, Kind::Text})) {
                return false;
            }
            out = in;
            if (n < 2) {
                out.push_back(ScreenArgument::Int(2));
            }
            if (n < 3) {
                out.push_back(ScreenArgument::Text(""));
            }
            return true;
        case 7:
            if (n < 1 || !Shaped(in, {Kind::Integer, Kind::Integer, Kind::Integer})) {
                return false;
            }
            out = in;
            // Pads with -1 up to three values: {2, 0} becomes {2, 0, -1}.
            while (out.size() < 3) {
                out.push_back(ScreenArgument::Int(-1));
            }
            return true;
        case 8:
        case 9:
        case 10:
        case 11:
        case 15:
        case 17:
            if (!Shaped(in, {Kind::Integer})) {
                return false;
            }
            out = in;
            if (n == 0) {
                out.push_back(ScreenArgument::Int(0));
            }
            return true;
        default:
            return false;
    }
}

void SetScreenMaker(ScreenMaker maker) {
    gScreenMaker = maker;
}

CMenuBase* CreateScreen(int32_t type, const ScreenArguments& arguments) {
    ScreenArguments args;
    if (!CheckScreenArguments(type, arguments, args)) {
        return nullptr;
    }
    switch (type) {
        case 1:
            // Looks at the caller's list, because `args` has three entries by now and no longer
            // shows that only a state was given. The cast picks the constructor that takes a
            // string; a bare nullptr could fit either pointer overload.
            if (arguments.size() == 1 && args[0].state == nullptr) {
                return new CLevelLoadingMenu(static_cast<const char*>(nullptr));
            }
            return new CLevelLoadingMenu(args[0].state, args[1].integer, args[2].integer != 0);
        case 4:
            return new CIngameMenu();
        case 10:
            return new COnlineStoreMenu(args[0].integer);
        case 11:
            return new CDailyGoalsMenu(args[0].integer);
        case 12:
            return new CResultsMenu();
        case 13:
            return new CTrophyMenu(args[0].integer, args[1].integer);
        case 14:
            return new CCollectiblesMenu();
        case 15:
            return new CEventsMenu(args[0].integer);
        default:
            // The maker gets the completed list, so it can index the defaults without counting.
            // With no maker installed these types give null.
            return gScreenMaker != nullptr ? gScreenMaker(type, args) : nullptr;
    }
}

CLinkItemTable::CLinkItemTable()
    : mItems{{9, "Tarrow_Serum"},
             {10, "Tarrow_gene"},
             {11, "Nano_Structure"},
             {12, "Hyper_Potion"},
             {13, "Battery"},
             {14, "Sense_Amplifier"},
             {15, "Stimulant_Blue"},
             {16, "Stimulant_Red"},
             {17, "Arena_portoal_key"},
             {18, "Vermane_Tarrow_suit"},
             {19, "Ombrelle_Tarrow_suit"},
             {20, "Ferrak_Tarrow_suit"},
             {21, "Sovrane_Tarrow_suit"},
             {22, "Prime_Comic_suit"}} {
    // The first table alive becomes the shared one, and later ones leave it alone. The destructor
    // clears the pointer only for the registered table, so destroying another cannot unregister
    // it.
    if (gLinkItems == nullptr) {
        gLinkItems = this;
    }
}

CLinkItemTable::~CLinkItemTable() {
    if (gLinkItems == this) {
        gLinkItems = nullptr;
    }
}

CLinkItemTable* CLinkItemTable::GetInstance() {
    return gLinkItems;
}

std::string CLinkItemTable::GetItemName(int32_t link) const {
    if (link < 9 || link > 22) {
        return {};
    }
    auto found = mItems.find(link);
    return found != mItems.end() ? found->second : std::string();
}

void SetLinkNavigationWorld(ILinkNavigationWorld* world) {
    gLinkWorld = world;
}

// Does nothing for a link outside 0 to 22, while the waiting indicator is shown, without a menu on
// top, or when that menu already has this link as its target.
void GoToLinkTarget(int32_t link) {
    if (link < 0 || link > 22) {
        return;
    }
    ILinkNavigationWorld& world = LinkWorld();
    if (world.IsWaitingShown()) {
        return;
    }
    std::vector<CMenuBase*>& trail = CMenuBase::ScreenTrail();
    if (trail.empty() || trail.back() == nullptr) {
        return;
    }
    CMenuBase* top = trail.back();
    const int32_t from = top->GetScreenType();
    if (top->GetNavTarget() == link) {
        return;
    }
    // Link 1 works from whatever screen is on top; the others need a menu of type 2 there.
    if (link != 1 && from != 2) {
        return;
    }
    // Kept in a local for the rest of the function because the shop's Text argument holds only a
    // raw pointer into it. Without a registered table a temporary one answers.
    const std::string item =
        gLinkItems != nullptr ? gLinkItems->GetItemName(link) : CLinkItemTable().GetItemName(link);
    auto shop = [&](int32_t tab, const char* name) {
        if (from == 6) {
            top->SetNavTarget(link);
            return;
        }
        ScreenArguments args = {ScreenArgument::Int(from), ScreenArgument::Int(tab)};
        if (name != nullptr) {
            args.push_back(ScreenArgument::Text(name));
        }
        // The new shop is marked before the change is requested, so the mark is in place by the
        // time it opens.
        if (CMenuBase* next = CreateScreen(6, args)) {
            world.MarkOpenedByLink(next);
            top->RequestScreenChange(next);
        }
    };
    switch (link) {
        case 1:
            if (from == 10) {
                top->SetNavTarget(-1);
            } else if (CMenuBase* next = CreateScreen(10, {ScreenArgument::Int(from)})) {
                top->PushScreen(next);
            }
            break;
        case 2:
            shop(0, nullptr);
            break;
        case 3:
            shop(2, nullptr);
            break;
        case 4:
            if (from == 7) {
                top->SetNavTarget(-1);
            } else if (CMenuBase* next =
                           CreateScreen(7, {ScreenArgument::Int(from), ScreenArgument::Int(0)})) {
                top->PushScreen(next);
            }
            break;
        case 5:
            if (from == 15) {
                top->SetNavTarget(5);
            } else if (CMenuBase* next = CreateScreen(15, {ScreenArgument::Int(from)})) {
                top->RequestScreenChange(next);
            }
            break;
        case 6:
        case 7:
            // Link 6 needs chapter 2 or later and link 7 chapter 1 or later; below that the link
            // is dropped silently.
            if (world.GetChapter() < (link == 6 ? 2 : 1)) {
                break;
            }
            if (from == 15) {
                top->SetNavTarget(link);
            } else if (CMenuBase* next =
                           CreateScreen(link == 6 ? 8 : 11, {ScreenArgument::Int(from)})) {
                top->ChangeScreen(next, true);
            }
            break;
        case 8:
            if (from == 9) {
                top->SetNavTarget(-1);
            } else if (CMenuBase* next = CreateScreen(9, {ScreenArgument::Int(from)})) {
                top->RequestScreenChange(next);
            }
            break;
        default:
            if (link >= 9 && link <= 22) {
                // Items 9 to 17 open on tab 0 and 18 to 22 on tab 2, so link 18 asks for
                // "Vermane_Tarrow_suit" on tab 2.
                shop(link <= 17 ? 0 : 2, item.c_str());
            }
            break;
    }
}
