// Movie commands from arbitrary bytes into the shop on the demo's compiled
// shop screen, over a catalogue of items, suits (coin-priced, App Store,
// with and without shards) and the buy-all package. The first byte picks
// the origin (2, 3, 4), the tab (0 or 2), the tutorial's step (38 or 41) and
// whether use answers fail; the rest is a list of commands, each a command
// text, a zero byte, its argument and a zero byte. Between commands the
// state machine runs a frame, so pending actions (leaving, the coin store)
// happen; the shop is made again for the next input, over a new world and
// new system popups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "menu_fuzz_input.h"
#include "online_store_menu.h"
#include "shop_menu.h"
#include "shop_test_world.h"
#include "state_machine.h"
#include "system_popups.h"

namespace {

CMenuBase* ShopMainMenu() {
    return new shoptest::StubState(2);
}

menufuzz::ScreenFiles gShopScreens;

shoptest::ShopWorld& ShopFuzzWorld() {
    static shoptest::ShopWorld world;
    return world;
}

// The whole world made again for each input: what an input's commands
// changed in it (the store's state codes, the save, the suit worn) would be
// the next input's start otherwise.
void ShopFuzzCatalogue(shoptest::ShopWorld& w) {
    w = shoptest::ShopWorld();
    CShopItem& serum = w.Add(shoptest::Entry("Tarrow_Serum", 0, 1, 300));
    serum.m_ownedCount = 1;
    CShopItem& battery = w.Add(shoptest::Entry("Battery", 0, 1, 200));
    battery.m_onSale = true;
    battery.m_salePrice = 1e300;
    w.Add(shoptest::Entry("Weird", 0, 7, -1e300));
    w.Add(shoptest::Entry("Iron_suit", 2, 1, 2000));
    CShopItem& prime = w.Add(shoptest::Entry("Prime_suit", 2, 0, 0));
    prime.m_ownedCount = 1;
    w.Add(shoptest::Entry("Buy_all_suits", 5, 0, 0)).m_storeDiscountPercent = INT32_MIN;
    for (int32_t i = 0; i < 10; ++i) {
        w.Add(shoptest::Entry(("Pad_" + std::to_string(i)).c_str(), i % 2 == 0 ? 0 : 2, 1, i));
    }
    w.items["Tarrow_Serum"] = {"Tarrow_Serum", "t", "d", 10};
    w.items["Iron_item"] = {"Iron_item", "t", "d", -84};
    w.suits["Iron_suit"] = {1, {1e30f, -1e30f, 1.3f, 0, 2.0f, 0, 0}};
    w.collections["Iron_suit"] = {"Iron_Shard", "Iron_item", INT32_MAX, 1, false};
    w.collections["Prime_suit"] = {"Earth_Shard", "Nothing", 5, INT32_MIN, true};
    w.promotion = true;
    w.promotionSeconds = INT64_MAX;
    w.hero = true;
    w.hp = 1.0f;
    w.maxHp = 0.0f;
}

void ShopSetup() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* name : {"Iphone5_Shop", "Iphone5_BuyCoin", "Iphone5_Igm", "Iphone5_Msg"}) {
        gShopScreens[std::string(name) + ".xxx"] = menufuzz::CompileScreen(name);
    }
    menufuzz::AddGameFonts(gShopScreens);
    menufuzz::ServeScreens(gShopScreens);
    menufuzz::KeepRuntime("Iphone5_Msg");
    static kqf::EventManager events;
    CMenuBase::SetEventManager(&events);
    CMenuBase::SetStoreStateReporter([](int32_t, int32_t, bool) {});
    CShopMenu::SetWorld(&ShopFuzzWorld());
    menufuzz::CloseScreens(ShopMainMenu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    ShopSetup();
    shoptest::ShopWorld& world = ShopFuzzWorld();
    ShopFuzzCatalogue(world);
    world.coins = (data[0] & 0x40) != 0 ? INT32_MAX : 250;
    world.tutorial = (data[0] & 0x10) != 0;
    world.step = (data[0] & 0x20) != 0 ? 41 : 38;
    const int32_t origins[4] = {2, 3, 4, 9};
    CStateMachine& machine = CStateMachine::GetGlobal();
    menufuzz::OpenScreen(new shoptest::StubState(4));
    auto* shop = new CShopMenu(origins[data[0] & 3], (data[0] & 4) != 0 ? 2 : 0,
                               (data[0] & 8) != 0 ? "Iron_suit" : "");
    menufuzz::OpenScreen(shop);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    menufuzz::Command next;
    while (menufuzz::NextCommand(input, at, next)) {
        const std::string& command = next.command;
        const std::string& argument = next.argument;
        CGameState* top = machine.GetCurrentState();
        if (top == shop) {
            shop->OnCommand(command.c_str(), argument.c_str());
            if (world.waitingUse != nullptr) {
                world.waitingUse = nullptr;
                shop->OnUseItemDone((data[0] & 0x80) != 0 ? -20004 : 0, world.items["Tarrow_Serum"],
                                    1);
            }
        } else if (top != nullptr) {
            static_cast<CMenuBase*>(top)->OnCommand(command.c_str(), argument.c_str());
        }
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->CloseConfirmBox(argument.empty() ? 0 : 1);
        }
        machine.Update(33);
        // Whatever left the shop (the way out, the coin store) ends the input.
        if (machine.GetCurrentState() != shop) {
            break;
        }
    }
    menufuzz::RecordInput(data, size, {&world.log});
    menufuzz::CloseScreens(ShopMainMenu);
    return 0;
}
