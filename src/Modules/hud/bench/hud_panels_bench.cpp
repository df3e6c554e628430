// The HUD's frame on the demo's compiled HUD movie with its heaviest panels
// up at once: the circle group running four circles (restarted as each run
// ends), the mail panel showing a mail with two more queued, and the
// tutorial's dark mask with the boss panel's full-screen tap area, against
// the in-game HUD's budget of 1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_once.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_qte_circles.h"
#include "hud_tutorials.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"

namespace {

std::vector<uint8_t> gPanelsBenchMovie;

// The static compiles and loads the movie on the first call, which comes before the timed loop,
// and keeps it for the rest of the process. Failure aborts rather than timing a HUD without clips.
CSwfMovie& PanelsMovie() {
    static CSwfMovie* movie = [] {
        std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/Iphone5_Ingame.screen");
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::ScreenMovie source;
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error,
                                          {KQ_SCREEN_PICTURE_DIR})) {
            std::fprintf(stderr, "hud panels bench: %s\n", error.c_str());
            std::abort();
        }
        gPanelsBenchMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "Iphone5_Ingame.xxx"
                           ? swf::openMemoryFile(gPanelsBenchMovie)
                           : nullptr;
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
        if (!loaded->Load("Iphone5_Ingame.swf")) {
            std::abort();
        }
        return loaded;
    }();
    return *movie;
}

bool PanelsTouch(CHudManager& widgets, uint16_t type, int16_t x, int16_t y, int64_t id) {
    // The braces zero the fields that are not set below.
    kqf::TouchEvent touch{};
    touch.type = type;
    touch.touchId = id;
    touch.position = kqf::PackPosition(x, y);
    return widgets.OnTouch(touch);
}

void BM_HudFrameWithCirclesMailAndTutorialMask(benchmark::State& state) {
    CSwfMovie& movie = PanelsMovie();
    CHudManager widgets;
    widgets.CreateWidgets(&movie);
    auto* group = dynamic_cast<CHudQteCircleGroupWidget*>(widgets.GetWidget(15));
    auto* mail = dynamic_cast<CHudMailWidget*>(widgets.GetWidget(29));
    auto* tutorial = dynamic_cast<CHudTutorialWidget*>(widgets.GetWidget(55));
    // A cast gives null both for an absent widget and for one of another type. SkipWithError only
    // marks the run as failed, so the return is needed to keep the null pointers from being used.
    if (group == nullptr || mail == nullptr || tutorial == nullptr) {
        state.SkipWithError("the panels are missing");
        return;
    }
    for (int32_t sender : {57, 58, 59}) {
        mail->AddMail(sender, 3, 1, 0, "Ruckvane", "A job", "", "Meet me at the docks.");
    }
    // The mail button, then the first mail shows.
    PanelsTouch(widgets, kqf::IET_TOUCHPAD_BEGAN, 55, 360, 1);
    // Press and release each get their own update, as they would when a real tap spans two frames.
    widgets.Update(33);
    PanelsTouch(widgets, kqf::IET_TOUCHPAD_ENDED, 55, 360, 1);
    widgets.Update(33);
    // 4096 is 1 << 12: the argument is a bit that picks the tutorial panel, not an index.
    tutorial->Show(4096, true);
    group->Start(4);
    // Guards the measurement: with a panel down, the loop would time a lighter frame and still
    // report a plausible number.
    if (!movie.FindCharacter("Message").isVisible() ||
        !movie.FindCharacter("BlackMask").isVisible() || !group->IsVisible()) {
        state.SkipWithError("a panel did not come up");
        return;
    }
    int64_t runs = 0;
    for (auto _ : state) {
        // A finished group hides itself and would cost little from then on, so it is restarted to
        // keep the load up. The restart falls inside the timed loop and is part of the average.
        if (!group->IsVisible()) {
            group->Stop();
            group->Start(4);
            ++runs;
        }
        // The step matches the movie's frameTimeMs of 33, so widgets and movie advance by the same
        // time.
        widgets.Update(33);
        movie.Update();
    }
    // The budget is 1 ms written in microseconds, the unit of the timings. It is only reported
    // beside them and fails nothing.
    state.counters["budget_us"] = 1000;
    // Counts restarts, so the run started before the loop is not included.
    state.counters["circle_runs"] = static_cast<double>(runs);
    widgets.DestroyWidgets();
}
BENCHMARK(BM_HudFrameWithCirclesMailAndTutorialMask)
    ->Iterations(kqbench::Iterations(10000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
