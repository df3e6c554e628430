// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Object sound texts: the demo models' "SoundSettings" texts on the first
// line, then a sound text of each category, mode and form.
void soundTextSeeds() {
    const char* const settings[] = {"3_wood", "2_rubber", "12_cloth", ""};
    const char* const texts[] = {
        "audio-p-ev_[T]_hit_[N]",
        "audio-pb-ev_steps_[T]",
        "audio-pb-ev_engine-V-start",
        "audio-p-ev_engine-T-outro_stop",
        "audio-s-ev_engine",
        "fadetime-500-audio-p-ev_door_[N]",
        "music-p-m_theme",
        "music-p-m_fight-V-intro",
        "music-p-m_fight-T-calm",
        "music-s-m_fight",
        "talk-p-vo_greeting_[N]",
        "audio-p-T-open",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("sound" + std::to_string(index), std::string(settings[index % 4]) + "\n" + text);
        ++index;
    }
}

// Effect texts on the first line, an animation-event name on the second:
// every option, both kinds, the ignored text, and the events that reach
// effects, the camera, the HUD and slow motion.
void effectTextSeeds() {
    const char* const texts[] = {
        "spark-fire\nE_spark-fire",
        "l-spark-dust\nE_l-bdae-crate_break",
        "f-hand-l-spark-fire\nC_shake-500-800-10",
        "nf-Point001-bdae-smoke\nqtestart_14",
        "d-hand_l-spark-fire\nqtestart_3",
        "d-spark-fire\nqtestart_",
        "f-Point001-spark-car_explosive_smoke\nswitchend",
        "l--spark-\nsmslowrandom",
        "x-y-z-bdae-a\ndialog_open_shop",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("effect-" + std::to_string(index++), std::string(text));
    }
}

// A viewport (two little-endian int32) and a camera-effect text.
void cameraTextSeeds() {
    struct Seed {
        int32_t width, height;
        const char* text;
    } seeds[] = {
        {640, 480, "shake-500-800-10"},
        {640, 480, "blur-60-50-50-300"},
        {1024, 768, "blur-10-0-100-1000"},
        {0, 0, "shake---"},
        {2147483647, 2147483647, "blur-99999999999-99999999999-1-1"},
        {640, 480, "shake-500-800"},
    };
    int index = 0;
    for (const Seed& s : seeds) {
        Bytes bytes(8);
        putLittle(bytes, 0, static_cast<uint32_t>(s.width), 4);
        putLittle(bytes, 4, static_cast<uint32_t>(s.height), 4);
        const std::string text = s.text;
        bytes.insert(bytes.end(), text.begin(), text.end());
        seed("camera-" + std::to_string(index++), bytes);
    }
}

}  // namespace

std::span<const Target> gameObjectsSeeds() {
    static const Target targets[] = {
        {"fuzz_effect_text", effectTextSeeds},
        {"fuzz_camera_text", cameraTextSeeds},
        {"fuzz_sound_text", soundTextSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
