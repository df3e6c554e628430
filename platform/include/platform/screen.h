// Screens: the built-in one (size and scale from settings) and, when a test or
// the program's script attaches one, a second, external screen with its modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace platform {

constexpr double kMaxScreenPoints = 8192.0;
constexpr double kMaxScreenScale = 4.0;

class Screen {
public:
    // The built-in screen. Its size comes from the settings "screen.width" and
    // "screen.height" (points of the portrait screen, 1 to kMaxScreenPoints,
    // default 320 x 568) and "screen.scale" (1 to kMaxScreenScale, default 2),
    // read once, at the first use.
    static Screen& Main();
    // The connected screens, the built-in one first.
    static std::vector<Screen*> Screens();

    // Connects an external screen offering `modes` (pixel sizes; the first is
    // current) and posts kScreenDidConnect on the main thread. The screen stays
    // valid for the rest of the process, also once detached.
    static Screen* AttachExternal(const std::vector<Size>& modes);
    // Disconnects the external screen (kScreenDidDisconnect on the main thread).
    static void DetachExternal();

    // Bounds in points. From system version 8 on the built-in screen's bounds
    // follow the status bar: a landscape interface gives a landscape rectangle.
    Rect Bounds() const;
    float Scale() const { return scale_; }
    bool IsMain() const { return main_; }
    bool IsConnected() const { return connected_; }

    const std::vector<Size>& AvailableModes() const { return modes_; }
    size_t CurrentModeIndex() const { return currentMode_; }
    Size CurrentMode() const;
    // False for an index beyond the modes.
    bool SetCurrentMode(size_t index);
    void SetOverscanCompensation(int32_t value) { overscan_ = value; }
    int32_t OverscanCompensation() const { return overscan_; }

private:
    Screen() = default;

    bool main_ = false;
    bool connected_ = true;
    float scale_ = 1.0f;
    Size portraitPoints_;
    std::vector<Size> modes_;
    size_t currentMode_ = 0;
    int32_t overscan_ = 0;
};

}  // namespace platform
