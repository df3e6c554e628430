// The short texts through which content drives effects and the camera without
// code: animation events and behaviour-graph actions carry them, and game
// objects act on what these readers make of them. Every reader takes any
// bytes and answers "nothing to do" for a text it does not understand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits a text at every '-' (effect, camera and sound texts alike); empty
// pieces count, so "a--b" is three tokens and "" is one.
std::vector<std::string_view> SplitEffectTokens(std::string_view text);

// The leading integer of a token as content writers expect it read: optional
// blanks, an optional sign, then digits up to the first other character;
// 0 when there are none. Values beyond 32 bits saturate.
int32_t ReadTokenInt(std::string_view token);

// Which of the visual manager's two families an effect text starts.
enum class EEffectFamily : uint8_t {
    kNone,    // the text starts and stops nothing
    kVisual,  // kind "spark": the first effect list
    kModel,   // kind "bdae": the second effect list
};

// An effect text "[options-]kind-name". Options, read in order before the
// kind: "l" loops (and records) the effect; "f" follows a node, "nf" places
// the effect at a node without following it and "d" stops recorded effects:
// each of these three takes the next option token as the node name.
struct SEffectText {
    EEffectFamily family = EEffectFamily::kNone;
    bool loop = false;
    bool follow = false;
    bool remove = false;
    std::string nodeName;
    std::string effectName;
};
SEffectText ParseEffectText(std::string_view text);

// A camera-effect text: "shake-duration-strength-strength2" or
// "blur-strength-centreX%-centreY%-factor‰"; any other text does nothing.
struct SCameraEffectText {
    enum class EKind : uint8_t { kNone, kShake, kBlur };
    EKind kind = EKind::kNone;
    // Shake: duration ms, first strength, second strength.
    // Blur: strength, centre x and y in percent of the viewport, factor in
    // thousandths.
    int32_t values[4] = {0, 0, 0, 0};
};
SCameraEffectText ParseCameraEffectText(std::string_view text);

// The number of a quick-time-event start, "qtestart" + separator + number:
// the integer read from the tenth character on. Nothing for names that do not
// begin with "qtestart" or are shorter than ten characters (they carry no
// number to read).
std::optional<int32_t> ParseQteStartNumber(std::string_view name);
