/*
 * Turns the text of a pop-up's configuration and of a CRM action into typed records, and a layout
 * into a screen rectangle. Text passes ParseJsonText first, then readers that check each value's
 * type before copying it. The parse functions fill a local record and hand it over only once the
 * whole text has passed, so a caller never sees a half-read one. SelectPopupRect picks the file's
 * layout or a default and leaves the arithmetic to ComputePopupRect. Only the display state's
 * methods take a lock.
 */
#include "PopUpsLib/PopUpComponents.h"

#include <json/reader.h>
#include <json/value.h>
#include <kqwebtools/json.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "OnlineLibsUtils/String/String.h"
#include "PopUpsLib/PopUpsLog.h"

namespace popups {
namespace {

constexpr const char* kComponentsFile = "PopUpsLib/src/PopUpsLib/PopUpComponents";

using JsonValue = Json::Value;

// The member called `name` of an object. The reader keeps the last of
// repeated names, which is what a file that repeats one means.
const JsonValue* LastMember(const JsonValue& object, const char* name) {
    // find returns nullptr for an absent name and, unlike operator[], adds nothing. JsonCpp
    // asserts when the value is neither an object nor null, so callers check IsObject first.
    return object.find(name, name + std::char_traits<char>::length(name));
}

// Absent or null.
bool IsMissing(const JsonValue* value) {
    // Treating null as absent means that "animated": null keeps the default instead of failing the
    // file.
    return value == nullptr || value->isNull();
}

bool IsNumber(const JsonValue& value) {
    return value.type() == Json::intValue || value.type() == Json::uintValue ||
           value.type() == Json::realValue;
}

// An integer of the signed 32-bit range, written without a fraction.
bool IsInt32(const JsonValue& value) {
    // The type test is needed because isInt() also accepts a whole real such as 5.0. isInt() in
    // turn refuses integers out of range, such as 3000000000.
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

bool IsText(const JsonValue& value) {
    return value.type() == Json::stringValue;
}

bool IsFlag(const JsonValue& value) {
    return value.type() == Json::booleanValue;
}

bool IsObject(const JsonValue& value) {
    return value.type() == Json::objectValue;
}

std::string TextOf(const JsonValue& value) {
    return value.asString();
}

}  // namespace

bool ParseJsonText(std::string_view text, Json::Value& out) {
    // Cleared first, so a text refused for its depth leaves null, just as a parse error does.
    out = Json::Value();
    // JsonCpp recurses once per level, so deep texts are refused first.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kqwebtools::kMaxJsonDepth) >
        kqwebtools::kMaxJsonDepth)
        return false;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    // JsonCpp throws past its stack limit instead of returning false. Keeping the limit 8 above
    // the cap means a text that passed the depth check does not reach it.
    builder["stackLimit"] = kqwebtools::kMaxJsonDepth + 8;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &out, &errors)) {
        // A failed parse can leave part of the document behind, so it is dropped.
        out = Json::Value();
        return false;
    }
    return true;
}

namespace {

bool ParseText(std::string_view text, JsonValue& out) {
    return ParseJsonText(text, out);
}

bool ReadLayout(const JsonValue& object, PopupLayout& layout) {
    static const char* const kNumbers[] = {"left",        "leftOffset",   "right",
                                           "rightOffset", "top",          "topOffset",
                                           "bottom",      "bottomOffset", "aspectRatio"};
    PopupLayout read;
    // Names and targets are paired by index, so both arrays must keep the same order and length.
    float* const readTargets[] = {&read.left,        &read.leftOffset,   &read.right,
                                  &read.rightOffset, &read.top,          &read.topOffset,
                                  &read.bottom,      &read.bottomOffset, &read.aspectRatio};
    bool complete = true;
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
        const JsonValue* value = LastMember(object, kNumbers[i]);
        if (IsMissing(value)) {
            // Reading goes on after a gap, so a wrong type further along still fails the layout.
            complete = false;
            continue;
        }
        if (!IsNumber(*value))
            return false;
        *readTargets[i] = static_cast<float>(value->asDouble());
    }
    const char* const kFlags[] = {"keepAspectRatioUsingWidth", "keepAspectRatioUsingHeight"};
    bool* const flagTargets[] = {&read.keepAspectRatioUsingWidth, &read.keepAspectRatioUsingHeight};
    for (size_t i = 0; i < 2; ++i) {
        const JsonValue* value = LastMember(object, kFlags[i]);
        if (IsMissing(value)) {
            complete = false;
            continue;
        }
        if (!IsFlag(*value))
            return false;
        *flagTargets[i] = value->asBool();
    }
    // A layout counts only whole; otherwise the pop-up takes a default one.
    if (complete)
        layout = read;
    return true;
}

// On false, `out` may already hold the members before the bad one; ReadDocument's caller discards
// the whole record then.
bool ReadTextMap(const JsonValue& object, std::map<std::string, std::string>& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!IsText(*it))
            return false;
        out[it.name()] = TextOf(*it);
    }
    return true;
}

// False means a wrong type only. A missing member returns true and leaves `out` at the value it
// had.
bool ReadBool(const JsonValue& document, const char* name, bool& out) {
    const JsonValue* value = LastMember(document, name);
    if (IsMissing(value))
        return true;
    if (!IsFlag(*value))
        return false;
    out = value->asBool();
    return true;
}

// May return false with `config` partly filled, so it has to be given a record that can be thrown
// away.
bool ReadDocument(const JsonValue& document, PopupConfig& config) {
    // A text that is just null counts as a configuration with nothing set.
    if (document.isNull())
        return true;
    if (!IsObject(document))
        return false;
    if (const JsonValue* layout = LastMember(document, "layout"); !IsMissing(layout)) {
        if (!IsObject(*layout) || !ReadLayout(*layout, config.layout))
            return false;
    }
    const char* const kMaps[] = {"promoted_game", "promoted_gamespace"};
    std::map<std::string, std::string>* const maps[] = {&config.promoted_game,
                                                        &config.promoted_gamespace};
    for (size_t i = 0; i < 2; ++i) {
        const JsonValue* value = LastMember(document, kMaps[i]);
        if (IsMissing(value))
            continue;
        if (!IsObject(*value) || !ReadTextMap(*value, *maps[i]))
            return false;
    }
    // Derived from the map and not read from the file, so an empty "promoted_game" object gives
    // false.
    config.has_promoted_game = !config.promoted_game.empty();
    if (!ReadBool(document, "animated", config.animated) ||
        !ReadBool(document, "is_banner", config.is_banner))
        return false;
    if (const JsonValue* pricing = LastMember(document, "dynamic_pricing"); !IsMissing(pricing)) {
        if (!IsObject(*pricing) || !ReadBool(*pricing, "is_dynamic", config.is_dynamic))
            return false;
        if (const JsonValue* ids = LastMember(*pricing, "entry_id"); !IsMissing(ids)) {
            // One id may stand alone as a string: "a" gives one entry, ["a", "b"] two and [] none.
            // A single element of another type, as in ["a", 1], fails the whole document.
            if (IsText(*ids)) {
                config.entry_ids.push_back(TextOf(*ids));
            } else if (ids->type() == Json::arrayValue) {
                for (const JsonValue& id : *ids) {
                    if (!IsText(id))
                        return false;
                    config.entry_ids.push_back(TextOf(id));
                }
            } else {
                return false;
            }
        }
    }
    if (const JsonValue* tracking = LastMember(document, "tracking"); !IsMissing(tracking)) {
        if (!IsObject(*tracking))
            return false;
        const JsonValue* type = LastMember(*tracking, "type");
        const JsonValue* id = LastMember(*tracking, "id");
        // Unlike the other sections, this one must be complete once present: a type without an id
        // fails the document instead of keeping the default.
        if (IsMissing(type) || IsMissing(id) || !IsText(*type) || !IsInt32(*id))
            return false;
        config.tracking.type = TextOf(*type);
        config.tracking.id = id->asInt();
    }
    return true;
}

// An edge that truncates to an integer at most `limit`; NaN never does, and
// values beyond 32 bits are compared without the undefined conversion.
bool TruncatesToAtMost(float value, int32_t limit) {
    if (std::isnan(value))
        return false;
    // Allows less than one pixel of overhang: with a limit of 1080, 1080.9 truncates to 1080 and
    // passes, while 1081 does not.
    return std::trunc(static_cast<double>(value)) <= static_cast<double>(limit);
}

}  // namespace

bool ParsePopupLayout(std::string_view text, PopupLayout& layout) {
    JsonValue root;
    if (!ParseText(text, root) || !IsObject(root))
        return false;
    // The default layouts need all eleven keys, as a file's layout does: an
    // incomplete one leaves the marker (no JSON number reads as NaN).
    PopupLayout read;
    read.left = std::numeric_limits<float>::quiet_NaN();
    if (!ReadLayout(root, read) || std::isnan(read.left))
        return false;
    layout = read;
    return true;
}

// For example, {"animated": 1} returns false with *malformed true, because the JSON is fine but
// the type is not. The broken text {"animated": returns false with *malformed false.
bool ParsePopupConfig(std::string_view text, PopupConfig& config, bool* malformed) {
    config = PopupConfig();
    if (malformed)
        *malformed = false;
    JsonValue document;
    if (!ParseText(text, document))
        return false;
    PopupConfig read;
    if (!ReadDocument(document, read)) {
        if (malformed)
            *malformed = true;
        return false;
    }
    config = std::move(read);
    return true;
}

PopupConfig ReadPopupConfig(const std::string& folder) {
    PopupConfig config;
    const std::string path = folder + "/" + "config.json";
    // Opened at the end so that tellg gives the file's size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return config;
    const std::streamoff size = in.tellg();
    // tellg reports failure as -1. A file of exactly 1048576 bytes is still read; one byte more is
    // refused.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxConfigFileBytes) {
        POPUPS_LOG(1, kComponentsFile,
                   OnlineLibsUtils::Format("Error at reading json from file {0}", path));
        return config;
    }
    // The stream still stands at the end; without this the read below would get nothing.
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    // Fails when fewer bytes arrive than were measured. An empty file passes here and is refused
    // by the parser instead.
    if (!in.read(text.data(), size)) {
        POPUPS_LOG(1, kComponentsFile,
                   OnlineLibsUtils::Format("Error at reading json from file {0}", path));
        return config;
    }
    bool malformed = false;
    if (!ParsePopupConfig(text, config, &malformed)) {
        if (malformed) {
            POPUPS_LOG(1, kComponentsFile,
                       OnlineLibsUtils::Format("Wrong value types in json file {0}", path));
        } else {
            POPUPS_LOG(1, kComponentsFile,
                       OnlineLibsUtils::Format("Error at reading json from file {0}", path));
        }
    }
    // After a failed parse this still returns the defaults, because ParsePopupConfig resets the
    // record and fills it only on success.
    return config;
}

// Works out the four edges first, then corrects one dimension if an aspect flag is set. With both
// flags set, the width one wins.
PopupRect ComputePopupRect(const PopupLayout& layout, int32_t screenWidth, int32_t screenHeight) {
    PopupRect rect;
    // Written as a negation so that NaN is refused along with zero and negatives, before any
    // division by the ratio. The empty rectangle returned here fails IsRectOnScreen.
    if ((layout.keepAspectRatioUsingWidth || layout.keepAspectRatioUsingHeight) &&
        !(layout.aspectRatio > 0.0f))
        return rect;
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    // For example, a left of 0.1 with an offset of 10 on a 1920-pixel-wide screen gives 202.
    const float leftEdge = layout.left * w + layout.leftOffset;
    const float rightEdge = layout.right * w + layout.rightOffset;
    const float topEdge = layout.top * h + layout.topOffset;
    const float bottomEdge = layout.bottom * h + layout.bottomOffset;
    rect.x = leftEdge;
    rect.y = topEdge;
    rect.width = rightEdge - leftEdge;
    rect.height = bottomEdge - topEdge;
    if (layout.keepAspectRatioUsingWidth) {
        // Keeps the width and grows or shrinks the height around the rectangle's own middle. On a
        // 1000 by 800 screen, y 200, width 800, height 400 and ratio 1.6 give a height of 500 and
        // a y of 150.
        const float newHeight = rect.width / layout.aspectRatio;
        const float newY = (rect.y + rect.height / 2.0f) - newHeight / 2.0f;
        // Only the bottom edge decides, so newY may be negative.
        if (TruncatesToAtMost(newY + newHeight, screenHeight)) {
            rect.y = newY;
            rect.height = newHeight;
        } else {
            // The new height did not fit, so the height stays and the width follows, centred on
            // the screen and not on the old rectangle. In the example above, a ratio of 0.8 would
            // need a height of 1000 ending at 900, so the width becomes 320 and x 340.
            rect.width = rect.height * layout.aspectRatio;
            rect.x = (w - rect.width) / 2.0f;
        }
    } else if (layout.keepAspectRatioUsingHeight) {
        // The same with the axes exchanged. On that screen, x 100, width 800, height 400 and ratio
        // 1.5 give a width of 600 and an x of 200.
        const float newWidth = rect.height * layout.aspectRatio;
        const float newX = (rect.x + rect.width / 2.0f) - newWidth / 2.0f;
        if (TruncatesToAtMost(newX + newWidth, screenWidth)) {
            rect.x = newX;
            rect.width = newWidth;
        } else {
            // With a ratio of 4 the width would be 1600 and end at 1300, so the width stays 800,
            // the height becomes 200 and y 300.
            rect.height = rect.width / layout.aspectRatio;
            rect.y = (h - rect.height) / 2.0f;
        }
    }
    return rect;
}

PopupRect SelectPopupRect(const PopupConfig& config, int32_t screenWidth, int32_t screenHeight,
                          const PopupLayout& defaultLayout,
                          const PopupLayout& animatedDefaultLayout) {
    const PopupLayout& own = config.layout;
    // An absent or incomplete layout has all four edges at 0 and so takes a default. A complete
    // one placed by its offsets alone does too, since offsets are not looked at.
    if (own.left != 0.0f || own.right != 0.0f || own.top != 0.0f || own.bottom != 0.0f)
        return ComputePopupRect(own, screenWidth, screenHeight);
    return ComputePopupRect(config.animated ? animatedDefaultLayout : defaultLayout, screenWidth,
                            screenHeight);
}

bool IsRectOnScreen(const PopupRect& rect, int32_t screenWidth, int32_t screenHeight) {
    // NaN makes each of these comparisons false, so a rectangle containing one is refused.
    return rect.width > 0.0f && rect.height > 0.0f &&
           rect.x + rect.width <= static_cast<float>(screenWidth) &&
           rect.y + rect.height <= static_cast<float>(screenHeight);
}

uint32_t RectValueToUnsigned(float value) {
    if (!(value > 0.0f))
        return 0;
    // The bound is 2 to the power of 32, which a float holds exactly, unlike 4294967295.
    // Converting a value from there on would be undefined; the largest float below it, 4294967040,
    // still converts.
    if (value >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

ActionParse ParsePopupAction(std::string_view json, PopupAction& action) {
    // Reset first, so a failed parse leaves a fresh record and not the previous action.
    action = PopupAction();
    JsonValue document;
    if (!ParseText(json, document))
        return ActionParse::kNotJson;
    if (document.isNull())
        return ActionParse::kParsed;
    if (!IsObject(document))
        return ActionParse::kMalformed;
    PopupAction read;
    // asset_id is not among the keys read, so it stays empty in the result.
    const char* const kTexts[] = {"campaign_id", "pointcut_arguments", "pointcut_id"};
    std::string* const texts[] = {&read.campaign_id, &read.pointcut_arguments, &read.pointcut_id};
    for (size_t i = 0; i < 3; ++i) {
        const JsonValue* value = LastMember(document, kTexts[i]);
        // No separate null test is needed: a required key set to null fails the type test and is
        // malformed.
        if (value == nullptr || !IsText(*value))
            return ActionParse::kMalformed;
        *texts[i] = TextOf(*value);
    }
    const char* const kNumbers[] = {"priority", "crm_action_type"};
    int32_t* const numbers[] = {&read.priority, &read.crm_action_type};
    for (size_t i = 0; i < 2; ++i) {
        const JsonValue* value = LastMember(document, kNumbers[i]);
        if (value == nullptr || !IsInt32(*value))
            return ActionParse::kMalformed;
        *numbers[i] = value->asInt();
    }
    // The one optional key: absent or null, it stays false.
    if (const JsonValue* offline = LastMember(document, "offline"); !IsMissing(offline)) {
        if (!IsFlag(*offline))
            return ActionParse::kMalformed;
        read.offline = offline->asBool();
    }
    action = std::move(read);
    return ActionParse::kParsed;
}

// An empty asset id is the mark for nothing on screen. This and the two methods below lock `mutex`
// themselves, and it is not recursive, so code already holding it must read the fields directly.
bool PopupDisplayState::IsShowing() {
    std::lock_guard<std::mutex> lock(mutex);
    return !assetId.empty();
}

// Returns a copy, which stays valid after the lock is released even if the pop-up closes
// meanwhile.
std::string PopupDisplayState::GetShowingAssetId() {
    std::lock_guard<std::mutex> lock(mutex);
    return assetId;
}

// An empty `id` matches when nothing is showing, so callers asking about a real pop-up must pass a
// non-empty one.
bool PopupDisplayState::IsShowingAsset(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return assetId == id;
}

}  // namespace popups
