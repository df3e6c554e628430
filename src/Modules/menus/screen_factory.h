// Every menu state by its screen type, from a typed list of arguments
// checked against the type's row (CreateScreen); the link navigation that
// opens a promotion page's destination from the menu on top
// (GoToLinkTarget); and the shop items that links 9 to 22 stand for
// (CLinkItemTable). Menus whose classes live above this library (the
// loading screen, the main menu, the HUD and the menus still to come) are
// made by the maker the game installs, given the checked arguments with
// their defaults filled in. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CMenuBase;

struct ScreenArgument {
    enum class Kind { Integer, Text, State };
    Kind kind = Kind::Integer;
    int32_t integer = 0;
    const char* text = nullptr;
    CMenuBase* state = nullptr;

    static ScreenArgument Int(int32_t value) {
        ScreenArgument a;
        a.integer = value;
        return a;
    }
    static ScreenArgument Text(const char* value) {
        ScreenArgument a;
        a.kind = Kind::Text;
        a.text = value;
        return a;
    }
    static ScreenArgument State(CMenuBase* value) {
        ScreenArgument a;
        a.kind = Kind::State;
        a.state = value;
        return a;
    }
};
using ScreenArguments = std::vector<ScreenArgument>;

// The arguments' shapes a type accepts, with its defaults filled in: true
// and `out` holds exactly the row's full list; false for a type that builds
// nothing or arguments that do not fit it.
bool CheckScreenArguments(int32_t type, const ScreenArguments& in, ScreenArguments& out);

using ScreenMaker = CMenuBase* (*)(int32_t type, const ScreenArguments& arguments);
void SetScreenMaker(ScreenMaker maker);

// The new menu, owned by the caller until the state machine takes it; null
// when the type or its arguments build nothing. A refused list that hands
// over a next state (type 1) leaves it with the caller.
CMenuBase* CreateScreen(int32_t type, const ScreenArguments& arguments);

// Link numbers to shop item names.
class CLinkItemTable {
public:
    CLinkItemTable();
    ~CLinkItemTable();
    CLinkItemTable(const CLinkItemTable&) = delete;
    CLinkItemTable& operator=(const CLinkItemTable&) = delete;
    static CLinkItemTable* GetInstance();

    // Empty for numbers outside 9..22 or without an entry.
    std::string GetItemName(int32_t link) const;
    size_t Size() const { return mItems.size(); }

private:
    std::map<int32_t, std::string> mItems;
};

// What the link navigation asks of the game.
class ILinkNavigationWorld {
public:
    virtual ~ILinkNavigationWorld() = default;
    virtual bool IsWaitingShown() { return false; }
    virtual int32_t GetChapter() { return 0; }
    // Makes the shop select the link's item when it opens.
    virtual void MarkOpenedByLink(CMenuBase* shop) { (void)shop; }
};
void SetLinkNavigationWorld(ILinkNavigationWorld* world);

void GoToLinkTarget(int32_t link);
