// Doubles of the game services the object catalogue reads and drives (HUD
// widgets, tips, screens and control buttons, the game camera, menus),
// writing what they are asked to one log, and a world that owns them with an
// object manager, the hero and a few objects.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dock_manager.h"
#include "dock_point.h"
#include "graph_instance.h"
#include "main_character.h"
#include "object_conditions.h"
#include "object_doubles.h"
#include "progress_service.h"
#include "quest_service.h"
#include "../../tests/street_mission_double.h"

class TestTips : public IHudTipLines {
public:
    void AddLine(int32_t, const std::string&, const std::string&, int32_t, int32_t) override {}
    void Skip() override {}
    void KeepOnlySlot(int32_t) override {}
    bool IsIdle() const override { return idle; }
    bool HasNoPending() const override { return noPending; }
    bool idle = false;
    bool noPending = false;
};

// The HUD's widget table: a widget exists once a test touches it.
class TestHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t widget) const override {
        auto found = widgets.find(widget);
        return found != widgets.end() && found->second.visible != 0;
    }
    void ShowWidget(int32_t, int32_t) override {}
    HudWidgetState* GetWidgetByIndex(int32_t index) override {
        auto found = widgets.find(index);
        return found != widgets.end() ? &found->second : nullptr;
    }
    IHudTipLines* GetTipsWidgetByIndex(int32_t index) override {
        auto found = tips.find(index);
        return found != tips.end() ? found->second : nullptr;
    }
    bool IsFading() const override { return fading; }

    std::map<int32_t, HudWidgetState> widgets;
    std::map<int32_t, IHudTipLines*> tips;
    bool fading = false;
};

class TestScreen : public IGameScreen {
public:
    bool IsType(int32_t wanted) const override { return wanted == type; }
    int32_t GetCurrentControlIndex() const override { return currentControl; }
    CControlBtn* GetHudControl(int32_t index) override {
        auto found = buttons.find(index);
        return found != buttons.end() ? &found->second : nullptr;
    }
    int32_t type = 0;
    int32_t currentControl = -1;
    std::map<int32_t, CControlBtn> buttons;
};

class RecordingMenus : public IMenuService {
public:
    explicit RecordingMenus(TestLog& log) : log(log) {}
    IGameScreen* GetCurrentState() override { return screen; }
    CControlBtn* GetIngameHudControl(int32_t index) override {
        auto found = ingameControls.find(index);
        return found != ingameControls.end() ? &found->second : nullptr;
    }
    IngameHudScreenFlags* GetIngameHudScreen() override {
        return hasIngameHud ? &ingameFlags : nullptr;
    }
    void ShowWidget(int32_t index, bool animated) override {
        log.push_back("menus.ShowWidget " + std::to_string(index) + (animated ? " animated" : ""));
    }
    void HideWidget(int32_t index, bool animated) override {
        log.push_back("menus.HideWidget " + std::to_string(index) + (animated ? " animated" : ""));
    }

    TestLog& log;
    CControlBtn* GetIngameHudControlBtn(int32_t index) override {
        auto found = touchControls.find(index);
        return found != touchControls.end() ? found->second.get() : nullptr;
    }
    // A touch button of the in-game HUD at `index`, enabled and active.
    CControlBtn& AddTouchControl(int32_t index) {
        auto& control = touchControls[index];
        control = std::make_unique<CControlBtn>(100 * index, 100, 50, 50);
        control->SetEnabled(true);
        control->SetActive(true);
        return *control;
    }

    TestScreen* screen = nullptr;
    std::map<int32_t, CControlBtn> ingameControls;
    std::map<int32_t, std::unique_ptr<CControlBtn>> touchControls;
    bool hasIngameHud = false;
    IngameHudScreenFlags ingameFlags;
};

class TestGameCamera : public IGameCamera {
public:
    bool IsDefaultMode() const override { return defaultMode; }
    bool IsDefaultModeSettled() const override { return settled; }
    bool defaultMode = false;
    bool settled = false;
};

// A type id the factory knows nothing of: a plain game object in the grid.
inline constexpr int32_t kPlainTypeId = 12345;

// The hero (id 10000000), the asking object and two more objects, with the
// objects' recording services and every service of the catalogue in place.
// Each world starts with the catalogue's process-wide values cleared.
struct ConditionWorld : ObjectWorld {
    ConditionWorld() : menus(log) {
        ResetConditionGlobals();
        ObjectServices& services = manager->Services();
        services.hud = &hudWidgets;
        services.menus = &menus;
        services.quests = &quests;
        services.progress = &progress;
        services.gameCamera = &gameCamera;
        hero = dynamic_cast<CMainCharacter*>(manager->CreateObject(object_type::kPlayer));
        self = manager->CreateObject(kPlainTypeId);
        other = manager->CreateObject(kPlainTypeId);
        third = manager->CreateObject(kPlainTypeId);
    }
    // The objects go before the services they may call.
    ~ConditionWorld() { manager.reset(); }

    int32_t Evaluate(int32_t id, const std::vector<CVariant>& arguments = {}) {
        CGraphState state(nullptr);
        return EvaluateObjectCondition(*self, state, id, arguments);
    }
    // A combat component with hit points and a maximum.
    static CCombat& GiveCombat(CGameObject& object, int32_t hitPoints, int32_t maximum) {
        if (object.combat == nullptr) {
            object.combat = std::make_unique<CCombat>(&object);
        }
        object.combat->combatValue = hitPoints;
        object.combat->maxHitPoints = maximum;
        return *object.combat;
    }
    static CMotionComponent& GiveMotion(CGameObject& object) {
        if (object.motion == nullptr) {
            object.motion = std::make_unique<CMotionComponent>(&object);
        }
        return *object.motion;
    }

    TestHud hudWidgets;
    RecordingMenus menus;
    StreetMissionQuests quests;
    CGameProgressService progress;
    // A dock point `id`, carried by `ownerId` (-1: a fixed point); the dock
    // manager is made with the first.
    CDockPoint* AddDock(int32_t id, int32_t ownerId) {
        if (docks == nullptr) {
            docks = std::make_unique<CDockManager>();
        }
        std::unique_ptr<CDockPoint> point;
        if (ownerId != -1) {
            auto moving = std::make_unique<CMovingDockPoint>();
            moving->targetId = ownerId;
            point = std::move(moving);
        } else {
            point = std::make_unique<CDockPoint>();
        }
        point->id = id;
        CDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }

    TestGameCamera gameCamera;
    std::unique_ptr<CDockManager> docks;
    CMainCharacter* hero = nullptr;
    CGameObject* self = nullptr;
    CGameObject* other = nullptr;
    CGameObject* third = nullptr;
};

inline CVariant TextArgument(const char* text) {
    CVariant value;
    value.SetString(text);
    return value;
}
inline CVariant IntArgument(int32_t value) {
    return CVariant(value);
}

// One condition asked on a fresh world: its set-up, arguments and answer.
struct ConditionRow {
    int32_t id;
    std::vector<CVariant> arguments;
    std::function<void(ConditionWorld&)> setup;
    int32_t expected;
    const char* what;
};

inline void RunConditionRows(const std::vector<ConditionRow>& rows) {
    for (const ConditionRow& row : rows) {
        ConditionWorld world;
        if (row.setup) {
            row.setup(world);
        }
        EXPECT_EQ(world.Evaluate(row.id, row.arguments), row.expected)
            << "condition " << row.id << ": " << row.what;
    }
}

inline CVariant I(int32_t value) {
    return IntArgument(value);
}
inline CVariant T(const char* text) {
    return TextArgument(text);
}

inline constexpr int32_t kOther = 10000002;
inline constexpr int32_t kThird = 10000003;
