// Movie commands from arbitrary bytes into the pause menu and the coin
// store, each on the demo's compiled screen: the first byte picks the menu
// (0 or 1), the rest is a command, a zero byte and its argument. A menu
// that left (back to the game, closed) is made again for the next input.
// A first byte of 2 makes a screen instead: a type byte, then argument
// pairs of a kind byte and a value byte; 3 follows a link number of the
// next four bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ingame_menu.h"
#include "kqf/event.h"
#include "online_store_menu.h"
#include "screen_factory.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_host.h"
#include "ui/script/host.h"

namespace {

std::vector<uint8_t> gPauseIgm;
std::vector<uint8_t> gPauseBuyCoin;
std::vector<uint8_t> gPauseMsg;

std::vector<uint8_t> PauseCompile(const char* name) {
    std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/" + name + ".screen");
    std::ostringstream text;
    text << in.rdbuf();
    kqtools::ScreenMovie source;
    kqtools::Bytes bytes;
    std::string error;
    kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error);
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
    void RequestCatalogue() override {}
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
    void SetError(int32_t) override {}
    bool HasPromotion(int32_t) override { return true; }
    int64_t GetPromotionSecondsLeft(int32_t) override { return INT64_MAX / 4; }
    bool IsCatalogueRefreshPending() override { return true; }
    void RestartRefresh() override {}
    void SetPurchaseLocation(int32_t) override {}
    int32_t GetPurchaseLocation() override { return 0; }
    void SetPreviousPurchaseLocation(int32_t) override {}
    void SetStoreOpened(bool) override {}
    bool TakeStoreRequest() override { return false; }
    bool HasStoreRequest() override { return false; }
    int64_t GetSavedCoins() override { return 0; }
    int32_t Buy(const std::string&) override { return 0; }
    int32_t GetCoins() override { return 0; }
    std::string GetItemTitle(const std::string&) override { return {}; }
    void PlaySound(const char*) override {}
    void TrackSection(const char*, bool) override {}
};

CMenuBase* gPauseMenus[2] = {nullptr, nullptr};

void PauseSetup() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    gPauseIgm = PauseCompile("Iphone5_Igm");
    gPauseBuyCoin = PauseCompile("Iphone5_BuyCoin");
    gPauseMsg = PauseCompile("Iphone5_Msg");
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void*) -> swf::HostFile* {
            const std::string name(path != nullptr ? path : "");
            if (name == "Iphone5_Igm.xxx") {
                return swf::openMemoryFile(gPauseIgm);
            }
            if (name == "Iphone5_Msg.xxx") {
                return swf::openMemoryFile(gPauseMsg);
            }
            return name == "Iphone5_BuyCoin.xxx" ? swf::openMemoryFile(gPauseBuyCoin) : nullptr;
        },
        nullptr);
    static kqf::EventManager events;
    CMenuBase::SetEventManager(&events);
    CMenuBase::SetStoreStateReporter([](int32_t, int32_t, bool) {});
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
    CMenuBase* menu = which == 0 ? static_cast<CMenuBase*>(new CIngameMenu())
                                 : static_cast<CMenuBase*>(new COnlineStoreMenu(4));
    gPauseMenus[0] = gPauseMenus[1] = nullptr;
    gPauseMenus[which] = menu;
    CStateMachine::GetGlobal().PushState(menu);
    CMenuBase::ScreenTrail().push_back(menu);
    CStateMachine::GetGlobal().Update(0);
    return menu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    PauseSetup();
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
        return 0;
    }
    if ((data[0] & 3) == 3) {
        uint32_t link = 0;
        for (size_t i = 1; i < size && i < 5; ++i) {
            link = (link << 8) | data[i];
        }
        PauseOpen(0);
        GoToLinkTarget(static_cast<int32_t>(link));
        CStateMachine::GetGlobal().Update(33);
        return 0;
    }
    CMenuBase* menu = PauseOpen(data[0] & 1);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = input.find('\0');
    const std::string command = input.substr(0, zero);
    const std::string argument = zero == std::string::npos ? "" : input.substr(zero + 1);
    menu->OnCommand(command.c_str(), argument.c_str());
    menu->OnCommand("FadeOut", "");
    for (int32_t i = 0; i < 3; ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
    return 0;
}
