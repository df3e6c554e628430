// A hero on a manager of recording services, with the in-game HUD's touch
// controls (the real screen's, through the HUD's test driver) behind a menu
// double, the minimap's markers, quests, tutorials, skills and settings the
// hero's queries read; and helpers that press the HUD's buttons as touches
// would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "action_services.h"
#include "animation_component.h"
#include "combat.h"
#include "hud_control_driver.h"
#include "kqf/event.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "param_group_set.h"
#include "progress_service.h"
#include "quest_service.h"
#include "settings_manager.h"

// An attack record with the columns the hero's queries read.
inline MCCombatInfo CombatInfo(int32_t combatId, int32_t col15, int32_t col16, int32_t col18,
                               int32_t col20) {
    MCCombatInfo info;
    info.combatId = combatId;
    info.col15 = col15;
    info.col16 = col16;
    info.col18 = col18;
    info.col20 = col20;
    return info;
}

// Clips of fixed lengths that are done once the test says so.
class ReadyClips : public CAnimationComponent {
public:
    explicit ReadyClips(CGameObject* owner) : CAnimationComponent(owner) {}
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        if (clip != current || restart) {
            done = false;
        }
        current = clip;
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    bool IsAnimationDone() override { return done; }
    std::string GetCurrentAnimationName() const override { return current; }
    int32_t GetClipDuration() const override {
        const auto found = lengths.find(current);
        return found != lengths.end() ? found->second : 0;
    }
    std::string current;
    bool done = false;
    std::vector<std::string> played;
    std::map<std::string, int32_t> lengths;
};

// The in-game HUD screen (or, with another type, a screen above it).
class TestHudScreen : public IGameScreen {
public:
    bool IsType(int32_t type) const override { return type == screenType; }
    CControlBtn* GetControlBtn(int32_t index) override { return controls.GetControl(index); }
    const HudTouchInput* GetHudTouchInput() const override { return &controls.TouchInput(); }
    int32_t screenType = IGameScreen::kIngameHudType;
    CHudControlDriver controls;
};

class TestMenus : public IMenuService {
public:
    IGameScreen* GetCurrentState() override { return top; }
    CControlBtn* GetIngameHudControlBtn(int32_t index) override {
        return hud != nullptr ? hud->controls.GetControl(index) : nullptr;
    }
    // As the game's menu service: the same buttons by either name.
    CControlBtn* GetIngameHudControl(int32_t index) override {
        return GetIngameHudControlBtn(index);
    }
    IngameHudScreenFlags* GetIngameHudScreen() override { return hud != nullptr ? &flags : nullptr; }
    TestHudScreen* hud = nullptr;
    IGameScreen* top = nullptr;
    IngameHudScreenFlags flags;
};

class RecordingMiniMap : public IActionMiniMap {
public:
    explicit RecordingMiniMap(TestLog& log) : log(log) {}
    void SetObjectMarker(int32_t objectId, int32_t kind, const std::string& name,
                         const std::string& secondName, int32_t value) override {
        log.push_back("minimap.SetObjectMarker " + std::to_string(objectId) + " " +
                      std::to_string(kind) + " '" + name + "' '" + secondName + "' " +
                      std::to_string(value));
    }
    TestLog& log;
};

class OwnedSkills : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t index) const override {
        return std::find(owned.begin(), owned.end(), index) != owned.end();
    }
    float GetSkillValue(int32_t) const override { return 0.0f; }
    float SuitHitPointFactor() const override { return 1.0f; }
    bool IsArenaEventActive() const override { return false; }
    std::vector<int32_t> owned;
};

// The HUD's widgets by index (the finish-move gauges keep their critical
// percentage as the gauge value) and its super gauge.
class WidgetHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t) const override { return false; }
    void ShowWidget(int32_t, int32_t) override {}
    HudWidgetState* GetWidgetByIndex(int32_t index) override {
        return index >= 0 && index < kWidgetCount ? &widgets[index] : nullptr;
    }
    CHudSuperGauge* GetSuperGauge() override { return &superGauge; }
    HudWidgetState widgets[kWidgetCount];
    CHudSuperGauge superGauge;
};

// The services above on an object world, the HUD on top, and the hero's
// settings keys.
class HeroWorld {
public:
    HeroWorld() : miniMap(world.log) {
        ObjectServices& services = world.manager->Services();
        services.menus = &menus;
        services.quests = &quests;
        services.progress = &progress;
        services.combatSkills = &skills;
        services.hud = &widgets;
        actions.miniMap = &miniMap;
        services.actions = &actions;
        menus.hud = &hud;
        menus.top = &hud;
        auto mc = std::make_unique<CParamGroupSet>();
        mc->GetOrCreateGroup("Swing").SetBool(FixedString128("CanSwingToWall"), true);
        mc->GetOrCreateGroup("Dock").SetFloat(FixedString128("MaxGrabDist"), 3500.0f);
        mc->GetOrCreateGroup("Dock").SetFloat(FixedString128("MaxVerticalDist"), 2200.0f);
        settings.AdoptTable("MCSettings", std::move(mc));
        auto combatTable = std::make_unique<CParamGroupSet>();
        combatTable->GetOrCreateGroup("CombatInfo")
            .SetInt(FixedString128("SuperAttackCheckHp"), 50);
        CParamBlock& timings = combatTable->GetOrCreateGroup("ControlBtn");
        timings.SetInt(FixedString128("BtnHoldingCheckTimer"), 300);
        timings.SetInt(FixedString128("BtnDragCheckDisSquare"), 400);
        timings.SetInt(FixedString128("BtnRecentReleasedCheckTimer"), 200);
        settings.AdoptTable("MCCombatSettings", std::move(combatTable));
        // The controls most cases read; a case that needs another activates
        // it, as the screen's rules would.
        for (int32_t index : {4, 8, 12, 13, 16}) {
            hud.controls.Activate(index);
        }
    }
    ~HeroWorld() {
        world.manager->DestroyAllObjects();
        world.manager->FlushDeadObjects();
    }

    // An object with a combat component of `hp` hit points.
    CGameObject* Fighter(int32_t typeId, const Vec3& where, float hp) {
        CGameObject* object = world.Create(typeId, where);
        auto combat = std::make_unique<CCharacterCombat>(object, nullptr);
        combat->hp = hp;
        combat->maxHp = 100.0f;
        object->combat = std::move(combat);
        return object;
    }
    CCharacterCombat& CombatOf(CGameObject& object) {
        return static_cast<CCharacterCombat&>(*object.combat);
    }

    // Presses control `index` (its centre), holds it for `holdMs` of HUD
    // updates, releases it and runs the update that shows the release. The
    // press edge's own update counts its frame, so it is given 0 ms.
    void Tap(int32_t index, int32_t holdMs) {
        Touch(kqf::IET_TOUCHPAD_BEGAN, index);
        hud.controls.Update(0);
        if (holdMs > 0) {
            hud.controls.Update(holdMs);
        }
        Touch(kqf::IET_TOUCHPAD_ENDED, index);
        hud.controls.Update(16);
    }
    // Presses and holds control `index` for `holdMs`; the last update (of
    // 0 ms) shows the long hold, which is tested before a frame's time adds.
    void Hold(int32_t index, int32_t holdMs) {
        Touch(kqf::IET_TOUCHPAD_BEGAN, index);
        hud.controls.Update(0);
        hud.controls.Update(holdMs);
        hud.controls.Update(0);
    }
    // A touch at the control's centre.
    void Touch(uint16_t type, int32_t index) {
        ASSERT_NE(hud.controls.GetControl(index), nullptr);
        hud.controls.Touch(type, index);
    }

    CSettingsManager settings;
    ObjectWorld world;
    TestMenus menus;
    TestHudScreen hud;
    CQuestService quests;
    CGameProgressService progress;
    OwnedSkills skills;
    WidgetHud widgets;
    RecordingMiniMap miniMap;
    ActionServices actions;
};
