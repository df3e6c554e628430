// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Event streams for the player: the flags byte, then 8-byte records (see
// the fuzz target): a tap on the first button, a drag off it, a fifth
// touch, keys with shift and advances between them.
void uiPlayerEventSeeds() {
    auto record = [](Bytes& out, uint8_t selector, uint8_t a, int16_t x, int16_t y, uint8_t b,
                     uint8_t c) {
        out.push_back(selector);
        out.push_back(a);
        out.push_back(static_cast<uint8_t>(x & 0xFF));
        out.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(y & 0xFF));
        out.push_back(static_cast<uint8_t>((y >> 8) & 0xFF));
        out.push_back(b);
        out.push_back(c);
    };
    Bytes tap{34};
    record(tap, 5, 0, 20, 20, 1, 0);    // began
    record(tap, 7, 0, 20, 20, 1, 0);    // ended
    record(tap, 0xF0, 25, 0, 0, 0, 0);  // advances
    record(tap, 0xF0, 25, 0, 0, 0, 0);
    seed("tap", tap);
    Bytes drag{35};
    record(drag, 5, 0, 20, 20, 2, 0);
    record(drag, 6, 0, 220, 20, 2, 0);
    record(drag, 6, 0, 150, 150, 2, 0);
    record(drag, 7, 0, 150, 150, 2, 0);
    record(drag, 0xF1, 100, 0, 0, 0, 0);
    seed("drag", drag);
    Bytes many{0x10};
    for (uint8_t id = 0; id < 6; ++id) {
        record(many, 5, 0, static_cast<int16_t>(id * 40), 10, id, 0);
    }
    record(many, 0xE0, 2, 0, 0, 0, 0);
    record(many, 3, 97, 0, 0, 10, 4);  // key down, shift
    record(many, 4, 97, 0, 0, 36, 4);
    record(many, 2, 0, 20, 20, 0, 0);  // mouse moved
    seed("touches-and-keys", many);
}

// URL texts a movie hands a Loader, after the byte that picks the loading
// movie's folder: queries with odd pieces, absolute, drive and scheme forms,
// escaping and harmless "..", XML, pictures, a long query.
void uiLoaderUrlSeeds() {
    const char* const texts[] = {
        "menu.swf?lang=fr&x=1&bad&a=b=c",
        "/menu.swf",
        "C:menu.swf",
        "c:\\ui\\menu.swf?x=1",
        "http://example.com/menu.swf",
        "../../etc/menu.swf",
        "../ui/menu.swf?=v&&k=",
        "strings.xml?lang=de",
        "pic.png",
        "pic.png?a=1?b=2",
        "",
        "menu.SWF",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("url-" + std::to_string(index), std::string(1, static_cast<char>(index % 4)) + text);
        ++index;
    }
    std::string query("\x01menu.swf?");
    for (int i = 0; i < 2000; ++i) {
        query += "k" + std::to_string(i) + "=v&";
    }
    seed("url-long-query", query);
    seed("url-nul", std::string("\x01menu.swf\0../../x.png", 21));
}

}  // namespace

std::span<const Target> uiRuntimeClasslibSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_loader_url", uiLoaderUrlSeeds},
        {"fuzz_ui_player_events", uiPlayerEventSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
