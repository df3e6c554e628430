// The bound on one run of a movie's scripts. Every run the player starts (a
// frame's actions, a button or clip event, an interval timer, an AS3 script
// initialiser or handler) and every call nested in it share one count of
// steps: a run that passes it is abandoned with a log line naming the
// movie, and the movie goes on with its next frame. A script looping for
// ever then costs one budget's time instead of the player.
#pragma once

#include <cstdint>

namespace swf {

class Character;
class PlayerContext;

// The steps of one outermost run. The heaviest run of the menus, HUD and
// pop-ups we ship takes about 1,500 steps (the in-game HUD's set-up, the
// AS3 menu's class initialisers): this leaves them a margin of more than a
// hundred times, while a runaway loop costs a few milliseconds a run, so
// that one running at every frame leaves the frame rate standing.
inline constexpr int64_t kScriptStepBudget = 250000;

// The values one AS2 run may add to its stack: the compilers we meet keep
// a few dozen at most, and a loop that only pushes stops here.
inline constexpr int32_t kMaxScriptStackValues = 65536;

// The interval timers (AS2 setInterval, AS3 Timer) one movie may hold on
// its frame list at once. Every live timer may run once a frame, each run
// with its own budget: the menus we ship hold fewer than ten and a thousand
// tick in a fraction of a millisecond, while a runaway timer costs a budget
// once (a timer whose run is abandoned is cleared). Unbounded, a movie of a
// few bytes made tens of thousands and froze every frame for ever.
inline constexpr int32_t kMaxLiveTimers = 1024;

// How the error line of an abandoned run begins, so that a host that shows
// none of the runtime's other errors can still show these.
inline constexpr char kAbandonedRunLine[] = "error: a script of '";

// The file name of the movie a script runs in: the root movie of its target
// clip, else the context's root movie; "(unnamed movie)" when neither has
// one.
const char* scriptMovieName(Character* target, PlayerContext* context);

// The interpreters count every run they abandon (for its steps or its
// stack) here, so that a caller can tell a call that was cut short: an
// interval timer whose call was abandoned is cleared, since it would only be
// abandoned again at its next firing.
void countAbandonedRun();
uint64_t abandonedRunCount();

}  // namespace swf
