#include "progression_hooks.h"

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "game_save_sections.h"
#include "game_state.h"
#include "game_trace.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_tutorials.h"
#include "iap_manager.h"
#include "later_managers.h"
#include "main_character.h"
#include "menu_base.h"
#include "save_game.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "time_scale.h"
#include "trophy_manager.h"

namespace {

constexpr const char* kNamedGoods = "_inventory";
constexpr const char* kGameObjects = "_go";

CSaveJsonSection* SaveJson() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON)) : nullptr;
}

Json::Value ObjectOr(Json::Value value) {
    return value.isObject() ? std::move(value) : Json::Value(Json::objectValue);
}

// The tutorial's completion word has been taken from the loaded save.
bool gTutorialSynced = false;

CTutorialSaveSection* TutorialSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CTutorialSaveSection&>(save->Section(SAVE_TUTORIAL))
                           : nullptr;
}

std::string GameText(const char* text) {
    return text != nullptr ? text : "";
}

// The tutorial's world: the state on top, the world's time, the HUD's
// tutorial panels, the save and the texts.
class CGameTutorialWorld final : public ITutorialWorld {
public:
    int32_t TopMenuType() override {
        const auto* menu =
            dynamic_cast<const CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState());
        return menu != nullptr ? menu->GetScreenType() : -1;
    }
    void Freeze(int32_t ms) override { SetTimeScale(0, ms, false); }
    void Unfreeze() override { ResetTimeScale(); }
    void ShowPanel(uint32_t mask, bool shown) override {
        CHudManager* hud = CHudManager::GetInstance();
        if (auto* panels =
                hud != nullptr ? dynamic_cast<CHudTutorialWidget*>(hud->GetWidget(55)) : nullptr) {
            panels->Show(static_cast<int32_t>(mask), shown);
        }
    }
    // Until the save has loaded, its stored word is not known: writing the
    // manager's would lose the tutorials finished in earlier games, so the
    // bits wait in the manager and join the stored ones when it loads.
    void SaveTutorial() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        CTutorialSaveSection* section = TutorialSection();
        if (tutorial == nullptr || section == nullptr || !gTutorialSynced) {
            return;
        }
        section->tutorial.bits = static_cast<int32_t>(tutorial->flags);
        section->Save();
    }
    void TrackEvent(const char* event) override {
        GameTrace("TrackTutorialEvent(%s)", event != nullptr ? event : "");
    }
    std::string TextById(int32_t id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        return GameText(texts != nullptr ? texts->GetStringByIndex(id) : nullptr);
    }
    std::string Text(const char* section, const char* key) override {
        const CTextManager* texts = CTextManager::GetInstance();
        return GameText(texts != nullptr ? texts->GetString(section, key) : nullptr);
    }
    bool HasHero() override { return CMainCharacter::Get() != nullptr; }
    int32_t QuestChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->chapter : -1;
    }
    bool HeroEngaged() override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr && hero->HasEngagedEnemies();
    }
};

// The skills' world: the arena, the wallet, the trophies and the store.
class CGameSkillWorld final : public ISkillWorld {
public:
    bool IsArenaActive() override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    }
    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    void SetCoins(int32_t total) override {
        if (CEconomy* economy = CEconomy::GetInstance()) {
            economy->SetCoins(total);
        }
    }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, value, accumulate);
        }
    }
    void HideWaiting(int32_t reason) override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->HideWaiting(reason);
        }
    }
    void PlaySound(const char* event) override { PlayHudSound(event); }
    void SetStoreReady() override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->storeReady = true;
        }
    }
    int32_t ActiveTutorialStep() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive() ? tutorial->GetStep() : -1;
    }
};

// The store manager's products as the item manager sees them.
class CGameItemStore final : public IItemStore {
public:
    bool HasProduct(const std::string& name) override { return Product(name) != nullptr; }
    std::string GetServerIndex(const std::string& name) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetServerIndex(name) : std::string();
    }
    int32_t GetOwnedCount(const std::string& name) override {
        const CIAPItem* item = Product(name);
        return item != nullptr ? item->ownedCount : 0;
    }
    void SetOwnedCount(const std::string& name, int32_t count) override {
        if (CIAPItem* item = Product(name)) {
            item->ownedCount = count;
        }
    }
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->GetProductNameForIndex(index, name, storageKind);
    }
    void SetNamedGoods(const Json::Value& goods) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->namedGoods = goods;
        }
    }
    void SetGameObjects(const Json::Value& goods) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->gameObjects = goods;
        }
    }

private:
    static CIAPItem* Product(const std::string& name) {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->FindProduct(name) : nullptr;
    }
};

// The save game's two stock documents as one key map; a replacement is
// written and saved at once, so a use is never taken back by a later tick.
class CGameItemStock final : public IItemStock {
public:
    Json::Value GetKeyMap() override {
        Json::Value keyMap(Json::objectValue);
        if (const CSaveJsonSection* json = SaveJson()) {
            keyMap[kNamedGoods] = ObjectOr(json->GetValue(kNamedGoods));
            keyMap[kGameObjects] = ObjectOr(json->GetValue(kGameObjects));
        }
        return keyMap;
    }
    void ReplaceKeyMap(const Json::Value& keyMap) override {
        CSaveJsonSection* json = SaveJson();
        if (json == nullptr || !keyMap.isObject()) {
            return;
        }
        for (const char* document : {kNamedGoods, kGameObjects}) {
            if (keyMap.isMember(document) && keyMap[document].isObject()) {
                json->SetValue(document, keyMap[document]);
            }
        }
        json->Save();
    }
};

CGameTutorialWorld gTutorialWorld;
CGameSkillWorld gSkillWorld;
CGameItemStore gItemStore;
CGameItemStock gItemStock;

int32_t SaturatingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool& BossWarningTutorialTrigger() {
    static bool pending = false;
    return pending;
}

bool& GaugeTutorialPending() {
    static bool pending = false;
    return pending;
}

void InstallProgressionHooks() {
    gTutorialSynced = false;
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        tutorial->SetWorld(&gTutorialWorld);
    }
    // The stored word counts only while the quests have a chapter.
    if (CTutorialSaveSection* section = TutorialSection()) {
        section->SetChapterSource([] {
            const CQuestManager* quests = CQuestManager::GetInstance();
            return quests != nullptr && quests->HasChapter();
        });
    }
    if (CSkillManager* skills = CSkillManager::GetInstance()) {
        skills->SetWorld(&gSkillWorld);
    }
    if (CItemManager* items = CItemManager::GetInstance()) {
        items->SetStore(&gItemStore);
        items->SetStock(&gItemStock);
        CItemManager::SHooks hooks;
        hooks.trackItemUse = [](const std::string& item) {
            GameTrace("TrackItemUse(%s)", item.c_str());
        };
        hooks.trackResourceEmpty = [](const std::string& item) {
            GameTrace("TrackResourceEmpty(%s)", item.c_str());
        };
        hooks.setCoins = [](int32_t coins) {
            if (CEconomy* economy = CEconomy::GetInstance()) {
                economy->SetCoins(coins);
            }
        };
        items->SetHooks(std::move(hooks));
    }
}

void RemoveProgressionHooks() {
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        tutorial->SetWorld(nullptr);
    }
    if (CSkillManager* skills = CSkillManager::GetInstance()) {
        skills->SetWorld(nullptr);
    }
    if (CItemManager* items = CItemManager::GetInstance()) {
        items->SetStore(nullptr);
        items->SetStock(nullptr);
        items->SetHooks(CItemManager::SHooks());
    }
}

void SyncTutorialWithSave() {
    CTutorialManager* tutorial = CTutorialManager::GetInstance();
    const CSaveManager* save = CSaveManager::GetInstance();
    CTutorialSaveSection* section = TutorialSection();
    if (gTutorialSynced || tutorial == nullptr || save == nullptr || section == nullptr ||
        !save->AllLoaded()) {
        return;
    }
    gTutorialSynced = true;
    tutorial->flags |= static_cast<uint32_t>(section->tutorial.bits);
    GameTrace("CTutorialManager.LoadWord(0x%x)", static_cast<unsigned>(tutorial->flags));
    if (tutorial->flags != static_cast<uint32_t>(section->tutorial.bits)) {
        gTutorialWorld.SaveTutorial();
    }
}

int RefreshShopItemCounts() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return 0;
    }
    // The save holds the master copies; a document it lacks (a new game)
    // keeps what the store has.
    if (const CSaveJsonSection* json = SaveJson()) {
        Json::Value goods = json->GetValue(kNamedGoods);
        if (goods.isObject()) {
            store->namedGoods = std::move(goods);
        }
        Json::Value objects = json->GetValue(kGameObjects);
        if (objects.isObject()) {
            store->gameObjects = std::move(objects);
        }
    }
    const int suits = store->RefreshItemCounts();
    GameTrace("CIAPManager.RefreshItemCounts(%d suits)", suits);
    if (CSkillManager* skills = CSkillManager::GetInstance()) {
        skills->ReportOwnedSuits(suits);
    }
    return suits;
}

bool CreditShopItem(const std::string& product, int amount) {
    CIAPManager* store = CIAPManager::GetInstance();
    CSaveJsonSection* json = SaveJson();
    const CIAPItem* item = store != nullptr ? store->FindItem(product) : nullptr;
    if (item == nullptr || json == nullptr || item->serverIndex.empty()) {
        return false;
    }
    const char* document = item->storageKind == 0 ? kNamedGoods : kGameObjects;
    Json::Value stock = ObjectOr(json->GetValue(document));
    const Json::Value& member = stock[item->serverIndex];
    const int32_t before = member.isInt() ? member.asInt() : 0;
    stock[item->serverIndex] = SaturatingAdd(before, amount);
    json->SetValue(document, stock);
    json->Save();
    RefreshShopItemCounts();
    return true;
}
