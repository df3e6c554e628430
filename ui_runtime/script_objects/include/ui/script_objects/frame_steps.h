// The step budget of one frame of a player: every run of a movie's scripts
// the frame starts (frame actions, clip and button events, timers, the
// scripts of movies loaded into it) charges the steps it took here. A run
// still has its own budget (kScriptStepBudget); this one bounds how many
// runs a frame may take, whatever their number: a thousand timers each
// stopping just under their own budget would otherwise hold every frame
// for seconds.
//
// Past the budget the frame's remaining runs are carried: each entry point
// hands its run over as a closure, and the next frame of the same root runs
// the carried ones first, in the order they were carried, before anything
// of its own. One line a frame says how many waited.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace swf {

// The steps all runs of one frame may take together: two runs' budgets
// (about 7 ms on a phone's core, a third of a 30 fps frame), a hundred
// times what the busiest frame of the menus and HUD we ship takes.
inline constexpr int64_t kFrameStepBudget = 500000;

// Runs a frame may carry to the next: one for each clip a movie may hold and
// each timer, with room for the blocks of a frame; past it a run is dropped,
// which the frame's line counts.
inline constexpr int32_t kMaxCarriedRuns = 32768;

class FrameSteps {
public:
    // Starts the frame of `owner` (a root): its account is empty, and the
    // runs it carried from its last frame run now, in order, for as long as
    // the budget lasts; those that do not fit stay first in line.
    static void beginFrame(const void* owner);
    // Ends the frame: logs the one line of a frame that carried runs,
    // naming the movie whose run spent the budget.
    static void endFrame();
    // Whether a run starting now must be carried: only inside a frame (a
    // host's call or an input event between frames runs as before).
    static bool spent();
    // An outermost run took `steps` (at most its own budget and one); true
    // when they spent what the frame had left, and the caller then names its
    // movie (spentBy).
    static bool charge(int64_t steps);
    static void spentBy(const char* movieName);
    // Hands over a run that `spent()` refused, to run next frame.
    static void carry(std::function<void()> run);
    // A run that found the budget spent where nothing carries it (a host's
    // handler, an AS3 listener) is skipped; the frame's line counts it.
    static void skip();
    // Drops what an owner carried (its root is going).
    static void dropCarried(const void* owner);
    // The runs waiting for the next frame of an owner.
    static int32_t carriedCount(const void* owner);
    // Tests set a smaller budget; 0 restores kFrameStepBudget.
    static void setBudget(int64_t steps);
};

}  // namespace swf
