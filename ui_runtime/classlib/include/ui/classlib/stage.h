// The Stage of an ActionScript 3 movie: the top of its display list, made
// when the movie starts, with the movie's root clip added under it as
// "root1" at the first advance. It reports the stage size, the scale mode
// and the keyboard focus and sets the Root's alignment. Also the constants
// class StageAlign.
#pragma once

#include <cstdint>

#include "ui/classlib/class_library.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"

namespace swf {

// A sprite of an empty one-frame definition with no parent, depth 0, the
// instance name "stage" and on stage from construction (class tests 24,
// 2, 4, 1, 57, 0).
class StageSprite : public sprite {
public:
    static constexpr int32_t kClassId = 24;

    explicit StageSprite(PlayerContext* context);
    bool is(int32_t classId) const override { return classId == kClassId || sprite::is(classId); }
    // stageWidth / stageHeight (the viewport in scale mode 3, else the
    // movie's size), scaleMode, focus, and width / height (always the
    // movie's size); the rest as for a sprite. "align" is not readable.
    bool getStandardMember(int32_t id, ASValue& out) override;
    // focus and align; "scaleMode" writes change nothing.
    bool setStandardMember(int32_t id, const ASValue& value) override;
};

// The alignment flags of a StageAlign text: 0x01 with a "B", else 0x02
// with a "T"; then 0x10 with an "L", else 0x20 with an "R".
int32_t stageAlignFlags(const char* text);
// The Root's scale mode as the Stage names it.
const char* stageScaleModeName(int32_t scaleMode);

// The classes of "flash.display" that this file defines.
void addStageAlignClass(ASPackage* display);
ASObject* stageInstanceMaker(PlayerContext* context);

// The instance names every Stage and every AS3 root clip share.
const SwfString& stageInstanceName();
const SwfString& rootInstanceName();

// An AS3 movie's start: its Stage is made and kept by the context, then
// the entry scripts run. At the Root's first advance the root clip becomes
// the Stage's child "root1".
void startAs3Movie(sprite* root);
void attachRootToStage(Root* root);

}  // namespace swf
