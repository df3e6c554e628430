/*
 * Lets tests work the HUD's controls through touch events, on a movie compiled from its screen
 * source and served from memory. Loading asks the installed file opener for the movie, and the
 * opener answers with bytes that are compiled on first use and then kept. Press, Drag and Release
 * go through Touch, which turns an offset from a control's centre into a packed position and hands
 * the event to that control. The opener, the movie environment and the pad's environment are
 * global: constructors install them before loading, and destructors reset them after unloading.
 */
#include "hud_control_driver.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/script/host.h"
#include "virtual_pad.h"

namespace {

// The screen source is compiled once per test program; every driver loads
// its own movie from the bytes.
const std::vector<uint8_t>& CompiledIngameHud() {
    // The lambda runs once, so a failed compile is kept as well: the error is printed a single
    // time and later loads get the same empty vector.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> compiled;
        const std::string folder = KQ_SCREEN_SOURCE_DIR;
        std::ifstream in(folder + "/Iphone5_Ingame.screen");
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::ScreenMovie source;
        kqtools::Bytes out;
        std::string error;
        if (!kqtools::compileScreenSource(text.str(), folder, source, out, error,
                                          {KQ_SCREEN_PICTURE_DIR})) {
            std::fprintf(stderr, "hud control driver: Iphone5_Ingame.screen: %s\n", error.c_str());
            return compiled;
        }
        compiled.assign(out.begin(), out.end());
        return compiled;
    }();
    return bytes;
}

void StageSize(int32_t& width, int32_t& height) {
    width = CDemoHudMovie::kScreenWidth;
    height = CDemoHudMovie::kScreenHeight;
}

void InstallMovieEnvironment() {
    // Load is given the ".swf" name, but the opener has to answer to the ".xxx" one. Other paths
    // get nullptr.
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void*) -> swf::HostFile* {
            return std::string(path) == "Iphone5_Ingame.xxx"
                       ? swf::openMemoryFile(CompiledIngameHud())
                       : nullptr;
        },
        nullptr);
    CSwfMovie::Environment environment;
    environment.screenSize = &StageSize;
    environment.frameTimeMs = [] { return 33; };
    CSwfMovie::SetEnvironment(environment);
}

void RemoveMovieEnvironment() {
    CSwfMovie::SetEnvironment(CSwfMovie::Environment());
    CSwfHost::SetFileOpener(nullptr, nullptr);
}

// The movie every driver of a test program binds its screen to: loading it,
// with the movie runtime it starts, was most of a driver's cost. It lives to
// the end of the program, and each driver leaves its clips at rest.
CSwfMovie& SharedMovie() {
    // Needs InstallMovieEnvironment to have run, since the first call loads through the opener.
    // The pointer is never deleted, so no destructor runs at exit, when the environment is already
    // reset. A failed load is still returned and not tried again.
    static CSwfMovie* const movie = [] {
        auto* loaded = new CSwfMovie();
        if (!loaded->Load("Iphone5_Ingame.swf")) {
            std::fprintf(stderr, "hud control driver: the HUD movie did not load\n");
        }
        return loaded;
    }();
    return *movie;
}

int16_t Pixel(float v) {
    // Clamps before rounding so that the cast fits 16 bits: 40000 becomes 32767, while 112.6
    // becomes 113.
    return static_cast<int16_t>(
        std::lround(v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v)));
}

}  // namespace

CDemoHudMovie::CDemoHudMovie() {
    InstallMovieEnvironment();
    mMovie = std::make_unique<CSwfMovie>();
    mLoaded = mMovie->Load("Iphone5_Ingame.swf");
    if (!mLoaded) {
        std::fprintf(stderr, "hud control driver: the HUD movie did not load\n");
    }
}

CDemoHudMovie::~CDemoHudMovie() {
    // The movie is unloaded and destroyed while its environment and opener are still installed.
    mMovie->Unload();
    mMovie.reset();
    RemoveMovieEnvironment();
}

CHudControlDriver::CHudControlDriver() {
    InstallMovieEnvironment();
    CVirtualPad::Environment pad;
    pad.screenSize = &StageSize;
    CVirtualPad::SetEnvironment(pad);
    mScreen = std::make_unique<CIngameHudScreen>(nullptr);
    // The first driver loads the movie here, so the environment must be in place by now.
    mScreen->LoadOn(&SharedMovie());
}

CHudControlDriver::~CHudControlDriver() {
    // The next driver binds the same clips: a finger left on the pad would
    // leave its knob off centre, where the next pad would take its home.
    if (CVirtualPad* pad = dynamic_cast<CVirtualPad*>(mScreen->GetControl(kPad));
        pad != nullptr && pad->held) {
        // The pad was fetched from the screen and not through Pad(), so one that was dropped while
        // held is released too.
        pad->OnTouchEnded(pad->current, pad->touchId);
    }
    mScreen->HideAllControls();
    mScreen->Unload();
    mScreen.reset();
    CVirtualPad::SetEnvironment(CVirtualPad::Environment());
    RemoveMovieEnvironment();
}

CControlBtn* CHudControlDriver::GetControl(int32_t index) const {
    CControlBtn* control = mScreen->GetControl(index);
    // The null test must come before the bitset is read: std::bitset::test throws for a position
    // past its size, and a negative index cast to size_t is such a position.
    return control != nullptr && !mDropped.test(static_cast<size_t>(index)) ? control : nullptr;
}

CVirtualPad* CHudControlDriver::Pad() const {
    return dynamic_cast<CVirtualPad*>(GetControl(kPad));
}

void CHudControlDriver::Activate(int32_t index, bool on) {
    if (CControlBtn* control = GetControl(index)) {
        control->SetActive(on);
    }
}

void CHudControlDriver::Drop(int32_t index) {
    // The same guard keeps bitset::set from throwing. The screen keeps the control, only
    // GetControl stops giving it out, and nothing clears the bit again.
    if (mScreen->GetControl(index) != nullptr) {
        mDropped.set(static_cast<size_t>(index));
    }
}

bool CHudControlDriver::Touch(uint16_t type, int32_t index, float dx, float dy) {
    CControlBtn* control = GetControl(index);
    if (control == nullptr) {
        return false;
    }
    // A clip-bound button's centre is in movie units; the stage is the
    // screen, so they are pixels as well.
    kqf::TouchEvent event{};
    event.type = type;
    // Separate ids let several controls be held at once, and a drag or release carries the id of
    // its own press.
    event.touchId = index;
    event.position = kqf::PackPosition(Pixel(static_cast<float>(control->centre.x) + dx),
                                       Pixel(static_cast<float>(control->centre.y) + dy));
    return control->OnTouchEvent(event);
}

bool CHudControlDriver::Press(int32_t index, float dx, float dy) {
    return Touch(kqf::IET_TOUCHPAD_BEGAN, index, dx, dy);
}

bool CHudControlDriver::Drag(int32_t index, float dx, float dy) {
    return Touch(kqf::IET_TOUCHPAD_MOVED, index, dx, dy);
}

bool CHudControlDriver::Release(int32_t index, float dx, float dy) {
    return Touch(kqf::IET_TOUCHPAD_ENDED, index, dx, dy);
}

void CHudControlDriver::PushPad(float x, float y) {
    CVirtualPad* pad = Pad();
    if (pad == nullptr) {
        return;
    }
    // Only the first push sends a press; later ones move the same finger. Offsets don't add up,
    // since Touch measures each from the centre: 0.5 and then 1 ends at one radius.
    if (!pad->held) {
        Press(kPad);
    }
    const float radius = static_cast<float>(pad->radius);
    // Screen y grows downwards, hence the sign: with a radius of 80, PushPad(0.5, 1) drags by (40,
    // -80).
    Drag(kPad, x * radius, -y * radius);
}

void CHudControlDriver::ReleasePad() {
    Release(kPad);
}

void CHudControlDriver::Update(int32_t ms) {
    // Asks the screen directly, so a dropped control that is still enabled is updated as well.
    for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
        CControlBtn* control = mScreen->GetControl(i);
        if (control != nullptr && control->enabled) {
            control->Update(ms);
        }
    }
    // Read after the loop, so the movement is the one this update left. Without the control the
    // packed drag is 0.
    const CControlBtn* drag = mScreen->GetControl(kCameraDrag);
    mTouchInput.cameraDrag =
        drag != nullptr ? HudTouchInput::Pack(drag->frameDelta.x, drag->frameDelta.y) : 0;
}
