/*
 * Holds the one world object the HUD's widgets ask, and the helpers that turn screen pixels into
 * movie units and back. gWorld starts at an empty world and is never null, so callers use the
 * reference without a test. The installed world is not owned here: withdraw it with null before
 * destroying it.
 */
#include "hud_combat_world.h"

#include <algorithm>

#include "control_btn.h"
#include "swf_movie.h"
#include "text_manager.h"

namespace {

IHudCombatWorld gEmptyWorld;
IHudCombatWorld* gWorld = &gEmptyWorld;

}  // namespace

void SetHudCombatWorld(IHudCombatWorld* world) {
    gWorld = world != nullptr ? world : &gEmptyWorld;
}

IHudCombatWorld& HudCombatWorld() {
    return *gWorld;
}

float HudPixelsToMovie(float pixels, float scale) {
    // With a scale of 1.5, pixel 300 becomes unit 200.
    return scale > 0.0f ? pixels / scale : pixels;
}

int32_t HudPixelsToMovieInt(int64_t pixels, float scale) {
    const double units =
        scale > 0.0f ? static_cast<double>(pixels) / scale : static_cast<double>(pixels);
    // Clamped before the cast, since converting a double outside the 32-bit range is undefined.
    // The cast drops the fraction: -7 pixels at scale 2 are -3.5 and give -3.
    return static_cast<int32_t>(std::clamp(units, -2147483648.0, 2147483647.0));
}

bool HudClipPixelBounds(swf::CharacterHandle& clip, const CSwfMovie* movie, HudPixelRect& out) {
    if (!clip.isValid()) {
        return false;
    }
    swf::Rect bounds;
    clip.getWorldBounds(bounds);
    // A clip that draws nothing has no rectangle to give; the caller keeps
    // the one it had.
    if (bounds.empty()) {
        return false;
    }
    const float sx = movie != nullptr ? movie->GetScaleX() : 1.0f;
    const float sy = movie != nullptr ? movie->GetScaleY() : 1.0f;
    // Multiplies where HudPixelsToMovie divides: at scale 2, units 10 to 50 cover pixels 20 to
    // 100.
    const TouchPoint topLeft = ToTouchPoint(double{bounds.xMin} * sx, double{bounds.yMin} * sy);
    const TouchPoint bottomRight = ToTouchPoint(double{bounds.xMax} * sx, double{bounds.yMax} * sy);
    out.left = topLeft.x;
    out.top = topLeft.y;
    out.right = bottomRight.x;
    out.bottom = bottomRight.y;
    return true;
}

std::string HudFormatNumber(int32_t value) {
    const CTextManager* texts = CTextManager::GetInstance();
    char text[32];
    // A result of 0 or less counts as failure and falls through to the plain decimal.
    if (texts != nullptr &&
        texts->FormatNumber(text, sizeof text, 0, static_cast<float>(value)) > 0) {
        return text;
    }
    return std::to_string(value);
}

int32_t HudLanguage() {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetLanguage() : 0;
}
