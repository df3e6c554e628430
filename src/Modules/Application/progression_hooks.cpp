#include "progression_hooks.h"

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "application.h"
#include "collection_manager.h"
#include "daily_quest_manager.h"
#include "game_save_sections.h"
#include "game_state.h"
#include "game_trace.h"
#include "hud_buttons.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_tutorials.h"
#include "iap_manager.h"
#include "kqf/console.h"
#include "ingame_menu.h"
#include "ingame_menu_screen.h"
#include "later_managers.h"
#include "main_character.h"
#include "menu_base.h"
#include "object_components.h"
#include "object_services.h"
#include "save_game.h"
#include "session_utilities.h"
#include "shop_menu.h"
#include "skill_tree_menu.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "time_scale.h"
#include "trophy_manager.h"
#include "world_collection_manager.h"

namespace {

constexpr const char* kNamedGoods = "_inventory";
constexpr const char* kGameObjects = "_go";

// Where the save counts a product of the store: under its inventory key in
// the named goods ("_inventory"), else under its goods key (its decimal item
// id) in the game objects ("_go"); false for a product with neither, of
// which the save keeps no stock.
bool StockKeyOf(const CIAPManager& store, const std::string& name, std::string& key,
                const char*& document) {
    key = store.GetInventoryKey(name);
    document = kNamedGoods;
    if (key.empty()) {
        key = store.GetServerItemId(name);
        document = kGameObjects;
    }
    return !key.empty();
}

CSaveJsonSection* SaveJson() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON)) : nullptr;
}

Json::Value ObjectOr(Json::Value value) {
    return value.isObject() ? std::move(value) : Json::Value(Json::objectValue);
}

CTutorialSaveSection* TutorialSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CTutorialSaveSection&>(save->Section(SAVE_TUTORIAL))
                           : nullptr;
}

std::string GameText(const char* text) {
    return text != nullptr ? text : "";
}

CIngameMenuScreen* TopIgmScreen() {
    auto* menu = dynamic_cast<CIngameMenu*>(CStateMachine::GetGlobal().GetCurrentState());
    return menu != nullptr ? menu->GetIgmScreen() : nullptr;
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
    // The pause menu's map panel: the first two map tips on its "Tutorial"
    // panel (where the menu itself puts the back button's tip), the third
    // on "Tutorial_1" (where it puts the lab's), the combo tip on its own;
    // an empty text hides them.
    void SetMapTip(int32_t tip, const std::string& text) override {
        CIngameMenuScreen* screen = TopIgmScreen();
        if (screen == nullptr) {
            return;
        }
        if (tip == 3) {
            text.empty() ? screen->HideTutorial1() : screen->ShowTutorial1(text.c_str());
        } else if (tip == 1 || tip == 2) {
            text.empty() ? screen->HideTutorial() : screen->ShowTutorial(text.c_str());
        }
    }
    void SetComboTip(const std::string& text) override {
        if (CIngameMenuScreen* screen = TopIgmScreen()) {
            text.empty() ? screen->HideTutorial3() : screen->ShowTutorial3(text.c_str());
        }
    }
    // The shop's two tips, on the items tab's first row and beside it.
    void SetShopTip(int32_t tip, const std::string& text) override {
        auto* shop = dynamic_cast<CShopMenu*>(CStateMachine::GetGlobal().GetCurrentState());
        if (shop == nullptr) {
            return;
        }
        if (tip == 1) {
            text.empty() ? shop->HideTutorialTip() : shop->ShowTutorialTip(text.c_str());
        } else if (tip == 2) {
            text.empty() ? shop->HideTutorialTipX() : shop->ShowTutorialTipX(text.c_str());
        }
    }
    // The skill tree's four tips on its panels (the first and second
    // tutorials' steps, the third the first's last, the fourth the
    // second's); an empty text hides the panel.
    void SetSkillTreeTip(int32_t tip, const std::string& text) override {
        auto* menu = dynamic_cast<CSkillTreeMenu*>(CStateMachine::GetGlobal().GetCurrentState());
        CSkillTreeScreen* screen = menu != nullptr ? menu->GetSkillTreeScreen() : nullptr;
        if (screen == nullptr) {
            return;
        }
        const bool hide = text.empty();
        switch (tip) {
            case 1:
                hide ? screen->HideTutorialSkill1() : screen->ShowTutorialSkill1(text.c_str());
                break;
            case 2:
                hide ? screen->HideTutorialSkill() : screen->ShowTutorialSkill(text.c_str());
                break;
            case 3:
                hide ? screen->HideTutorialSkill2() : screen->ShowTutorialSkill2(text.c_str());
                break;
            case 4:
                hide ? screen->HideTutorialSkill3() : screen->ShowTutorialSkill3(text.c_str());
                break;
            default:
                break;
        }
    }
    // The HUD's skill tip for the tutorial's skill (type 1, its first kind):
    // tapped, it opens the skill tree there; 0 closes it.
    void ShowHudSkillTip(int32_t tip) override {
        CHudManager* hud = CHudManager::GetInstance();
        auto* skill =
            hud != nullptr ? dynamic_cast<CHudSkillTipWidget*>(hud->GetWidget(37)) : nullptr;
        if (skill == nullptr) {
            return;
        }
        if (tip == 0) {
            skill->Close();
        } else {
            skill->SetTip("", tip, 1);
        }
    }
    void Unfreeze() override { ResetTimeScale(); }
    void ShowPanel(uint32_t mask, bool shown) override {
        CHudManager* hud = CHudManager::GetInstance();
        if (auto* panels =
                hud != nullptr ? dynamic_cast<CHudTutorialWidget*>(hud->GetWidget(55)) : nullptr) {
            panels->Show(static_cast<int32_t>(mask), shown);
        }
    }
    // Until the section has loaded, its stored word is not known: writing
    // the manager's would lose the tutorials finished in earlier games, and
    // the load replaces the manager's word anyway.
    void SaveTutorial() override {
        CTutorialSaveSection* section = TutorialSection();
        if (CTutorialManager::GetInstance() == nullptr || section == nullptr ||
            !section->IsLoaded()) {
            return;
        }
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
    bool TargetIsEnemy(bool& inAir) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        const CGameObject* target =
            hero != nullptr && hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
        if (target == nullptr || !target->IsEnemy()) {
            return false;
        }
        inAir = IsCombatantInAir(*target);
        return true;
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
            store->SetReady(true);
        }
    }
    int32_t ActiveTutorialStep() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive() ? tutorial->GetStep() : -1;
    }
    void RefreshSkillTreeIcons() override {
        auto* tree = dynamic_cast<CSkillTreeMenu*>(
            CStateMachine::GetGlobal().FindState(CSkillTreeMenu::kScreenType));
        if (tree != nullptr) {
            tree->RefreshSkillIcons();
        }
    }
    void SetTopScreenTutorialStage(int32_t stage) override {
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        if (top != nullptr && top->IsType(CSkillTreeMenu::kScreenType)) {
            static_cast<CSkillTreeMenu*>(top)->SetTutorialNoteState(stage);
        }
    }
    // The save keeps skill levels under the store's goods keys.
    std::string TranslateStoredKey(const std::string& key) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && !key.empty() ? store->GetServerItemName(key) : std::string();
    }
};

// The store manager's products as the item manager sees them.
class CGameItemStore final : public IItemStore {
public:
    bool HasProduct(const std::string& name) override { return Product(name) != nullptr; }
    std::string GetServerIndex(const std::string& name) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        std::string key;
        const char* document = nullptr;
        return store != nullptr && StockKeyOf(*store, name, key, document) ? key : std::string();
    }
    int32_t GetOwnedCount(const std::string& name) override {
        const ShopItem* item = Product(name);
        return item != nullptr ? item->ownedCount : 0;
    }
    void SetOwnedCount(const std::string& name, int32_t count) override {
        if (ShopItem* item = Product(name)) {
            item->ownedCount = count;
        }
    }
    // Only the game objects' keys name products here (storage kind 1).
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        CIAPManager* store = CIAPManager::GetInstance();
        if (store == nullptr || index.empty()) {
            return false;
        }
        const std::string product = store->GetServerItemName(index);
        std::string key;
        const char* document = nullptr;
        if (product.empty() || Product(product) == nullptr ||
            !StockKeyOf(*store, product, key, document) || document != kGameObjects ||
            key != index) {
            return false;
        }
        name = product;
        storageKind = 1;
        return true;
    }
    void SetNamedGoods(const Json::Value& goods) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetInventory(goods);
        }
    }
    void SetGameObjects(const Json::Value& goods) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetGoods(goods);
        }
    }

private:
    static ShopItem* Product(const std::string& name) {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->FindShopItem(name) : nullptr;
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
            // The daily goal's receipts ride along only once there are some.
            const Json::Value receipts = json->GetValue(CDailyQuestManager::kReceiptDocument);
            if (receipts.isObject()) {
                keyMap[CDailyQuestManager::kReceiptDocument] = receipts;
            }
        }
        return keyMap;
    }
    void ReplaceKeyMap(const Json::Value& keyMap) override {
        CSaveJsonSection* json = SaveJson();
        if (json == nullptr || !keyMap.isObject()) {
            return;
        }
        for (const char* document :
             {kNamedGoods, kGameObjects, CDailyQuestManager::kReceiptDocument}) {
            if (keyMap.isMember(document) && keyMap[document].isObject()) {
                json->SetValue(document, keyMap[document]);
            }
        }
        json->Save();
    }
};

// The objects' item service (the hero's item bag and consumables): the item
// manager's catalogue and the store's owned counts.
class CGameHeroItems final : public IItemManager {
public:
    const CItemData* FindItem(const std::string& name) const override {
        const CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->FindItem(FixedString128(name.c_str())) : nullptr;
    }
    bool FindItemEntry(const std::string& name, int32_t& heldCount) const override {
        const CItemManager* items = CItemManager::GetInstance();
        CIAPManager* store = CIAPManager::GetInstance();
        const CItemData* item = FindItem(name);
        const std::string product = item != nullptr ? item->nameText : name;
        if (items == nullptr || store == nullptr || store->FindShopItem(product) == nullptr) {
            return false;
        }
        heldCount = items->GetOwnedCount(FixedString128(name.c_str()));
        return true;
    }
    // A "Sense_Amplifier" shows the collection markers at once.
    void RefreshCollectibleMarkers() override {
        if (CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance()) {
            collections->UpdateMarkers();
        }
    }
};

// Reads "MCSkillData.bin" again into the skills; the device's file system
// unless the install gave another source.
std::function<void(CSkillManager&)> gReloadHeroSkills;

int32_t IntOf(const Json::Value& value) {
    return value.isInt() ? value.asInt() : 0;
}

// The save's user data: the shard list first, then the skill levels, the
// experience, the coins with the named goods and the game objects with the
// shards' counts. Each key that is absent is skipped.
void ApplySavedProgress(const Json::Value& document) {
    // The shards are read once per process; each delivery clears the amount
    // last added.
    CCollectionManager::GetInstance()->LoadShardList();
    if (!document.isObject()) {
        return;
    }
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->OnUserData(document);
    }
    CSkillManager* skills = CSkillManager::GetInstance();
    if (skills != nullptr && document.isMember("_sk")) {
        std::map<std::string, int32_t> stored;
        const Json::Value& levels = document["_sk"];
        if (levels.isObject()) {
            for (const std::string& key : levels.getMemberNames()) {
                stored[key] = IntOf(levels[key]);
            }
        }
        if (gReloadHeroSkills) {
            gReloadHeroSkills(*skills);
        } else {
            CApplication* app = CApplication::PeekInstance();
            vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
            skills->LoadHeroSkills(device != nullptr ? device->getFileSystem() : nullptr);
        }
        skills->ApplyStoredLevels(stored);
        GameTrace("CSkillManager.ApplyStoredLevels(%zu)", stored.size());
    }
    CEconomy* economy = CEconomy::GetInstance();
    if (economy != nullptr && document.isMember("xp")) {
        economy->SetXP(IntOf(document["xp"]));
    }
    if (document.isMember("_inventory")) {
        const Json::Value& inventory = document["_inventory"];
        if (economy != nullptr) {
            economy->SetCoins(inventory.isObject() ? IntOf(inventory["coins"]) : 0);
        }
    }
    // The store takes both documents from the save and counts them again.
    const bool stock = (document.isMember("_inventory") && document["_inventory"].isObject()) ||
                       (document.isMember("_go") && document["_go"].isObject());
    if (stock) {
        RefreshShopItemCounts();
    }
    if (document.isMember(kGameObjects) && document[kGameObjects].isObject()) {
        const Json::Value& goods = document[kGameObjects];
        CCollectionManager::GetInstance()->SetCountsFromDocument(goods);
        // The goods as the save delivers them (goods key, count), then the
        // named goods but the coins (inventory key, count): a start from a
        // save shows each count as it was booked.
        std::string line;
        for (const std::string& key : goods.getMemberNames()) {
            line += (line.empty() ? "" : ", ") + key + " x" + std::to_string(IntOf(goods[key]));
        }
        const Json::Value& named = document[kNamedGoods];
        for (const std::string& key : named.isObject() ? named.getMemberNames()
                                                       : std::vector<std::string>{}) {
            if (key != "coins") {
                line += (line.empty() ? "" : ", ") + key + " x" + std::to_string(IntOf(named[key]));
            }
        }
        kqf::Console::Println("[goods] %s", line.empty() ? "none" : line.c_str());
    }
    PayOwedMissionTrophies();
}

CGameTutorialWorld gTutorialWorld;
CGameHeroItems gHeroItems;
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
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        tutorial->SetWorld(&gTutorialWorld);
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

void InstallProgressionSave(CSaveManager& save,
                            std::function<void(CSkillManager&)> reloadHeroSkills) {
    gReloadHeroSkills = std::move(reloadHeroSkills);
    save.SetUserDataListener(&ApplySavedProgress);
    auto& skills = static_cast<CSkillsSaveSection&>(save.Section(SAVE_SKILLS));
    CSkillsSaveSection::SuitHooks suit;
    suit.worn = [] {
        const CSkillManager* manager = CSkillManager::GetInstance();
        return manager != nullptr ? manager->GetCurrentSuit() : 0;
    };
    suit.wear = [](int32_t index) {
        if (CSkillManager* manager = CSkillManager::GetInstance()) {
            manager->SetCurrentSuit(index);
        }
    };
    skills.SetSuitHooks(std::move(suit));
    // The quest section is the quest manager's start point and last random
    // place, read in every older version's form too.
    CQuestSaveSection::StateHooks questState;
    questState.save = [](MemStream& out) {
        const CQuestManager* quests = CQuestManager::GetInstance();
        if (quests != nullptr) {
            quests->SaveQuestState(out);
        }
        return quests != nullptr;
    };
    questState.load = [](MemStream& in, int32_t version) {
        CQuestManager* quests = CQuestManager::GetInstance();
        if (quests != nullptr) {
            quests->LoadQuestState(in, version);
        }
        return quests != nullptr;
    };
    static_cast<CQuestSaveSection&>(save.Section(SAVE_QUEST)).SetStateHooks(std::move(questState));
    auto& tutorial = static_cast<CTutorialSaveSection&>(save.Section(SAVE_TUTORIAL));
    // The stored word counts only while the quests have a chapter.
    tutorial.SetChapterSource([] {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr && quests->HasChapter();
    });
    CTutorialSaveSection::WordHooks word;
    word.word = [] {
        const CTutorialManager* manager = CTutorialManager::GetInstance();
        return manager != nullptr ? static_cast<int32_t>(manager->flags) : 0;
    };
    word.loaded = [](int32_t bits) {
        if (CTutorialManager* manager = CTutorialManager::GetInstance()) {
            manager->flags = static_cast<uint32_t>(bits);
            GameTrace("CTutorialManager.LoadWord(0x%x)", static_cast<unsigned>(bits));
        }
    };
    tutorial.SetWordHooks(std::move(word));
}

IItemManager* GameHeroItems() {
    return &gHeroItems;
}

namespace {

// The suit's record columns as the hits read them: 1 the attack factor,
// 3 the hit-point factor, 5 the web factor, 7 the reaction factor. Owned
// skills and the arena's rules are not answered here: the hero's hits keep
// their plain values for them.
class CGameCombatSkills final : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t) const override { return false; }
    float GetSkillValue(int32_t) const override { return 0.0f; }
    float SuitHitPointFactor() const override { return Factor(2); }
    bool IsArenaEventActive() const override { return false; }
    int32_t CurrentSuitId() const override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetCurrentSuit() : 0;
    }
    float SuitAttackFactor() const override { return Factor(0); }
    float SuitWebFactor() const override { return Factor(4); }
    float SuitReactionFactor() const override { return Factor(6); }
    // The normal suit keeps the hero's own model until another suit was
    // worn; back from that one, the hero wears the normal suit's record.
    bool GetCurrentSuitFiles(std::string& animationFile, std::string& modelFile) const override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr || skills->suits.empty() ||
            (skills->GetCurrentSuit() == 0 && !mOtherSuitWorn)) {
            return false;
        }
        const CMCSuitInfo& suit = skills->FindSuitInfo(skills->GetCurrentSuit());
        if (suit.suitIndex != skills->GetCurrentSuit() || suit.modelFile.empty()) {
            return false;
        }
        mOtherSuitWorn = mOtherSuitWorn || skills->GetCurrentSuit() != 0;
        // Every suit wears the hero's clips.
        animationFile = "hero.bdae";
        modelFile = suit.modelFile;
        return true;
    }

private:
    // A factor of the current suit's record; 1 without one, or for a value
    // that is not a positive number.
    static float Factor(size_t column) {
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr || skills->suits.empty()) {
            return 1.0f;
        }
        const CMCSuitInfo& suit = skills->FindSuitInfo(skills->GetCurrentSuit());
        const float value = suit.factor[column];
        return value > 0.0f && value < 100.0f ? value : 1.0f;
    }
    mutable bool mOtherSuitWorn = false;
};

CGameCombatSkills gCombatSkills;

}  // namespace

ICombatSkills* GameCombatSkills() {
    return &gCombatSkills;
}

int RefreshShopItemCounts() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return 0;
    }
    // The save holds the master copies; a document it lacks (a new game)
    // keeps what the store has.
    if (const CSaveJsonSection* json = SaveJson()) {
        const Json::Value goods = json->GetValue(kNamedGoods);
        if (goods.isObject()) {
            store->SetInventory(goods);
        }
        const Json::Value objects = json->GetValue(kGameObjects);
        if (objects.isObject()) {
            store->SetGoods(objects);
        }
    }
    store->RefreshItemCounts(store->GetGoods(), store->GetInventory());
    // The suits tab counts the hero's own suit as well.
    const int suits = std::max(store->CountTabItems(2) - 1, 0);
    GameTrace("CIAPManager.RefreshItemCounts(%d suits)", suits);
    if (CSkillManager* skills = CSkillManager::GetInstance()) {
        skills->ReportOwnedSuits(suits);
    }
    return suits;
}

bool CreditShopItem(const std::string& product, int amount) {
    CIAPManager* store = CIAPManager::GetInstance();
    CSaveJsonSection* json = SaveJson();
    std::string key;
    const char* document = nullptr;
    if (store == nullptr || json == nullptr || store->FindShopItem(product) == nullptr ||
        !StockKeyOf(*store, product, key, document)) {
        return false;
    }
    Json::Value stock = ObjectOr(json->GetValue(document));
    const Json::Value& member = stock[key];
    const int32_t before = member.isInt() ? member.asInt() : 0;
    stock[key] = SaturatingAdd(before, amount);
    json->SetValue(document, stock);
    json->Save();
    RefreshShopItemCounts();
    TrackAcquire(product);
    return true;
}
