/*
 * Routes the economy's coin gains to the game's managers and ties the wallet to the saved coin
 * total. A grant is worked out on the saved figure, stored, and returned to the economy as the new
 * total, so the save leads and the wallet follows. In the other direction, the save manager reads
 * and sets the wallet through callbacks registered here. Coins lost to the wallet's cap on either
 * path end in one notice to the log and the player.
 */
#include "economy_hooks.h"

#include <json/value.h>

#include <algorithm>
#include <limits>
#include <string>

#include "economy.h"
#include "game_save_sections.h"
#include "game_state.h"
#include "hud_manager.h"
#include "hud_score.h"
#include "iap_manager.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "menu_base.h"
#include "save_game.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "trophy_manager.h"

namespace {

// The in-game HUD menu shows the coins through its score counter, not
// through the menus' coin notice.
constexpr int32_t kIngameHudMenuType = 3;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast could turn a
// large total negative.
int32_t HeldToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Holds no state: managers are looked up on each call, so the listener can be installed before
// they exist and can outlast them. A missing manager means the event is dropped.
class CGameEconomyListener final : public IEconomyListener {
public:
    bool IsArenaActive() override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    }
    void AddMatchCoins(int32_t gain) override {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->AddMatchCoins(gain);
        }
    }
    void AddQuestCoins(int32_t gain) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->AddCoins(gain);
        }
    }
    void ShowCoinGain(int32_t gain) override {
        CHudManager* hud = CHudManager::GetInstance();
        // The cast also gives null when widget 10 is absent or of another class; the gain is then
        // not shown, though it still counts.
        if (auto* counter =
                hud != nullptr ? dynamic_cast<CHudScoreWidget*>(hud->GetWidget(10)) : nullptr) {
            counter->AddCoins(gain);
        }
    }
    void NotifyTopMenu(int32_t coins) override {
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        if (top == nullptr || top->IsType(kIngameHudMenuType)) {
            return;
        }
        if (auto* menu = dynamic_cast<CMenuBase*>(top)) {
            menu->OnCoinsChanged(coins);
        }
    }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, value, accumulate);
        }
    }
    // The saved "_inventory"."coins" is the coin total's master copy: the
    // grant goes there and is saved before the wallet follows.
    int32_t CreditSavedCoins(int32_t current, int32_t amount) override {
        CSaveManager* save = CSaveManager::GetInstance();
        if (save == nullptr) {
            return IEconomyListener::CreditSavedCoins(current, amount);
        }
        auto& json = static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON));
        Json::Value inventory = json.GetValue("_inventory");
        // JsonCpp accepts a string key on an object or a null value only, so a saved array or
        // number is replaced before "coins" is looked up.
        if (!inventory.isObject()) {
            inventory = Json::Value(Json::objectValue);
        }
        int64_t read = 0;
        CSaveManager::ReadCoinCount(inventory["coins"], read);
        // Bringing the saved figure into the 32-bit range first means that adding a 32-bit amount
        // cannot overflow the 64-bit sum.
        const int64_t before = std::clamp<int64_t>(read, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max());
        // The wallet holds at most the cap: what a free grant brings beyond
        // it is said, not cut silently by the save's next tick.
        int64_t total = before + amount;
        if (amount > 0 && total > kWalletCoinCap) {
            // A balance already above the cap is kept, not lowered. With a cap of 1000, 900 plus
            // 300 gives 1000 and 200 lost; 1200 plus 300 stays 1200 and 300 lost. Negative amounts
            // skip this branch.
            total = std::max<int64_t>(before, kWalletCoinCap);
            NoteCoinsTrimmed(before + amount - total, "a coin reward");
        }
        inventory["coins"] = HeldToInt32(total);
        // The edits so far are in a local Json::Value, so they must be put back into the section
        // before Save writes it.
        json.SetValue("_inventory", inventory);
        json.Save();
        return HeldToInt32(total);
    }
};

}  // namespace

void NoteCoinsTrimmed(int64_t lost, const char* source) {
    if (lost <= 0) {
        return;
    }
    kqf::Console::Println("[economy] the wallet is full: %lld coins from %s were not added",
                          static_cast<long long>(lost), source);
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    CTextManager* texts = CTextManager::GetInstance();
    if (popups == nullptr) {
        return;
    }
    // The text is data: its "%s" is filled here, never handed to a
    // formatter as its format.
    const char* found = texts != nullptr ? texts->GetString("UI", "UI_pop_coins_trimmed") : nullptr;
    std::string text = found != nullptr ? found : "UI_pop_coins_trimmed";
    const std::string amount = std::to_string(lost);
    const size_t slot = text.find("%s");
    // For 250 coins, "%s coins lost" becomes "250 coins lost"; a text without the mark gets " 250"
    // at its end, so the amount is shown either way.
    if (slot != std::string::npos) {
        text.replace(slot, 2, amount);
    } else {
        text += " " + amount;
    }
    popups->ShowConfirmBox(text.c_str(), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
}

void InstallEconomyListener() {
    // A function-local static lives until the program exits, so the pointer handed to the economy
    // stays valid, and a repeated call installs the same object.
    static CGameEconomyListener listener;
    CEconomy::SetListener(&listener);
}

void InstallEconomySave(CSaveManager& save) {
    save.SetCoinWallet(
        [] {
            const CEconomy* economy = CEconomy::GetInstance();
            return economy != nullptr ? economy->GetCoins() : 0;
        },
        [](int32_t coins) {
            if (CEconomy* economy = CEconomy::GetInstance()) {
                economy->SetCoins(coins);
            }
        });
    save.SetCoinTrimListener([](int64_t lost) { NoteCoinsTrimmed(lost, "the saved total"); });
    static_cast<CEconomySaveSection&>(save.Section(SAVE_ECONOMY)).SetClearListener([] {
        if (CEconomy* economy = CEconomy::GetInstance()) {
            // The limits are read after the reset, so nothing the reset does can undo them.
            economy->Reset();
            economy->LoadLimits();
        }
    });
}
