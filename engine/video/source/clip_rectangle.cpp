#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

// Moves each channel of `from` towards `to` by k (0..1), in floats, clamped to
// 0..255 and truncated.
SColor blendColors(SColor from, SColor to, float k) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from.color >> shift) & 0xFFu);
        const float b = static_cast<float>((to.color >> shift) & 0xFFu);
        float c = a + k * (b - a);
        c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
        result |= static_cast<uint32_t>(c) << shift;
    }
    return SColor(result);
}

float clampUnit(float k) {
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

// Differences of coordinates in floats: integer subtraction of far-apart
// coordinates could overflow.
float span(int32_t from, int32_t to) {
    return static_cast<float>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
}

}  // namespace

bool IVideoDriver::clipRectangle(core::rect<int32_t>& destination, core::rect<float>& source,
                                 const core::rect<int32_t>& clip, SColor* colors) {
    // Work on copies: a refusal leaves the caller's arguments unchanged.
    int32_t dx0 = destination.upperLeftCorner.x, dy0 = destination.upperLeftCorner.y;
    int32_t dx1 = destination.lowerRightCorner.x, dy1 = destination.lowerRightCorner.y;
    const int32_t cx0 = clip.upperLeftCorner.x, cy0 = clip.upperLeftCorner.y;
    const int32_t cx1 = clip.lowerRightCorner.x, cy1 = clip.lowerRightCorner.y;
    // An empty or inverted destination covers no pixel, and its extent would
    // divide the ratios below by zero; an inverted clip rectangle holds none.
    if (dx1 <= dx0 || dy1 <= dy0 || cx1 < cx0 || cy1 < cy0) {
        return false;
    }
    if (cx1 < dx0 || cy1 < dy0 || dx1 < cx0 || dy1 < cy0) {
        return false;
    }
    float sx0 = source.upperLeftCorner.x, sy0 = source.upperLeftCorner.y;
    float sx1 = source.lowerRightCorner.x, sy1 = source.lowerRightCorner.y;
    // Corners: top-left, bottom-left, bottom-right, top-right.
    SColor tl, bl, br, tr;
    if (colors != nullptr) {
        tl = colors[0];
        bl = colors[1];
        br = colors[2];
        tr = colors[3];
    }
    // Each clipped edge has a positive extent left: the clip edge lies
    // strictly inside the destination, and an edge clipped before it keeps
    // at least the width up to the clip rectangle's other side.
    if (cx1 < dx1) {
        const float e = span(cx1, dx1) / span(dx0, dx1);
        sx1 += (sx0 - sx1) * e;
        if (colors != nullptr) {
            const float k = clampUnit(1.0f - e);
            tr = blendColors(tl, tr, k);
            br = blendColors(bl, br, k);
        }
        dx1 = cx1;
    }
    if (cy1 < dy1) {
        const float e = span(cy1, dy1) / span(dy0, dy1);
        sy1 += (sy0 - sy1) * e;
        if (colors != nullptr) {
            const float k = clampUnit(1.0f - e);
            bl = blendColors(tl, bl, k);
            br = blendColors(tr, br, k);
        }
        dy1 = cy1;
    }
    if (dx0 < cx0) {
        const float e = span(dx0, cx0) / span(dx0, dx1);
        sx0 += (sx1 - sx0) * e;
        if (colors != nullptr) {
            const float k = clampUnit(1.0f - e);
            tl = blendColors(tr, tl, k);
            bl = blendColors(br, bl, k);
        }
        dx0 = cx0;
    }
    if (dy0 < cy0) {
        const float e = span(dy0, cy0) / span(dy0, dy1);
        sy0 += (sy1 - sy0) * e;
        if (colors != nullptr) {
            const float k = clampUnit(1.0f - e);
            tl = blendColors(bl, tl, k);
            tr = blendColors(br, tr, k);
        }
        dy0 = cy0;
    }
    destination = core::rect<int32_t>(dx0, dy0, dx1, dy1);
    source = core::rect<float>(sx0, sy0, sx1, sy1);
    if (colors != nullptr) {
        colors[0] = tl;
        colors[1] = bl;
        colors[2] = br;
        colors[3] = tr;
    }
    return true;
}

}  // namespace vertix::video
