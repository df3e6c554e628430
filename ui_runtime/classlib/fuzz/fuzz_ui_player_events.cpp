// Framework event streams into a player holding the three-button test
// movie: the first byte picks the behaviour flags, then every 8 bytes make
// one event (mouse, key, touch of any pad and id, or a type the player does
// not take) or an advance of the movie, as a device and a frame loop would
// deliver them in any order.
#include <cstdint>
#include <cstring>
#include <vector>

#include <string>

#include "../tests/buttons_movie.h"
#include "kqf/event.h"
#include "kqtools/test_host.h"
#include "swf_source.h"
#include "ui/player/player.h"
#include "ui/script/host.h"

namespace {

struct Movie {
    Movie() {
        swf::setHostInterface(&host);
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileSwfSource(swf::test::kButtonsMovie, ".", bytes, error)) {
            __builtin_trap();  // the harness itself is broken
        }
        host.addFile("buttons.swf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    kqtools::TestHost host;
};

uint16_t eventType(uint8_t selector) {
    static const uint16_t kTypes[] = {kqf::IET_MOUSE_BTN_DOWN, kqf::IET_MOUSE_BTN_UP,
                                      kqf::IET_MOUSE_MOVED,    kqf::IET_KEY_PRESSED,
                                      kqf::IET_KEY_RELEASED,   kqf::IET_TOUCHPAD_BEGAN,
                                      kqf::IET_TOUCHPAD_MOVED, kqf::IET_TOUCHPAD_ENDED};
    return selector < 8 ? kTypes[selector] : static_cast<uint16_t>(selector * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Movie movie;
    if (size < 1) {
        return 0;
    }
    swf::RefPtr<swf::Player> player(new swf::Player());
    if (player->load("buttons.swf") == nullptr) {
        return 0;
    }
    player->setViewport(0, 0, 320, 200, 0);
    player->setFlags(data[0] & 0x7B);
    player->advance(0, false);
    for (size_t at = 1; at + 8 <= size; at += 8) {
        const uint8_t* e = data + at;
        const uint8_t selector = e[0];
        int16_t x, y;
        std::memcpy(&x, e + 2, 2);
        std::memcpy(&y, e + 4, 2);
        if (selector >= 0xF0) {
            player->advance(e[1] * 4, (selector & 1) != 0);
            continue;
        }
        if (selector == 0xE0) {
            player->releaseTouch(e[1] & 7);
            player->resetTouchSlot(e[1] & 7);
            continue;
        }
        kqf::EventRecord record{};
        kqf::CoreEvent& event = record.event();
        event.type = eventType(selector & 0x0F);
        if (event.type >= kqf::IET_MOUSE_BTN_DOWN && event.type <= kqf::IET_MOUSE_MOVED) {
            auto& mouse = static_cast<kqf::MouseEvent&>(event);
            mouse.button = e[1] & 3;
            mouse.position = kqf::PackPosition(x, y);
        } else if (event.type == kqf::IET_KEY_PRESSED || event.type == kqf::IET_KEY_RELEASED) {
            auto& key = static_cast<kqf::KeyEvent&>(event);
            key.character = e[1];
            key.keyCode = e[6];
            key.modifiers = e[7];
        } else {
            auto& touch = static_cast<kqf::TouchEvent&>(event);
            touch.index = (e[1] & 0x80) != 0 ? e[1] : 0;
            // A few ids, so that touches meet again; the top bit gives
            // ids far from them, and 0x7F the id of a free record.
            touch.touchId = e[6] == 0x7F ? -1 : (e[6] & 0x80) != 0 ? int64_t{e[6]} << 56 : e[6] & 7;
            touch.position = kqf::PackPosition(x, y);
        }
        player->onInputEvent(event);
    }
    player->unload();
    return 0;
}
