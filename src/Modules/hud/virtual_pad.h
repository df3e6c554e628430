// The in-game screen's movement stick (control 8, clip "Dpad.move"): the pad
// appears where a finger lands inside a press area in a lower corner, the
// knob follows the finger within a radius, and the hero's control code reads
// a direction, a deflection step, an angle or a world direction from it
// every frame. It works in screen pixels and converts its own geometry with
// the movie's scale. The in-game screen owns it; main thread only.
#pragma once

#include <cstdint>

#include "touch_button.h"
#include "vertix/core/vector3d.h"

class CVirtualPad : public CTouchButton {
public:
    // Where the pad looks for what its owner knows: the saved layout's side
    // flag (the pad on the left), the hero's current leaf state type, the
    // screen size. Null entries: left side, no leaf state, the framework's
    // screen.
    struct Environment {
        bool (*leftSide)() = nullptr;
        int32_t (*heroLeafType)() = nullptr;
        void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
    };
    static void SetEnvironment(const Environment& environment);

    // Used where the settings lack a key (each reported once).
    static constexpr float kDefaultPressWidthFactor = 0.5f;
    static constexpr float kDefaultPressHeightFactor = 0.6f;
    static constexpr float kDefaultDragRadiusFactor = 1.0f;
    static constexpr float kDefaultLockFrontDeg = 0.0f;

    explicit CVirtualPad(CSwfMovie* movie);
    ~CVirtualPad() override;

    int32_t GetType() const override { return 8; }
    void BindClip(const char* path) override;
    void Update(int32_t ms) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;
    void SetActive(bool on) override;

    // Screen y grows downwards: full forward is (0, -1). Each axis clamped
    // to [-1, 1]; inside the forward lock cone x is 0. (0, 0) without a knob
    // or a radius.
    void GetDirection(float& x, float& y) const;
    // The direction with y turned upward, as the hero reads it.
    bool GetStickDirection(float& x, float& y) const override;
    void GetMagnitudeAndAngle(float& magnitude, float& angle) const;
    // 0 while up, else the direction's length times 10, truncated.
    int32_t GetDeflectionStep() const;
    // The forward vector turned about the up axis by the pad's angle, in
    // `sectors` steps (-1: no snapping).
    vertix::core::vector3df GetWorldDirection(const vertix::core::vector3df& forward,
                                              const vertix::core::vector3df& up,
                                              int32_t sectors) const;

    // The in-game screen clears it: the base then shows only while held.
    bool showBaseWhenIdle = true;
    int16_t pressLeft = 0;
    int16_t pressTop = 0;
    int16_t pressRight = 0;
    int16_t pressBottom = 0;
    int32_t baseRadius = 0;
    // Time held at nine tenths of the radius or more in the hero's leaf
    // state of type 15; read and reset by the hero's control code.
    int32_t fullDeflectionMs = 0;
    swf::CharacterHandle& Base() { return mBase; }

private:
    void ComputePressArea();
    void ScreenSize(int32_t& width, int32_t& height) const;
    float ScaleX() const;
    float ScaleY() const;
    void PlaceBase(TouchPoint at);
    void SetBounds();

    swf::CharacterHandle mBase;
};
