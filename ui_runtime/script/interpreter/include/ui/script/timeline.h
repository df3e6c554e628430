// A stand-in movie definition with its root timeline: the tag walk keeps,
// per frame, the execute tags of the frame (DoAction), the init actions
// (DoInitAction) and the frame labels, and a frame step runs them on the
// clip that plays the definition. Nested sprite definitions and the display
// list tags come with the display tree.
#pragma once

#include <cstdint>

#include "ui/display/sprite.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class TimelineDefinition : public SpriteDefinition, public MovieDefinitionSub {
public:
    explicit TimelineDefinition(PlayerContext* context);
    ~TimelineDefinition() override;

    // Walks the root tags of the movie: DoAction, DoInitAction, ShowFrame,
    // FrameLabel and End; others are skipped. False when the walk failed
    // (what was read before stays).
    bool load(MovieSource& source);

    void addExecuteTag(ExecuteTag* tag) override;
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override;
    PlayerContext* playerContext() const override { return context_.get(); }

    int32_t loadedFrames() const { return frames_.size(); }
    const SwfArray<ExecuteTag*>* frameTags(int32_t frame) const override {
        return frame >= 0 && frame < frames_.size() ? &frames_[frame] : nullptr;
    }

    // One frame of the clip: the init actions before the first frame ever,
    // then the current frame's tags, then the clip's queued actions run in
    // its environment with the clip as target; the clip then moves to the
    // next frame, back to the first after the last.
    void stepFrame(sprite* clip);

private:
    struct InitAction {
        int32_t spriteId;
        ExecuteTag* tag;
    };
    void runQueue(sprite* clip);

    RefPtr<PlayerContext> context_;
    SwfArray<SwfArray<ExecuteTag*>> frames_;
    SwfArray<ExecuteTag*> loading_;
    SwfArray<InitAction> initActions_;
    bool initDone_ = false;
};

}  // namespace swf
