// The definition a sprite plays: its frame count and frame labels. The
// movie's tag loaders fill it; a sprite instance only reads it.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class ExecuteTag;

class SpriteDefinition : public RefCounted {
public:
    // The execute tags of a zero-based frame; null when the definition
    // keeps none for it (frames that hold no tags, or no such frame).
    virtual const SwfArray<ExecuteTag*>* frameTags(int32_t) const { return nullptr; }

    int32_t frameCount() const { return frameCount_; }
    void setFrameCount(int32_t count) { frameCount_ = count < 0 ? 0 : count; }
    // Labels name zero-based frames; a label is found whatever its case.
    void addLabel(const SwfString& label, int32_t frame) { labels_.set(label, frame); }
    // The zero-based frame of the label, -1 when the definition has none.
    int32_t frameOfLabel(const SwfString& label) const {
        const int32_t* frame = labels_.find(label);
        return frame ? *frame : -1;
    }

    // Definitions the movie exports by name (found whatever the case).
    void addExport(const SwfString& name, SpriteDefinition* definition) {
        exports_.set(name, RefPtr<SpriteDefinition>(definition));
    }
    SpriteDefinition* findExport(const SwfString& name) const {
        const RefPtr<SpriteDefinition>* found = exports_.find(name);
        return found ? found->get() : nullptr;
    }
    // The script class (a function object) that instances of the definition
    // are made with; kept as a counted object since movies sit below scripts.
    void setRegisteredClass(RefCounted* function) { registeredClass_ = function; }
    RefCounted* registeredClass() const { return registeredClass_.get(); }

private:
    int32_t frameCount_ = 1;
    SwfHash<SwfString, RefPtr<SpriteDefinition>, SwfStringKeyCaseless> exports_;
    RefPtr<RefCounted> registeredClass_;
    SwfHash<SwfString, int32_t, SwfStringKeyCaseless> labels_;
};

}  // namespace swf
