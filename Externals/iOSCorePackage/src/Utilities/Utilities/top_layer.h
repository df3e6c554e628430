// Keeps overlay views (pop-ups, web views) above everything else in one
// container, ordered by the z their presenter gives. A view belongs to the
// top layer while its tag's upper half is 1000; the lower 16 bits are its z.
// Main thread only. The container is not owned.
#pragma once

#include <cstdint>

namespace platform {
class View;
}

namespace icp {

inline constexpr int64_t kTopLayerTagBase = 65536000;  // 1000 << 16

class TopLayer {
public:
    // Watches the container's added subviews, so that a view added later is
    // pushed behind the top layer at once.
    static void SetContainer(platform::View* view);
    static void Present(platform::View* view, int32_t z);
    // The view leaves the top layer but stays where it is until a refresh.
    static void Dismiss(platform::View* view);
    static void Refresh();
    static bool IsTopLayerView(const platform::View& view);
};

namespace testing {
// Forgets the container (restoring its previous hook).
void ResetTopLayer();
}  // namespace testing

}  // namespace icp
