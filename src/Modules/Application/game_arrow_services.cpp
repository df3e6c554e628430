// What the quest guide arrow reads of the running game: the screen, the
// state machine's top state, the system popups, the HUD's target marker,
// reticle and distance label, the scene's camera and the localised texts.
#include "game_arrow_services.h"

#include "application.h"
#include "extra_object_manager.h"
#include "game_state.h"
#include "hud_combat_marks.h"
#include "hud_manager.h"
#include "hud_sights.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "quest.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "state_machine.h"
#include "text_manager.h"
#include "vertix/device.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_collision_queries.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace {

// The HUD's widgets the arrow hands over to when its target is on screen.
constexpr int32_t kDistanceLabelWidget = 3;
// The grapple sight: while it shows either of its clips the target marker
// stays hidden, so the two markers never stand on one spot.
constexpr int32_t kSightWidget = 17;
constexpr int32_t kTargetMarkerWidget = 20;
constexpr int32_t kArrowWidget = 32;

// Walks from the application to its device afresh on each call and keeps no pointer, so the arrow
// may ask before the application exists or after it has gone. Callers must handle null.
vertix::CKqfDevice* ArrowDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

// The index goes to the HUD manager unchecked, and that includes the -1 that MarkerWidgetOf gives
// for an unknown kind. Null also stands for a HUD that does not exist, so each caller tests the
// result.
CHudWidget* ArrowHudWidget(int32_t index) {
    const CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? hud->GetWidget(index) : nullptr;
}

// The cast yields null both for an empty state stack and for another kind of state on top, so one
// test covers the two cases.
CIngameHudScreen* TopHudScreen() {
    auto* menu = dynamic_cast<hud::CIngameHudMenu*>(CStateMachine::GetGlobal().GetCurrentState());
    return menu != nullptr ? menu->GetHudScreen() : nullptr;
}

// Turns the arrow's marker kind into a widget index: 1 gives 20, 2 gives 32, and any other kind,
// such as 0, gives -1.
int32_t MarkerWidgetOf(int32_t kind) {
    return kind == 1 ? kTargetMarkerWidget : kind == 2 ? kArrowWidget : -1;
}

class CGameArrowServices final : public IQuestArrowServices {
public:
    // Both sizes are zeroed first, so a missing device, driver or render target leaves the caller
    // with 0 by 0 and not with stale values.
    void GetViewportSize(int32_t& width, int32_t& height) const override {
        width = 0;
        height = 0;
        vertix::CKqfDevice* device = ArrowDevice();
        vertix::video::IVideoDriver* driver =
            device != nullptr ? device->getVideoDriver() : nullptr;
        vertix::video::IRenderTarget* screen =
            driver != nullptr ? driver->getScreenRenderTarget(0) : nullptr;
        if (screen != nullptr) {
            width = screen->getViewport().getWidth();
            height = screen->getViewport().getHeight();
        }
    }
    // Goes by the state's type, whereas TopHudScreen goes by its class; a new in-game state has to
    // satisfy both tests for the arrow to find its screen and its target.
    bool IsInGameScreenOnTop() const override {
        const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        return top != nullptr && top->IsType(kStateHud);
    }
    bool IsPopupShowing() const override { return SystemPopupShowing(); }
    bool IsMarkerShowing(int32_t kind) const override {
        const CHudWidget* widget = ArrowHudWidget(MarkerWidgetOf(kind));
        return widget != nullptr && widget->IsVisible();
    }
    // The two kinds need different calls, hence the cast to each widget's own class. A widget that
    // is missing or of another class is skipped silently, as is a kind other than 1 or 2.
    void ShowMarker(int32_t kind, int32_t targetId) override {
        if (kind == 1) {
            if (auto* marker =
                    dynamic_cast<CHudDownArrowWidget*>(ArrowHudWidget(kTargetMarkerWidget))) {
                marker->Show();
                marker->SetTarget(targetId);
            }
        } else if (kind == 2) {
            if (auto* arrow = dynamic_cast<CHudAimWidget*>(ArrowHudWidget(kArrowWidget))) {
                arrow->ShowAnimated(true);
                arrow->SetTarget(targetId, 1);
            }
        }
    }
    void HideMarker(int32_t kind) override {
        CHudWidget* widget = ArrowHudWidget(MarkerWidgetOf(kind));
        // Hide is called only on a visible widget, so repeated calls for a marker that is already
        // hidden have no effect on it.
        if (widget != nullptr && widget->IsVisible()) {
            widget->Hide();
        }
    }
    // The sight's two shown flags, one a byte.
    int32_t MarkerSuppression() const override {
        const auto* sight = dynamic_cast<const CHudSightWidget*>(ArrowHudWidget(kSightWidget));
        if (sight == nullptr) {
            return 0;
        }
        // The sight alone gives 0x0001, the vehicle clip alone 0x0100 and both together 0x0101; a
        // plain test against zero therefore tells whether either one shows.
        return (sight->IsSightShown() ? 0x0001 : 0) | (sight->IsVehicleShown() ? 0x0100 : 0);
    }
    // True means only that the in-game screen is on top. The target can still be -1, which
    // PublishQuestTargetToHud writes when no quest runs. On false neither output is written.
    bool GetQuestTarget(int32_t& targetId, int32_t& icon) const override {
        const CIngameHudScreen* screen = TopHudScreen();
        if (screen == nullptr) {
            return false;
        }
        targetId = screen->questTargetId;
        icon = screen->questIcon;
        return true;
    }
    // The quests' own targets are the graph objects (a quest's script, a
    // chase), which the object manager does not list.
    bool GetQuestTargetPosition(int32_t targetId, Vec3& where) const override {
        // The object is looked up by id on each call and no pointer to it is kept, so a target
        // that has been removed turns into false, with the position left unwritten.
        const CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
        const CGameObject* object = extra != nullptr ? extra->FindObject(targetId) : nullptr;
        if (object == nullptr) {
            return false;
        }
        where = object->position;
        return true;
    }
    // Can be called repeatedly with new text and a new place: the widget is updated each time,
    // while the log line comes once per appearance.
    void ShowLabel(const std::string& text, int32_t x, int32_t y) override {
        auto* label = dynamic_cast<CHudDistanceWidget*>(ArrowHudWidget(kDistanceLabelWidget));
        if (label == nullptr) {
            return;
        }
        label->SetConditionDistance(x, y, text, 0.0f);
        label->ShowLabel();
        // The log says when the label comes, not each metre it counts; its
        // own tag keeps it out of the quests' traces.
        if (!mLabelShown) {
            mLabelShown = true;
            kqf::Console::Println("[arrow] label \"%s\" at (%d, %d)", text.c_str(), x, y);
        }
    }
    void HideLabel() override {
        if (auto* label = dynamic_cast<CHudDistanceWidget*>(ArrowHudWidget(kDistanceLabelWidget))) {
            label->HideLabel();
        }
        // Stands outside the widget test, so the flag is cleared even when the HUD has gone
        // meanwhile, and the next ShowLabel logs again.
        if (mLabelShown) {
            mLabelShown = false;
            kqf::Console::Println("[arrow] label hidden");
        }
    }
    vertix::scene::ICameraSceneNode* GetActiveCamera() const override {
        vertix::CKqfDevice* device = ArrowDevice();
        vertix::scene::CSceneManager* scene =
            device != nullptr ? device->getSceneManager() : nullptr;
        return scene != nullptr ? scene->getActiveCamera() : nullptr;
    }
    bool ScreenToRay(int32_t x, int32_t y, Vec3& start, Vec3& end) const override {
        vertix::CKqfDevice* device = ArrowDevice();
        vertix::scene::CSceneManager* scene =
            device != nullptr ? device->getSceneManager() : nullptr;
        vertix::scene::ICameraSceneNode* camera = GetActiveCamera();
        // The scene is tested before its collision queries are asked for, since the condition
        // stops at the first null. On false the caller's start and end stay as they were.
        if (scene == nullptr || camera == nullptr || scene->getCollisionQueries() == nullptr) {
            return false;
        }
        const vertix::core::line3d<float> ray = scene->getCollisionQueries()->screenToRay(
            vertix::core::vector2d<int32_t>(x, y), camera);
        start = ray.start;
        end = ray.end;
        return true;
    }
    // Without a text manager the identifier itself comes back, so the caller still has something
    // to show; the section plays no part then.
    std::string GetText(const std::string& section, const std::string& identifier) const override {
        CTextManager* text = CTextManager::GetInstance();
        return text != nullptr ? text->GetString(section.c_str(), identifier.c_str())
                               : identifier;
    }

private:
    // Remembers what was logged, not whether the widget is visible, so it must not be used to
    // decide about showing or hiding.
    bool mLabelShown = false;
};

// Static storage keeps the pointer given to the arrow valid while the game runs, and nobody has to
// free it. The object holds no game pointers, so installing it early is harmless.
CGameArrowServices gArrowServices;

}  // namespace

IQuestArrowServices& GameArrowServices() {
    return gArrowServices;
}

void InstallGameArrowServices() {
    CQuestGuideArrow::SetServices(&gArrowServices);
}

void UninstallGameArrowServices() {
    CQuestGuideArrow::SetServices(nullptr);
}

// The frame calls this just before the arrow's UpdateOverlay, in the full world step and in the
// camera-only step alike, so that GetQuestTarget reads this frame's quest and not the last one's.
void PublishQuestTargetToHud() {
    CIngameHudScreen* screen = TopHudScreen();
    if (screen == nullptr) {
        return;
    }
    const CQuestManager* quests = CQuestManager::GetInstance();
    const CQuest* running = quests != nullptr ? quests->GetRunningQuest() : nullptr;
    // Written on every call, also without a quest: the -1 replaces the target of a quest that has
    // ended.
    screen->questTargetId = running != nullptr ? running->GetTargetObjectId() : -1;
    // The whole condition comes before the choice: a running quest of kind 1 gives 1, while one of
    // kind 2, or no quest, gives 0.
    screen->questIcon = running != nullptr && running->GetKind() == 1 ? 1 : 0;
}
