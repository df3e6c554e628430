// The records of one pop-up asset and of the CRM action that shows it: the
// asset's "config.json" (layout, promoted games, dynamic prices, tracking),
// the rectangle a layout gives on a screen, the action's parameters, and the
// display state that says what is on screen while the view shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}

namespace popups {

// Parses a whole JSON text from outside: nesting capped, no comments, no
// trailing text; a repeated name keeps its last value.
bool ParseJsonText(std::string_view text, Json::Value& out);

// Fractions of the screen plus pixel offsets; aspectRatio is width / height.
struct PopupLayout {
    float left = 0.0f;
    float leftOffset = 0.0f;
    float right = 0.0f;
    float rightOffset = 0.0f;
    float top = 0.0f;
    float topOffset = 0.0f;
    float bottom = 0.0f;
    float bottomOffset = 0.0f;
    float aspectRatio = 0.0f;
    bool keepAspectRatioUsingWidth = false;
    bool keepAspectRatioUsingHeight = false;
    bool operator==(const PopupLayout&) const = default;
};

// Screen pixels, origin at the top left.
struct PopupRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const PopupRect&) const = default;
};

struct PopupTracking {
    std::string type;
    int32_t id = 0;
    bool operator==(const PopupTracking&) const = default;
};

struct PopupConfig {
    bool has_promoted_game = false;
    bool animated = false;
    bool is_banner = false;
    bool is_dynamic = false;
    std::vector<std::string> entry_ids;
    PopupLayout layout;
    std::map<std::string, std::string> promoted_game;
    std::map<std::string, std::string> promoted_gamespace;
    PopupTracking tracking;
    bool operator==(const PopupConfig&) const = default;
};

// A configuration file larger than this is refused unread.
inline constexpr uint64_t kMaxConfigFileBytes = 1u << 20;

// Reads `<folder>/config.json`. A missing file gives the defaults silently; a
// file that does not parse, or whose values have the wrong types, gives the
// defaults with a level-1 log line naming the file.
PopupConfig ReadPopupConfig(const std::string& folder);
// The same reading of a file's text; false (and the defaults) when the text
// does not parse or a value has the wrong type. `malformed` says which.
bool ParsePopupConfig(std::string_view text, PopupConfig& config, bool* malformed = nullptr);

// A layout of its own in JSON text (the game's default layouts); false, and
// the layout unchanged, unless the text is an object with all eleven keys.
bool ParsePopupLayout(std::string_view text, PopupLayout& layout);

PopupRect ComputePopupRect(const PopupLayout& layout, int32_t screenWidth, int32_t screenHeight);
// The file's layout when any of its four edges is non-zero, else the default
// layout for the configuration's kind (animated or not).
PopupRect SelectPopupRect(const PopupConfig& config, int32_t screenWidth, int32_t screenHeight,
                          const PopupLayout& defaultLayout,
                          const PopupLayout& animatedDefaultLayout);
// A non-empty rectangle inside the screen on the right and bottom; negative x
// and y are allowed.
bool IsRectOnScreen(const PopupRect& rect, int32_t screenWidth, int32_t screenHeight);
// A rectangle value as the view takes it: truncated toward zero, negatives
// and NaN 0, values beyond 32 bits the largest.
uint32_t RectValueToUnsigned(float value);

struct PopupAction {
    std::string pointcut_id;
    std::string asset_id;
    std::string pointcut_arguments;
    std::string campaign_id;
    int32_t crm_action_type = 0;
    bool offline = false;
    int32_t priority = 0;
    bool operator==(const PopupAction&) const = default;
};

enum class ActionParse : int32_t { kParsed = 0, kNotJson = 1, kMalformed = 2 };
// The CRM action's parameters as JSON text. "null" gives a fresh record; a
// value that is not an object, or lacks one of the five required keys (or
// has one of the wrong type), is malformed.
ActionParse ParsePopupAction(std::string_view json, PopupAction& action);

// What is on screen. The library owns the one instance; the facade records a
// shown pop-up and the view callbacks clear it, each under `mutex`.
struct PopupDisplayState {
    using TrackingHook = std::function<void(const std::string& link, const PopupAction& action)>;
    using AnimatedHook = std::function<void(bool animated)>;

    std::mutex mutex;
    std::string assetId;
    PopupAction action;
    PopupConfig config;
    bool allowGoto = false;
    TrackingHook onTracking;
    AnimatedHook onDisplay;
    AnimatedHook onClosed;
    AnimatedHook onShown;
    int32_t backgroundAlpha = 0;
    int32_t backgroundRed = 0;
    int32_t backgroundGreen = 0;
    int32_t backgroundBlue = 0;

    bool IsShowing();
    std::string GetShowingAssetId();
    bool IsShowingAsset(const std::string& id);
};

}  // namespace popups
