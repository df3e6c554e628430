// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <string>

#include "collision_fuzz_input.h"
#include "kqf/event.h"
#include "kqtools/archive_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Builds the starting inputs for three fuzz targets: encoded input events, macro scripts, and
// paths with checksum lists. The table at the end pairs each target's name with the function that
// makes its seeds, and those functions hand every seed over by name through seed(). Events are
// filled in as records and passed through the codec of their type, while scripts and paths are
// plain text. If not one event encodes, the run is marked as failed through gOk.
void eventSeeds() {
    kqf::EventManager manager;
    int index = 0;
    // Types that the remote link does not carry have no codec and are left out.
    auto encode = [&](const kqf::EventRecord& record) {
        kqf::EventTypeHandler* codec = manager.GetTypeHandler(record.event().type);
        kqf::EventEncodeBuffer out;
        if (codec != nullptr && codec->Encode(out, record.event(), 0)) {
            // The number advances only when a record encodes, so names stay consecutive: if the
            // first record has no codec, the second becomes event-0.
            seed("event-" + std::to_string(index++), out.Data(), out.Size());
        }
    };
    // Each event starts from a fresh record, so nothing set for the previous one carries over into
    // the next seed.
    auto blank = [](uint16_t type) {
        kqf::EventRecord record{};
        record.event().type = type;
        return record;
    };
    kqf::EventRecord record = blank(kqf::AET_ORIENTATION);
    reinterpret_cast<kqf::OrientationEvent&>(record.event()).orientation = 2;
    encode(record);
    record = blank(kqf::AET_SYSTEM);
    reinterpret_cast<kqf::SystemEvent&>(record.event()).code = kqf::kSystemMemoryWarning;
    encode(record);
    record = blank(kqf::AET_DISPLAY);
    // This reference points into record itself, as the later ones do, so it is only meaningful
    // until record is assigned the next blank event.
    auto& display = reinterpret_cast<kqf::DisplayEvent&>(record.event());
    // The count has to agree with the entries filled in below, here modes 0 and 1.
    display.modeCount = 2;
    display.modes[0] = {1024, 768};
    display.modes[1] = {1920, 1080};
    display.action = kqf::kDisplayConnected;
    encode(record);
    // The loops over types include both ends and rely on the event numbers between them being
    // consecutive; a number without a codec is skipped by encode.
    for (uint16_t type = kqf::IET_MOUSE_BTN_DOWN; type <= kqf::IET_MOUSE_WHEEL; ++type) {
        record = blank(type);
        auto& mouse = reinterpret_cast<kqf::MouseEvent&>(record.event());
        // Adding the type gives each mouse seed a different timestamp, although the other fields
        // are the same.
        mouse.timestamp = 1000 + type;
        mouse.button = 1;
        mouse.position = kqf::PackPosition(120, -40);
        mouse.value = 0.5f;
        encode(record);
    }
    record = blank(kqf::IET_KEY_PRESSED);
    auto& key = reinterpret_cast<kqf::KeyEvent&>(record.event());
    key.character = 'a';
    key.keyCode = 10;
    encode(record);
    for (uint16_t type = kqf::IET_GAMEPAD_CONNECTION; type <= kqf::IET_GAMEPAD_CURSOR_OUT; ++type) {
        record = blank(type);
        auto& pad = reinterpret_cast<kqf::GamepadEvent&>(record.event());
        pad.index = 1;
        pad.position = kqf::PackPosition(5, 6);
        encode(record);
    }
    for (uint16_t type = kqf::IET_GAMEPAD_SENSOR_STICK_CHANGED;
         type <= kqf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED; ++type) {
        record = blank(type);
        auto& sensor = reinterpret_cast<kqf::GamepadSensorEvent&>(record.event());
        sensor.x = 0.25f;
        sensor.y = -1.0f;
        sensor.z = 9.8f;
        encode(record);
    }
    for (uint16_t type = kqf::IET_TOUCHPAD_BEGAN; type <= kqf::IET_TOUCHPAD_ENDED; ++type) {
        record = blank(type);
        auto& touch = reinterpret_cast<kqf::TouchEvent&>(record.event());
        touch.touchId = 77;
        touch.position = kqf::PackPosition(-3, 200);
        encode(record);
    }
    record = blank(kqf::NOTIFICATION);
    // The name field must have room for 12 bytes: eleven characters and the terminating zero.
    std::strcpy(reinterpret_cast<kqf::NotificationEvent&>(record.event()).name, "level.ready");
    encode(record);
    // An index still at zero means no record produced a seed, and an empty corpus would otherwise
    // go unnoticed.
    if (index == 0) {
        std::fprintf(stderr, "fuzz_seeds: no event type encodes\n");
        gOk = false;
    }
}

// One string is one whole script, with a newline ending each entry. Adjacent literals without a
// comma join, so the three source lines starting at "shift" form a single seed; a comma between
// them would split it and renumber those after it. The eight scripts become macro-0 to macro-7,
// and entries numbered 99 appear with 2, 0 and -3 as their argument.
const char* const kMacros[] = {
    "first 200 none 0 0 1 0.5 0.25 0\nskip 99 2\nsecond 202 posted 2 0 0 0.1 0.2 0\n",
    "a 1000 none 0\nz 99 0\nb 1001 none 0\nn 99 -3\nc 1002 none 0\n",
    "wait 96 level.ready\ngo 1000 none 0\n",
    "wait 97 20\ngo 1000 none 0\n",
    "tap 1000 none 0\nagain 92\n",
    "shift 204 none 0 0 0 93 0\nkey 204 external 1 0 97 10 0\n"
    "began 216 none 0 0 0 77 0.1 0.2\nmoved 217 none 0 0 0 77 0.3 0.4\n"
    "accel 214 none 0 0 0 0.5 -1 9.8\nturn 100 none 0 2\nwheel 203 none 0 4 0 0 0 2.5\n",
    "report 95 tag\nshot 98 1024 a.png\nend 91\n",
    "one 1000 none 0\ntwo 94\nthree 1001 none 0\n",
};

void macroSeeds() {
    int index = 0;
    for (const char* text : kMacros) {
        seed("macro-" + std::to_string(index++), std::string(text));
    }
}

void pathSeeds() {
    const char* const paths[] = {
        "data/levels/city.xml",
        "/absolute/path/file.txt",
        "a/./b/../c//d.txt",
        "..\\..\\windows\\style",
        "C:/drive/letter",
        "trailing/slash/",
        "",
    };
    int index = 0;
    for (const char* path : paths) {
        seed("path-" + std::to_string(index++), std::string(path));
    }
    // Checksum lists belong with the paths because fuzz_file_paths uses each input both ways, as a
    // path and as the contents of list.crc. It takes LoadCrcList's second argument from the lowest
    // bit of the input's size, so a given seed is loaded in one mode only, until a mutation
    // changes its length from even to odd or back.
    seed("crc-list", kqtools::buildCrcList({"data/levels/city.xml", "hello.txt", "sub/x.bin"}));
    seed("crc-dynamic", kqtools::buildDynamicCrcList({{"saves/a.sav", 17}, {"b.txt", -1}}));
}

}  // namespace

std::span<const Target> kqfSeeds() {
    // The returned span only refers to this array, so the array must be static to outlive the
    // call.
    static const Target targets[] = {
        {"fuzz_event_codec", eventSeeds},
        {"fuzz_file_paths", pathSeeds},
        {"fuzz_macro_player", macroSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
