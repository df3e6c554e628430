#include "worlds/game_skill_tree_world.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "application.h"
#include "economy.h"
#include "worlds/game_shop_world.h"
#include "game_trace.h"
#include "iap_manager.h"
#include "kqf/console.h"
#include "session_utilities.h"
#include "shop_menu.h"
#include "skill_manager.h"
#include "skill_tree_menu.h"
#include "sonmo_sound_manager.h"
#include "system_popups.h"
#include "tutorial_manager.h"
#include "vertix/io/file_system.h"

namespace {

// The skill tree's side of the game: skill levels are the skill manager's,
// their prices the store catalogue's kind-4 entries, which the shop's world
// lists and buys for coins.
class CGameSkillTreeWorld final : public ISkillTreeWorld {
public:
    // How many of the tree's skill levels the catalogue sells: a level
    // without an entry of its name shows no price and cannot be bought.
    static void TracePricedLevels() {
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr) {
            return;
        }
        std::set<std::string> sold;
        for (const CShopItem* entry : GameShopWorld().GetShopList(4)) {
            if (entry != nullptr) {
                sold.insert(entry->m_name);
            }
        }
        int32_t levels = 0;
        int32_t priced = 0;
        for (int32_t skill = 1; skill <= 22; ++skill) {
            for (int32_t level = 1; level <= skills->GetLevelCount(skill); ++level) {
                ++levels;
                priced += sold.count(skills->GetLevelName(skill, level)) != 0 ? 1 : 0;
            }
        }
        kqf::Console::Println("[skills] the catalogue prices %d of the skill tree's %d levels",
                              priced, levels);
    }

    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    void RequestSkillCatalogue(CSkillTreeMenu& menu) override {
        // With no skill entries while the store's catalogue is on its way,
        // the tree waits for the store's notification of its arrival.
        const CIAPManager* store = CIAPManager::GetInstance();
        if (GetSkillEntries().empty() && store != nullptr && store->IsCatalogueLoading()) {
            if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
                popups->ShowWaiting(2);
            }
            return;
        }
        TracePricedLevels();
        menu.OnStoreRefreshed();
    }
    std::vector<CShopItem*> GetSkillEntries() override { return GameShopWorld().GetShopList(4); }
    void SetCatalogueMissing() override { GameShopWorld().SetCatalogueMissing(); }
    int32_t Buy(const std::string& name) override {
        CShopItem* entry = nullptr;
        for (CShopItem* e : GameShopWorld().GetShopList(4)) {
            entry = e != nullptr && e->m_name == name ? e : entry;
        }
        const double price = entry == nullptr  ? 0.0
                             : entry->m_onSale ? entry->m_salePrice
                                               : entry->m_price;
        CSkillManager* skills = CSkillManager::GetInstance();
        const CIAPManager* store = CIAPManager::GetInstance();
        // The skill manager knows bought levels by the store's goods key: a
        // level without one is refused before it is paid, as nothing would
        // ever give it.
        const std::string key = store != nullptr ? store->GetServerItemId(name) : std::string();
        const int32_t result = key.empty() ? -10000 : GameShopBuy(name);
        GameTrace("SkillTree.Buy(%s) = %d", name.c_str(), result);
        if (result == 0 && skills != nullptr) {
            // The purchase is paid and delivered in the save; the skill
            // manager's answer applies the level and refreshes the tree.
            skills->OnSkillPurchased({{key, 1}}, GetCoins(), price);
        }
        return result;
    }
    bool IsPromotionActive(int32_t row) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(row, true);
    }
    int32_t& TrackingCode() override { return GameShopWorld().TrackingCode(); }
    int32_t& PreviousTrackingCode() override { return GameShopWorld().PreviousTrackingCode(); }
    void OnStoreStateChange(int32_t from, int32_t to) override {
        GameShopWorld().OnStoreStateChange(from, to);
    }
    void SetNotEnoughCoins() override { GameShopWorld().SetCoinStoreRequested(); }
    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    bool IsArenaActive() override { return GameShopWorld().IsClashMode(); }
    // The tutorial as the shop reads it.
    bool TutorialActive() override { return GameShopWorld().TutorialActive(); }
    bool TutorialFlag(uint32_t flag) override { return GameShopWorld().TutorialFlags(flag); }
    int32_t TutorialStep() override { return GameShopWorld().TutorialStep(); }
    void TutorialUpdate(int32_t step) override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance(); tutorial && step >= 0) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
    int32_t GetMaxLevel(int32_t skill) override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetLevelCount(skill) : 0;
    }
    int32_t GetLevelState(int32_t skill, int32_t level) override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetLevelState(skill, level) : 0;
    }
    std::string GetLevelItemName(int32_t skill, int32_t level) override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetLevelName(skill, level) : std::string();
    }
    int32_t GetTitleTextId(int32_t skill, int32_t level) override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetTitleTextId(skill, level) : -1;
    }
    int32_t GetDescTextId(int32_t skill, int32_t level) override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetDescTextId(skill, level) : -1;
    }
    bool HasFile(const char* name) override {
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        return files != nullptr && files->createAndOpenFile(name) != nullptr;
    }
    vertix::video::ITexture* FindTexture(const char* name) override {
        return GameShopWorld().FindTexture(name);
    }
    std::string DeviceClass() override { return GetDeviceClassName(); }
};

CGameSkillTreeWorld gSkillTreeWorld;

}  // namespace

void InstallGameSkillTree() {
    CSkillTreeMenu::SetWorld(&gSkillTreeWorld);
}

void UninstallGameSkillTree() {
    CSkillTreeMenu::SetWorld(nullptr);
}
