/*
 * Turns a sound command into fields by counting tokens back from its end, and builds the final
 * sound name from a model's settings. ParseSoundText leaves the placeholders in the name,
 * MakeSoundVariant supplies the two values for them, and FillSoundName puts these in. The
 * functions share no state.
 */
#include "object_sound_text.h"

#include <algorithm>
#include <vector>

#include "effect_text.h"

namespace {

void ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

SoundCommand ParseSoundText(std::string_view text) {
    SoundCommand command;
    const std::vector<std::string_view> tokens = SplitEffectTokens(text);
    const size_t n = tokens.size();
    if (n < 3) {
        return command;
    }
    size_t shift = 0;
    if (n > 3) {
        for (size_t i = 0; i < n; ++i) {
            if (tokens[i] == "fadetime") {
                // Stepping over the value keeps a "T" or "V" there from being taken for a form
                // word.
                ++i;  // its value is not used
            } else if (tokens[i] == "T" || tokens[i] == "V") {
                command.form = tokens[i] == "T" ? SoundTextForm::kState : SoundTextForm::kEvent;
                command.parameter = std::string(tokens[n - 1]);
                shift = 2;
            }
        }
    }
    // Guards the unsigned subtractions below: with n = 4 and shift = 2, n - 3 - shift would wrap
    // around.
    if (n < 3 + shift) {
        command.status = SoundTextStatus::kFormWithoutCategory;
        command.form = SoundTextForm::kPlain;
        command.parameter.clear();
        return command;
    }
    // Counting from the end skips a leading pair: "fadetime-5-audio-p-ev_a" has n = 5 and shift =
    // 0, so the category is token 2, "audio".
    command.category = std::string(tokens[n - 3 - shift]);
    command.mode = std::string(tokens[n - 2 - shift]);
    command.name = std::string(tokens[n - 1 - shift]);
    command.status = SoundTextStatus::kOk;
    return command;
}

SoundVariant MakeSoundVariant(std::string_view settingsText, uint32_t random) {
    SoundVariant variant;
    const size_t underscore = settingsText.find('_');
    if (underscore == std::string_view::npos) {
        return variant;
    }
    // The floor of 1 keeps the modulo below from dividing by zero. "3_wood" with random 7 gives 7
    // % 3 + 1 = 2, so "02" and "wood".
    const int64_t count = std::max<int64_t>(ReadTokenInt(settingsText.substr(0, underscore)), 1);
    const int64_t number = static_cast<int64_t>(random % static_cast<uint64_t>(count)) + 1;
    variant.number = (number <= 9 ? "0" : "") + std::to_string(number);
    variant.type = std::string(settingsText.substr(underscore + 1));
    return variant;
}

std::string FillSoundName(std::string_view name, std::string_view type, std::string_view number) {
    std::string filled(name);
    if (filled.size() > 2) {
        // An empty value removes its placeholder from the name.
        ReplaceFirst(filled, "[T]", type);
        ReplaceFirst(filled, "[N]", number);
    }
    return filled;
}
