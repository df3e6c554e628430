// The game's tutorials: numbered steps that start a tip (which may freeze
// the world, show a HUD tutorial panel or a menu's tip) and steps that end
// it, setting one bit of the saved 32-bit completion word so no tutorial
// runs twice. The screens, HUD widgets, hero actions and behaviour graphs set
// steps; Update starts the prologue's four fight tips by itself.
//
// One manager, published while it lives; main thread only. What a step does
// to the world and the menus goes through the game's ITutorialWorld.
#pragma once

#include <cstdint>
#include <string>

class MemStream;

class ITutorialWorld {
public:
    virtual ~ITutorialWorld() = default;
    // The menu type of the state on top of the game's stack (-1: none).
    virtual int32_t TopMenuType() { return -1; }
    // The world's tutorial name and flag, its time scale.
    virtual void SetTipName(const char* name) { (void)name; }
    virtual void SetWorldFlag(bool on) { (void)on; }
    virtual void Freeze(int32_t ms) { (void)ms; }
    virtual void Unfreeze() {}
    // The HUD's tutorial panel of that mask.
    virtual void ShowPanel(uint32_t mask, bool shown) {
        (void)mask;
        (void)shown;
    }
    // The save game's tutorial section, written at once.
    virtual void SaveTutorial() {}
    virtual void TrackEvent(const char* event) { (void)event; }
    // The localised texts by numeric id and by key in a section.
    virtual std::string TextById(int32_t id) {
        (void)id;
        return {};
    }
    virtual std::string Text(const char* section, const char* key) {
        (void)section;
        (void)key;
        return {};
    }
    // The in-game HUD screen: the element step 0 hides and step 11 shows
    // with the flag of its ninth control; its three tip switches and text.
    virtual void SetIntroElementHidden(bool hidden) { (void)hidden; }
    virtual void SetNinthControlFlag(bool on) { (void)on; }
    virtual void SetHudTipSwitches(bool a, bool b, bool c, const std::string& text) {
        (void)a;
        (void)b;
        (void)c;
        (void)text;
    }
    // The in-game HUD menu: its state, a value, its tip values, the control
    // object steps 25 and 26 switch.
    virtual void SetHudMenuState(int32_t state) { (void)state; }
    virtual void SetHudMenuValue(int32_t value) { (void)value; }
    virtual void SetHudMenuTipValues(int32_t a, int32_t b) {
        (void)a;
        (void)b;
    }
    virtual void SetHudMenuControl(bool on) { (void)on; }
    // The HUD skill widget's tip (0: hidden).
    virtual void ShowHudSkillTip(int32_t tip) { (void)tip; }
    // The in-game menu's map panel tips (1 to 3; empty text hides) and its
    // combo tip; the shop's two tips; the skill tree's four tips.
    virtual void SetMapTip(int32_t tip, const std::string& text) {
        (void)tip;
        (void)text;
    }
    virtual void SetComboTip(const std::string& text) { (void)text; }
    virtual void SetShopTip(int32_t tip, const std::string& text) {
        (void)tip;
        (void)text;
    }
    virtual void SetSkillTreeTip(int32_t tip, const std::string& text) {
        (void)tip;
        (void)text;
    }

    // What the automatic tips look at.
    virtual bool HasHero() { return false; }
    // -1 without a quest manager, else its chapter (0 the prologue).
    virtual int32_t QuestChapter() { return -1; }
    virtual bool HeroEngaged() { return false; }
    // The hero's combat target is an enemy; `inAir` says whether it flies.
    virtual bool TargetIsEnemy(bool& inAir) {
        (void)inAir;
        return false;
    }
    // An attacker holding one of the hero's attack tokens has its attack
    // reference set while the hero's combat value is below 101.
    virtual bool AttackerReady() { return false; }
    virtual std::string HeroStateName() { return {}; }
    virtual bool HeroKickQuery() { return false; }
    virtual bool FirstMissionAllowsAvoid() { return false; }
};

class CTutorialManager {
public:
    CTutorialManager();
    virtual ~CTutorialManager();
    CTutorialManager(const CTutorialManager&) = delete;
    CTutorialManager& operator=(const CTutorialManager&) = delete;
    static CTutorialManager* GetInstance() { return sInstance; }

    // The world stays with the caller; null: nothing is driven and no step
    // runs (no menu is on top).
    void SetWorld(ITutorialWorld* world) { mWorld = world; }

    void SetStep(uint32_t step);
    void Update(int32_t frameMs);
    bool TestFlags(int32_t mask) const { return (flags & static_cast<uint32_t>(mask)) != 0; }
    void SetFlags(int32_t mask);
    void ClearFlags(int32_t mask);
    void ResetFlags() { flags = 0; }

    // The tutorial section: the word as one int32. Loading takes the word
    // only while the quest manager has a chapter, else 0; a skipped load
    // changes nothing.
    void SaveWord(MemStream& out) const;
    void LoadWord(MemStream& in, bool hasChapter, bool skipped);

    bool IsActive() const { return active; }
    int32_t GetStep() const { return step; }

    uint32_t flags = 0;
    bool active = false;
    int32_t step = -1;
    bool rewardPending = false;
    // The game's step timer: a resumed game sets it to -1.
    int64_t stepTimer = 0;

private:
    // The tip-start steps' shared shape: skipped when the bit is set.
    bool Skip(uint32_t bit) const { return (flags & bit) != 0; }
    void Finish(uint32_t bit);
    void Note(const std::string& what);

    static inline CTutorialManager* sInstance = nullptr;
    ITutorialWorld* mWorld = nullptr;
    std::string mNote;
};
