// Feeds the boss texts any bytes: the first byte chooses the reader (0 to 2:
// a screen effect of that type started from the text, then run out and
// stopped, with no services; 3: a cast item's option text), the rest is
// the text. Nothing may read outside the text, and every started effect
// must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bosses/boss_screen_effects.h"
#include "bosses/skill_cast_item.h"

namespace {

void CheckTexts(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t selector = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector == 3) {
        CastItemOptions options;
        ParseCastItemOptions(text, options);
        for (const std::string& event : CastItemDieEvents(text)) {
            CheckTexts(event.size() + 9 <= text.size());
        }
        return 0;
    }
    CBossScreenEffects screen;
    screen.Start(selector, text);
    CheckTexts(screen.timers.size() <= 1);
    // A timer of any size ends once it is spent; a huge one is stopped by
    // hand after a few frames.
    for (int frame = 0; frame < 4; ++frame) {
        screen.Update(1 << 20);
    }
    screen.StopAll();
    CheckTexts(screen.timers.empty());
    CheckTexts(screen.poisonFadeTime == 0 && screen.tintFadeTime == 0);
    return 0;
}
