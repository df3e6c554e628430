// The definition a sprite plays: its frame count and frame labels. The
// movie's tag loaders fill it; a sprite instance only reads it.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class SpriteDefinition : public RefCounted {
public:
    int32_t frameCount() const { return frameCount_; }
    void setFrameCount(int32_t count) { frameCount_ = count < 0 ? 0 : count; }
    // Labels name zero-based frames; a label is found whatever its case.
    void addLabel(const SwfString& label, int32_t frame) { labels_.set(label, frame); }
    // The zero-based frame of the label, -1 when the definition has none.
    int32_t frameOfLabel(const SwfString& label) const {
        const int32_t* frame = labels_.find(label);
        return frame ? *frame : -1;
    }

private:
    int32_t frameCount_ = 1;
    SwfHash<SwfString, int32_t, SwfStringKeyCaseless> labels_;
};

}  // namespace swf
