// The skill tree (state type 7): the hero's 22 skills with their levels,
// laid out, zoomed and scrolled by the movie "<device class>_SkillTree.swf";
// the game hands it each level's state and price, explains a chosen level
// in the note and buys the next level with coins. Two fingers spreading or
// pinching zoom the tree; three tutorials run on it. It leaves toward the
// screen it came from (2 main menu and 3 the HUD pop it, 4 goes back to the
// pause menu) and pushes the coin store over itself when coins run short.
// Everything it asks of the store, the skills, the tutorial and the economy
// goes through ISkillTreeWorld; the store entries belong to the world. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menu_base.h"
#include "shop_menu.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

class CMultiTouchTracker;
class CSkillTreeMenu;

namespace vertix::video {
class ITexture;
}  // namespace vertix::video

class ISkillTreeWorld {
public:
    virtual ~ISkillTreeWorld() = default;
    virtual void PlaySound(const char* name) = 0;

    // --- The store ---
    // Calls the menu's OnStoreRefreshed at once when the skill entries are
    // there, else when they arrive.
    virtual void RequestSkillCatalogue(CSkillTreeMenu& menu) = 0;
    // The catalogue's skill entries (store kind 4).
    virtual std::vector<CShopItem*> GetSkillEntries() = 0;
    virtual void SetCatalogueMissing() = 0;
    virtual int32_t Buy(const std::string& name) = 0;
    virtual bool IsPromotionActive(int32_t row) = 0;
    virtual int32_t& TrackingCode() = 0;
    virtual int32_t& PreviousTrackingCode() = 0;
    virtual void OnStoreStateChange(int32_t from, int32_t to) = 0;
    virtual void SetNotEnoughCoins() = 0;

    // --- The game ---
    virtual int32_t GetCoins() = 0;
    virtual bool IsArenaActive() = 0;
    virtual bool TutorialActive() = 0;
    virtual bool TutorialFlag(uint32_t flag) = 0;
    virtual int32_t TutorialStep() = 0;
    virtual void TutorialUpdate(int32_t step) = 0;

    // --- The skills: 1 to 22, levels from 1 ---
    virtual int32_t GetMaxLevel(int32_t skill) = 0;
    virtual int32_t GetLevelState(int32_t skill, int32_t level) = 0;
    virtual std::string GetLevelItemName(int32_t skill, int32_t level) = 0;
    // Indexes into the text manager's strings.
    virtual int32_t GetTitleTextId(int32_t skill, int32_t level) = 0;
    virtual int32_t GetDescTextId(int32_t skill, int32_t level) = 0;

    // --- The engine ---
    virtual bool HasFile(const char* name) = 0;
    virtual vertix::video::ITexture* FindTexture(const char* name) {
        (void)name;
        return nullptr;
    }
    virtual std::string DeviceClass() { return "Iphone5"; }
};

// The skill tree's movie holder with its five tutorial panels, which the
// tutorial manager shows and hides. Owned by the menu.
class CSkillTreeScreen final : public CSwfScreen {
public:
    explicit CSkillTreeScreen(CMenuBase* owner) : CSwfScreen(owner) {}
    void Load() override;

    void ShowTutorialSkill1(const char* text) { ShowPanel("Tutorial_Skill1", text); }
    void HideTutorialSkill1() { HidePanel("Tutorial_Skill1"); }
    void ShowTutorialSkill(const char* text) { ShowPanel("Tutorial_Skill", text); }
    void HideTutorialSkill() { HidePanel("Tutorial_Skill"); }
    void ShowTutorialSkill2(const char* text) { ShowPanel("Tutorial_Skill2", text); }
    void HideTutorialSkill2() { HidePanel("Tutorial_Skill2"); }
    void ShowTutorialSkill3(const char* text) { ShowPanel("Tutorial_Skill3", text); }
    void HideTutorialSkill3() { HidePanel("Tutorial_Skill3"); }
    void ShowTutorialSkill4(const char* text) { ShowPanel("Tutorial_Skill4", text); }
    void HideTutorialSkill4() { HidePanel("Tutorial_Skill4"); }

private:
    void ShowPanel(const char* panel, const char* text);
    void HidePanel(const char* panel);
};

class CSkillTreeMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 7;
    static constexpr int32_t kSkillCount = 22;
    static constexpr int32_t kCodeSkillTree = 156760;
    static constexpr int32_t kCodeCoinStore = 111830;

    CSkillTreeMenu(int32_t origin, int32_t focusSkill, int32_t focusLevel);
    ~CSkillTreeMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override;
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;
    void OnCoinsChanged(int32_t coins) override { SetCoinText(coins); }

    void SetCoinText(int32_t coins);
    void Leave();
    CSkillTreeScreen* GetSkillTreeScreen() const;

    // Skill information and upgrades.
    void BuySkillLevel(const std::string& name);
    void RefreshCoins();
    void RefreshSkillIcons();
    void OnStoreRefreshed();
    static void OnNotEnoughCoinsClosed(int32_t result, void* user);

    // The skill manager's purchase answer during tutorial steps 49 and 59:
    // 3 bought, 2 failed.
    void SetTutorialNoteState(int32_t state) { m_tutorialNoteState = state; }

    int32_t PendingAction() const { return m_pendingAction; }
    int32_t Coins() const { return m_coins; }
    size_t EntryCount() const { return m_entries.size(); }
    bool CoinStoreRequested() const { return m_coinStoreRequested; }

    static void SetWorld(ISkillTreeWorld* world);
    static ISkillTreeWorld* World();

    // The "|"-separated fields of a command argument: a missing field
    // reads as empty and as 0, and a number is its leading digits with an
    // optional sign, held to 32 bits.
    static std::vector<std::string> SplitFields(const char* argument);
    static int32_t FieldNumber(const std::vector<std::string>& fields, size_t index);

private:
    void UpdateTutorialNote();
    void ShowSkillInfo(const char* argument, bool special);
    void UpgradePressed(const char* argument);
    CShopItem* FindEntry(int32_t skill, int32_t level);
    void ShowNotEnoughCoins(bool promptFlag);
    void ClaimTrackingCode(int32_t code);
    void SetVisible(const char* path, bool visible);
    void CallRoot(const char* function, const swf::ASValue* args, int32_t count);
    void CallRootBool(const char* function, bool value);
    void CallRootNumbers(const char* function, double a, double b);

    int32_t m_pendingAction = 0;
    int32_t m_fadeAction = 0;
    int32_t m_origin;
    int32_t m_focusSkill = -1;
    int32_t m_focusLevel = 0;
    bool m_coinStoreRequested = false;
    swf::CharacterHandle m_rootClip;
    swf::CharacterHandle m_skillBarClip;
    swf::CharacterHandle m_confirmBoxClip;
    std::vector<CShopItem*> m_entries;
    int32_t m_coins = 0;
    int32_t m_tutorialNoteState = 0;
    // The gesture tracker this screen made when none existed; another
    // screen's tracker is only switched on and off.
    std::unique_ptr<CMultiTouchTracker> m_ownTracker;
    bool m_trackerOn = false;
};
