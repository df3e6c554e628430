// A player over a small AS2 movie of three buttons, fed through framework
// events, with a listener that writes every pointer event it sees as
// "type target slot" into one trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttons_movie.h"
#include "kqf/event.h"
#include "kqtools/test_host.h"
#include "swf_source.h"
#include "ui/player/player.h"
#include "ui/script/host.h"

namespace swf::test {

inline std::vector<uint8_t> compileMovie(const std::string& xml) {
    kqtools::Bytes movie;
    std::string error;
    EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", movie, error)) << error;
    return std::vector<uint8_t>(movie.begin(), movie.end());
}

struct TraceListener : PlayerListener {
    void onMouseEvent(PointerEvent& event) override {
        if (!trace.empty()) {
            trace += "; ";
        }
        trace += std::to_string(event.type) + " " +
                 (event.target != nullptr ? event.target->name().c_str() : "-") + " " +
                 std::to_string(event.pointerIndex);
    }
    bool acceptEvent(PointerEvent& event) override {
        return !(refuseFocusIn && event.type == kPointerFocusIn);
    }
    // The trace so far, then empty.
    std::string take() {
        std::string out = trace;
        trace.clear();
        return out;
    }
    std::string trace;
    bool refuseFocusIn = false;
};

struct PlayerFixture : ::testing::Test {
    PlayerFixture() {
        setHostInterface(&host);
        host.addFile("buttons.swf", compileMovie(kButtonsMovie));
    }
    ~PlayerFixture() override {
        player.reset();
        setHostInterface(nullptr);
    }
    // Loads the buttons movie with the flags and the trace listener; the
    // first advance runs frame 1 (the handlers).
    void start(int32_t flags) {
        ASSERT_NE(player->load("buttons.swf"), nullptr);
        player->setViewport(0, 0, 320, 200, 0);
        player->setFlags(flags);
        player->setListener(&listener);
        player->advance(0, false);
    }
    void touch(uint16_t type, int64_t id, int16_t x, int16_t y, int32_t pad = 0) {
        kqf::TouchEvent event{};
        event.type = type;
        event.index = pad;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        lastHandled = player->onInputEvent(event);
    }
    void tap(int64_t id, int16_t x, int16_t y) {
        touch(kqf::IET_TOUCHPAD_BEGAN, id, x, y);
        touch(kqf::IET_TOUCHPAD_ENDED, id, x, y);
    }
    kqtools::TestHost host;
    RefPtr<Player> player{new Player()};
    TraceListener listener;
    bool lastHandled = false;
};

}  // namespace swf::test
