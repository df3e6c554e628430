// Movie commands from arbitrary bytes into the pause menu, the coin store,
// the events hub, the collectibles and trophy lists and the results
// screen, each on the demo's compiled screen: the first byte picks the
// menu (its lowest bit and its bits 2-3: 0 pause, 1 store, 2 events, 3
// collectibles, 4 trophies, 5 results), the rest is a command, a zero byte
// and its argument. A menu that left (back to the game, closed) is made
// again for the next input.
// A first byte of 2 makes a screen instead: a type byte, then argument
// pairs of a kind byte and a value byte; 3 follows a link number of the
// next four bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collectibles_menu.h"
#include "events_menu.h"
#include "fuzz_state_log.h"
#include "ingame_menu.h"
#include "ingame_menu_world.h"
#include "kqf/event.h"
#include "menu_fuzz_fonts.h"
#include "online_store_menu.h"
#include "results_menu.h"
#include "screen_factory.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_host.h"
#include "trophy_menu.h"
#include "ui/script/host.h"

namespace {

std::vector<uint8_t> gPauseIgm;
std::vector<uint8_t> gPauseBuyCoin;
std::vector<uint8_t> gPauseMsg;
std::map<std::string, std::vector<uint8_t>> gPauseScreens;

// The pictures the build writes are left out.
std::vector<uint8_t> PauseCompile(const char* name) {
    std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/" + name + ".screen");
    std::ostringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("bitmap ", 0) != 0 || std::string(name) == "Iphone5_Igm") {
            text << line << '\n';
        }
    }
    kqtools::ScreenMovie source;
    kqtools::Bytes bytes;
    std::string error;
    if (!kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error,
                                      {KQ_SCREEN_PICTURE_DIR})) {
        // A menu without its movie leaves at once: the target would pass
        // every input without trying its commands.
        std::fprintf(stderr, "fuzz_pause_menu_commands: %s.screen: %s\n", name, error.c_str());
        std::abort();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class PauseBase final : public CMenuBase {
public:
    PauseBase() { SetScreenType(3); }
    bool IsType(int32_t type) const override { return type == 3; }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

// Every store question answered, so that each command reaches its end.
struct PauseStore final : IOnlineStoreSource {
    void RequestCatalogue() override { fuzzstate::Call("catalogue"); }
    std::vector<OnlineStoreItem> GetItemsOfCategory(int32_t) override {
        OnlineStoreItem a;
        a.key = "coins_0";
        a.quantity = 100;
        a.price = 0.99;
        OnlineStoreItem b = a;
        b.key = "coins_1";
        b.quantity = 0;
        return {a, b};
    }
    int32_t GetCoinsCategoryCount() override { return 2; }
    void SetError(int32_t code) override { fuzzstate::Call("error " + std::to_string(code)); }
    bool HasPromotion(int32_t) override { return true; }
    int64_t GetPromotionSecondsLeft(int32_t) override { return INT64_MAX / 4; }
    bool IsCatalogueRefreshPending() override { return true; }
    void RestartRefresh() override { fuzzstate::Call("refresh"); }
    void SetPurchaseLocation(int32_t at) override {
        fuzzstate::Call("location " + std::to_string(at));
    }
    int32_t GetPurchaseLocation() override { return 0; }
    void SetPreviousPurchaseLocation(int32_t at) override {
        fuzzstate::Call("previous location " + std::to_string(at));
    }
    void SetStoreOpened(bool opened) override {
        fuzzstate::Call(opened ? "store opened" : "store closed");
    }
    bool TakeStoreRequest() override { return false; }
    bool HasStoreRequest() override { return false; }
    int64_t GetSavedCoins() override { return 0; }
    int32_t Buy(const std::string& key) override {
        fuzzstate::Call("buy " + key);
        return 0;
    }
    int32_t GetCoins() override { return 0; }
    std::string GetItemTitle(const std::string&) override { return {}; }
    void PlaySound(const char* name) override { fuzzstate::Call(std::string("sound ") + name); }
    void TrackSection(const char* name, bool on) override {
        fuzzstate::Call(std::string("section ") + name + (on ? " 1" : " 0"));
    }
};

// Collections whose rows, items and sets each command can reach.
struct PauseWorld final : IIngameMenuWorld {
    std::vector<CollectionEntryView> GetCollectionEntries() override {
        std::vector<CollectionEntryView> entries;
        for (int32_t i = 0; i < 11; ++i) {
            entries.push_back({"Crate_" + std::to_string(i), i, 3});
        }
        return entries;
    }
    bool FindCollectionItem(const std::string& name, CollectionItemView& item) override {
        item.key = "Group0";
        return name != "Crate_3";
    }
    bool GetCollectionSet(int32_t index, CollectionSetView& set) override {
        set.key = "Group" + std::to_string(index);
        return index >= 0 && index < 3;
    }
    bool IsArenaLocked() override { return false; }
    int32_t GetLeaderboardTimeLeft() override { return INT32_MAX; }
};

constexpr int32_t kPauseMenuCount = 6;
CMenuBase* gPauseMenus[kPauseMenuCount] = {};

void PauseSetup() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    gPauseIgm = PauseCompile("Iphone5_Igm");
    gPauseBuyCoin = PauseCompile("Iphone5_BuyCoin");
    gPauseMsg = PauseCompile("Iphone5_Msg");
    for (const char* name : {"Iphone5_Events", "Iphone5_Collectibles", "Iphone5_Trophy",
                             "Iphone5_Result", "Iphone5_DailyGoals"}) {
        gPauseScreens[std::string(name) + ".xxx"] = PauseCompile(name);
    }
    menufuzz::AddGameFonts(gPauseScreens);
    static PauseWorld world;
    SetIngameMenuWorld(&world);
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void*) -> swf::HostFile* {
            const std::string name(path != nullptr ? path : "");
            if (name == "Iphone5_Igm.xxx") {
                return swf::openMemoryFile(gPauseIgm);
            }
            if (name == "Iphone5_Msg.xxx") {
                return swf::openMemoryFile(gPauseMsg);
            }
            auto found = gPauseScreens.find(name);
            if (found != gPauseScreens.end()) {
                return swf::openMemoryFile(found->second);
            }
            return name == "Iphone5_BuyCoin.xxx" ? swf::openMemoryFile(gPauseBuyCoin) : nullptr;
        },
        nullptr);
    static kqf::EventManager events;
    CMenuBase::SetEventManager(&events);
    CMenuBase::SetStoreStateReporter([](int32_t from, int32_t to, bool flag) {
        fuzzstate::Call("store state " + std::to_string(from) + " " + std::to_string(to) +
                        (flag ? " 1" : " 0"));
    });
    static PauseStore store;
    COnlineStoreMenu::SetSource(&store);
    CMenuBase* base = new PauseBase();
    CStateMachine::GetGlobal().PushState(base);
    CMenuBase::ScreenTrail().push_back(base);
    CStateMachine::GetGlobal().Update(0);
}

CMenuBase* PauseOpen(int32_t which) {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top == gPauseMenus[which]) {
        return gPauseMenus[which];
    }
    // Back to the base, then the chosen menu on top of it.
    while (CStateMachine::GetGlobal().GetCurrentState() != nullptr &&
           !CStateMachine::GetGlobal().GetCurrentState()->IsType(3)) {
        CStateMachine::GetGlobal().PopState();
        CMenuBase::ScreenTrail().pop_back();
        CStateMachine::GetGlobal().Update(0);
    }
    CMenuBase* menu = nullptr;
    switch (which) {
        case 0:
            menu = new CIngameMenu();
            break;
        case 1:
            menu = new COnlineStoreMenu(4);
            break;
        case 2:
            menu = new CEventsMenu(2);
            break;
        case 3:
            menu = new CCollectiblesMenu();
            break;
        case 4:
            menu = new CTrophyMenu(7, 0);
            break;
        default:
            menu = new CResultsMenu("Level 1", "3", "120", "99999999999", nullptr, nullptr);
            break;
    }
    for (CMenuBase*& open : gPauseMenus) {
        open = nullptr;
    }
    gPauseMenus[which] = menu;
    CStateMachine::GetGlobal().PushState(menu);
    CMenuBase::ScreenTrail().push_back(menu);
    CStateMachine::GetGlobal().Update(0);
    return menu;
}

// One input on the screens PauseSetup made.
void PauseRun(const uint8_t* data, size_t size) {
    if ((data[0] & 3) == 2) {
        ScreenArguments args;
        for (size_t i = 2; i + 1 < size && args.size() < 5; i += 2) {
            switch (data[i] % 3) {
                case 0:
                    args.push_back(ScreenArgument::Int(static_cast<int8_t>(data[i + 1])));
                    break;
                case 1:
                    args.push_back(ScreenArgument::Text(data[i + 1] & 1 ? "Battery" : ""));
                    break;
                default:
                    // Only an empty next state: a real one would be the
                    // caller's to delete when the list is refused.
                    args.push_back(ScreenArgument::State(nullptr));
                    break;
            }
        }
        delete CreateScreen(size > 1 ? static_cast<int8_t>(data[1]) : 0, args);
        return;
    }
    if ((data[0] & 3) == 3) {
        uint32_t link = 0;
        for (size_t i = 1; i < size && i < 5; ++i) {
            link = (link << 8) | data[i];
        }
        PauseOpen(0);
        GoToLinkTarget(static_cast<int32_t>(link));
        CStateMachine::GetGlobal().Update(33);
        return;
    }
    CMenuBase* menu = PauseOpen((data[0] & 1) + 2 * ((data[0] >> 2) % 3));
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = input.find('\0');
    const std::string command = input.substr(0, zero);
    const std::string argument = zero == std::string::npos ? "" : input.substr(zero + 1);
    menu->OnCommand(command.c_str(), argument.c_str());
    menu->OnCommand("FadeOut", "");
    for (int32_t i = 0; i < 3; ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    PauseSetup();
    PauseRun(data, size);
    if (fuzzstate::Enabled()) {
        std::string screen;
        fuzzstate::AppendStack(screen);
        fuzzstate::Write(data, size, screen);
    }
    return 0;
}
