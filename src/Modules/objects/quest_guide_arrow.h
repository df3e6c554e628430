// The quest guide arrow: a small textured model that floats in front of the
// camera and turns towards the current quest target, with the distance in
// metres in a label at a fixed place on the screen. When the target itself
// is on screen and nothing hides it, the arrow gives way to a HUD marker on
// the target. A game object of type 100000 with one instance at a time,
// reachable through GetInstance while it lives; the game update calls
// UpdateOverlay every frame, quest code and graph actions pin and clear its
// target.
#pragma once

#include <cstdint>
#include <string>

#include "game_object.h"

namespace vertix::scene {
class ICameraSceneNode;
}

// What the arrow needs of the HUD, the screens, the quests and the camera;
// the game fills it, the base answers "nothing there".
class IQuestArrowServices {
public:
    virtual ~IQuestArrowServices() = default;
    // The video driver's viewport, pixels.
    virtual void GetViewportSize(int32_t& width, int32_t& height) const {
        width = 0;
        height = 0;
    }
    // Whether the global state machine's top state is the in-game screen
    // (type 3).
    virtual bool IsInGameScreenOnTop() const { return false; }
    // The HUD's popup-showing flag.
    virtual bool IsPopupShowing() const { return false; }
    // The HUD's markers: kind 1 the target marker widget, 2 the arrow widget.
    virtual bool IsMarkerShowing(int32_t /*kind*/) const { return false; }
    virtual void ShowMarker(int32_t /*kind*/, int32_t /*targetId*/) {}
    virtual void HideMarker(int32_t /*kind*/) {}
    // The HUD's 16-bit marker-suppression value.
    virtual int32_t MarkerSuppression() const { return 0; }
    // The distance label.
    virtual void ShowLabel(const std::string& /*text*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void HideLabel() {}
    // The in-game screen's current quest target and icon; false without one.
    virtual bool GetQuestTarget(int32_t& /*targetId*/, int32_t& /*icon*/) const { return false; }
    // The quest system's own targets (ids below -100).
    virtual bool GetQuestTargetPosition(int32_t /*targetId*/, Vec3& /*where*/) const {
        return false;
    }
    // The scene manager's active camera (null when none).
    virtual vertix::scene::ICameraSceneNode* GetActiveCamera() const { return nullptr; }
    // The active camera's position: the centre of its world box when it
    // keeps a box of its own, else its absolute position; false without a
    // camera.
    virtual bool GetCameraPosition(Vec3& where) const;
    // Whether a point lies in the active camera's view volume: inside the
    // volume's box and on no plane's outer side; false without a camera.
    virtual bool IsInView(const Vec3& point) const;
    // The ray through a screen pixel of the active camera; false when none.
    virtual bool ScreenToRay(int32_t /*x*/, int32_t /*y*/, Vec3& /*start*/, Vec3& /*end*/) const {
        return false;
    }
    // The localised text of (section, identifier).
    virtual std::string GetText(const std::string& /*section*/,
                                const std::string& identifier) const {
        return identifier;
    }
};

class CQuestGuideArrow : public CGameObject {
public:
    static constexpr int32_t kTypeId = 100000;
    // Icon textures: 0 and 1 change the model's texture, others are kept
    // as values only.
    static constexpr const char* kIconTextures[2] = {"q028_mainline_ui.tga",
                                                     "q030_mainline_ui.tga"};

    CQuestGuideArrow();
    ~CQuestGuideArrow() override;

    static CQuestGuideArrow* GetInstance() { return sInstance; }
    static void SetServices(IQuestArrowServices* services);
    static IQuestArrowServices& ArrowServices();

    void Init() override;
    void Update(int32_t dt) override;
    void OnNotify(int32_t first, int32_t second) override { CGameObject::OnNotify(first, second); }
    bool IsVisible() const override;

    void SetIcon(int32_t icon);
    void SetTarget(int32_t targetId, int32_t markerKind, int32_t icon);
    void ClearTarget();
    void SetEnabled(uint8_t value) { enabled = value; }
    void UpdateOverlay(int32_t dt);

    // The label's text for a distance in world units (centimetres).
    static std::string FormatDistance(float worldUnits, const std::string& unit);

    uint8_t enabled = 1;
    uint8_t targetOnScreen = 0;
    uint8_t pinned = 0;
    int32_t targetId = -1;
    int32_t markerKind = 0;
    int32_t icon = -1;
    int32_t labelX = 0;
    int32_t labelY = 0;
    int32_t elapsed = 0;

private:
    void CheckTarget();

    static inline CQuestGuideArrow* sInstance = nullptr;
};
