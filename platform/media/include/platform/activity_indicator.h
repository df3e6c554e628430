// The system's spinning activity indicator. Nothing is drawn on this host;
// an indicator is on screen from Show until Hide or its end, and tests can
// count what is shown.
#pragma once

#include "platform/geometry.h"

#include <cstddef>

namespace platform {

enum ActivityIndicatorStyle : int {
    kActivityIndicatorWhiteLarge = 0,
    kActivityIndicatorWhite = 1,
    kActivityIndicatorGray = 2,
};

class ActivityIndicator {
public:
    explicit ActivityIndicator(int style);
    ~ActivityIndicator();  // takes it off screen
    ActivityIndicator(const ActivityIndicator&) = delete;
    ActivityIndicator& operator=(const ActivityIndicator&) = delete;

    // Puts it on the first window, spinning (main thread).
    void Show();
    void Hide();
    bool IsShown() const { return shown_; }
    int Style() const { return style_; }
    // Where it spins, in its window's points.
    void SetFrame(const Rect& frame) { frame_ = frame; }
    Rect Frame() const { return frame_; }

private:
    int style_;
    Rect frame_;
    bool shown_ = false;
};

// Indicators on screen now.
size_t ActivityIndicatorsShown();

}  // namespace platform
