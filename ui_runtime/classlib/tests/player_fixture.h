// A player over a small AS2 movie of three buttons, fed through framework
// events, with a listener that writes every pointer event it sees as
// "type target slot" into one trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Three 40 x 40 buttons on a 320 x 200 stage at (0, 0), (100, 0) and
// (200, 0): "btnA" and "btnC" have the labels "pressed" (frame 2) and
// "released" (frames 3 to 5, stopping at 5); "btnB" has no labels. Each
// button's onRelease traces its name.
inline const char kButtonsMovie[] = R"(<movie rate="10" width="320" height="200">
  <shape id="1" form="1" bounds="0 0 40 40">
    <fill type="solid" color="FF0000"/>
    <edges>
      <move x="0" y="0" fill0="1"/>
      <to dx="800" dy="0"/>
      <to dx="0" dy="800"/>
      <to dx="-800" dy="0"/>
      <to dx="0" dy="-800"/>
    </edges>
  </shape>
  <sprite id="2" frames="5">
    <frame>
      <place depth="1" id="1"/>
      <action>Stop
End</action>
    </frame>
    <frame>
      <label name="pressed"/>
      <action>Stop
End</action>
    </frame>
    <frame><label name="released"/></frame>
    <frame/>
    <frame>
      <action>Stop
End</action>
    </frame>
  </sprite>
  <sprite id="3" frames="1">
    <frame>
      <place depth="1" id="1"/>
      <action>Stop
End</action>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="btnA"/>
    <place depth="2" id="3" name="btnB">
      <matrix translate="100 0"/>
    </place>
    <place depth="3" id="2" name="btnC">
      <matrix translate="200 0"/>
    </place>
    <action>Push "btnA"
GetVariable
Push "onRelease"
DefineFunction "" {
  Push "released A"
  Trace
}
SetMember
Push "btnB"
GetVariable
Push "onRelease"
DefineFunction "" {
  Push "released B"
  Trace
}
SetMember
Stop
End</action>
  </frame>
</movie>)";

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
