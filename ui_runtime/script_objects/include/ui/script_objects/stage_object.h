// The Stage of an ActionScript 2 movie (class test 24). Made with the
// members "width" and "height" (1), it answers both from the frame size of
// its player's current root, in whole pixels.
#pragma once

#include "ui/script_objects/as_object.h"

namespace swf {

class StageObject : public ASObject {
public:
    static constexpr int32_t kClassId = 24;

    explicit StageObject(PlayerContext* context);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool getMemberByName(const SwfString& name, ASValue& out) override;
};

}  // namespace swf
