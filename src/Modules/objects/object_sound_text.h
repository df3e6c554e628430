// The object sound texts: dash-separated commands such as
// "audio-p-ev_crate_[T]_hit_[N]" or "audio-pb-ev_engine-V-start", and the
// per-model values that fill "[T]" (a material word) and "[N]" (a random
// variant number) in their names. Parsing is kept apart from playing so that
// the grammar can be checked and fuzzed without a sound manager.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class SoundTextForm : uint8_t {
    kPlain,  // no form word: play or stop the name itself
    kState,  // "T": send the parameter as a state to the running sound
    kEvent,  // "V": start the sound with the parameter as its event
};

enum class SoundTextStatus : uint8_t {
    kOk,
    // Fewer than three tokens: not a sound command, ignored quietly.
    kTooShort,
    // A "T" or "V" form in a four-token text: shifting past the form and its
    // parameter leaves no token for the category.
    kFormWithoutCategory,
};

struct SoundCommand {
    SoundTextStatus status = SoundTextStatus::kTooShort;
    std::string category;  // "audio", "music", "talk" or anything (ignored)
    std::string mode;      // "p" plays, "pb" plays bound to the animation, else stops
    std::string name;      // sound name, "[T]" and "[N]" not yet filled
    SoundTextForm form = SoundTextForm::kPlain;
    std::string parameter;  // the last token when a form word was given
};

SoundCommand ParseSoundText(std::string_view text);

// The per-model values read from a "SoundSettings" text "<count>_<type>".
struct SoundVariant {
    std::string number;  // "[N]": 1 to max(count, 1), two digits at least
    std::string type;    // "[T]": everything after the first "_"
};

// `random` is the caller's random draw (rand()); the variant number is
// random % max(count, 1) + 1. A text without "_" leaves both values empty.
SoundVariant MakeSoundVariant(std::string_view settingsText, uint32_t random);

// Replaces the first "[T]", then the first "[N]", in a name longer than two
// characters.
std::string FillSoundName(std::string_view name, std::string_view type, std::string_view number);
