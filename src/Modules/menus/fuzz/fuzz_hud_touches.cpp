// Framework touch streams into the in-game HUD screen over a HUD movie with
// the widgets' root clips and the controls' clips: the first eight bytes are
// the play's facts (the hero's flags and abilities, a dialog, tips, a
// cut-scene, the tutorial, the fade, the control scheme and the active
// control), then records of six bytes each: what happens (a touch begins,
// moves or ends, the screen updates, controls get ready, the screen
// resumes, the controls are hidden), x and y as signed 16-bit values, and
// the touch id. The controls, the scratch point, the widgets and the rules
// must take any stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_state_log.h"
#include "hud_manager.h"
#include "hud_test_movie.h"
#include "ingame_hud_screen.h"
#include "kqf/event.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"

namespace {

std::vector<uint8_t> gHudMovie;

struct FuzzWorld final : IIngameHudWorld {
    void Gather(SHudRuleFacts& out) override { out = facts; }
    int32_t SavedControlScheme() const override { return facts.savedScheme; }
    SHudRuleFacts facts;
};

FuzzWorld gWorld;

CSwfMovie& HudMovie() {
    static CSwfMovie* movie = [] {
        kqtools::Bytes bytes;
        std::string error;
        kqtools::compileSwfSource(hudmovie::HudMovieSource(), ".", bytes, error);
        gHudMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "hud.xxx" ? swf::openMemoryFile(gHudMovie) : nullptr;
            },
            nullptr);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        auto* loaded = new CSwfMovie();
        if (!loaded->Load("hud.swf")) {
            // Without its movie the screen would bind nothing and the
            // target would pass every input untried.
            std::fprintf(stderr, "%s: the HUD test movie does not load: %s\n", "fuzz_hud_touches",
                         error.c_str());
            std::abort();
        }
        CIngameHudScreen::SetWorld(&gWorld);
        static CHudManager widgets;
        return loaded;
    }();
    return *movie;
}

int16_t ReadInt16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSwfMovie& movie = HudMovie();
    if (size < 8) {
        return 0;
    }
    SHudRuleFacts& f = gWorld.facts;
    f = SHudRuleFacts();
    f.hero = (data[0] & 1) != 0;
    f.health = (data[0] & 2) != 0 ? 100.0f : 0.0f;
    f.status = data[1] | ((data[2] & 1u) << 8);
    f.abilities = (data[3] & 15u) | ((data[3] & 16u) << 6);
    f.dialogOpen = (data[4] & 1) != 0;
    f.tips = (data[4] & 2) != 0;
    f.cutscene = (data[4] & 4) != 0;
    f.photo = (data[4] & 8) != 0;
    f.tutorial = (data[4] & 16) != 0;
    f.fadeRunning = (data[4] & 32) != 0;
    f.engagedEnemies = (data[4] & 64) != 0;
    f.target = (data[4] & 128) != 0;
    f.targetType = (data[5] & 1) != 0 ? 40013 : ((data[5] & 2) != 0 ? 40022 : 50008);
    f.tutorialStep = data[5] >> 2;
    f.savedScheme = data[6] & 3;
    f.manualTarget = (data[6] & 4) != 0 ? 3 : -1;

    CIngameHudScreen screen(nullptr);
    screen.LoadOn(&movie);
    screen.SetActiveControl(static_cast<int8_t>(data[7]));
    for (size_t at = 8; at + 6 <= size; at += 6) {
        const uint8_t kind = data[at] % 8;
        const int16_t x = ReadInt16(data + at + 1);
        const int16_t y = ReadInt16(data + at + 3);
        const int64_t id = data[at + 5];
        if (kind < 3) {
            kqf::TouchEvent touch{};
            touch.type = static_cast<uint16_t>(kqf::IET_TOUCHPAD_BEGAN + kind);
            touch.touchId = id;
            touch.position = kqf::PackPosition(x, y);
            screen.OnEvent(touch);
        } else if (kind < 5) {
            screen.Update(static_cast<uint8_t>(x));
        } else if (kind == 5) {
            screen.SetControlsReady();
        } else if (kind == 6) {
            screen.OnResume();
            gWorld.facts.savedScheme = static_cast<uint8_t>(y) & 3;
        } else {
            screen.HideAllControls();
            screen.SetTurningArrowMode(x);
            screen.EnableTurningArrows();
        }
    }
    if (fuzzstate::Enabled()) {
        std::string shown = "scheme " + std::to_string(gWorld.facts.savedScheme) + "\n";
        fuzzstate::AppendMovie(shown, &movie);
        fuzzstate::Write(data, size, shown);
    }
    screen.Unload();
    return 0;
}
