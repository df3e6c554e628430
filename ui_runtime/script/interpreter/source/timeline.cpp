#include "ui/script/timeline.h"

#include "ui/script/action_interpreter.h"
#include "ui/script/do_action.h"

namespace swf {

TimelineDefinition::TimelineDefinition(PlayerContext* context) : context_(context) {}

TimelineDefinition::~TimelineDefinition() {
    // The tags' memory belongs to the context's arena; only their
    // destructors run here.
    for (SwfArray<ExecuteTag*>& frame : frames_) {
        for (ExecuteTag* tag : frame) {
            tag->~ExecuteTag();
        }
    }
    for (ExecuteTag* tag : loading_) {
        tag->~ExecuteTag();
    }
    for (InitAction& init : initActions_) {
        init.tag->~ExecuteTag();
    }
}

void TimelineDefinition::addExecuteTag(ExecuteTag* tag) {
    loading_.push_back(tag);
}

void TimelineDefinition::addInitAction(int32_t spriteId, ExecuteTag* tag) {
    initActions_.push_back({spriteId, tag});
}

bool TimelineDefinition::load(MovieSource& source) {
    MovieStream& stream = source.stream();
    for (;;) {
        const int32_t code = stream.openTag();
        if (code <= 0) {
            break;
        }
        switch (code) {
            case 1:  // ShowFrame
                frames_.push_back(loading_);
                loading_.resize(0);
                break;
            case 12:
                readDoAction(stream, this);
                break;
            case 59:
                readDoInitAction(stream, this);
                break;
            case 43: {  // FrameLabel
                SwfString label;
                stream.readString(label);
                addLabel(label, frames_.size());
                break;
            }
            default:
                break;
        }
        stream.closeTag();
    }
    // Tags after the last ShowFrame make one more frame.
    if (!loading_.empty()) {
        frames_.push_back(loading_);
        loading_.resize(0);
    }
    setFrameCount(frames_.size() > 0 ? frames_.size() : 1);
    return !stream.failed();
}

void TimelineDefinition::runQueue(sprite* clip) {
    ASEnvironment* environment = clip->getEnvironment();
    // The clip's own environment must not keep the clip alive after the run.
    RefPtr<Character> previous(environment->getTarget());
    // Actions queued while the queue runs run in the same pass.
    for (int32_t i = 0; i < clip->actionQueue().size(); ++i) {
        ActionBuffer buffer = clip->actionQueue()[i];
        environment->setTarget(clip);
        buffer.execute(environment);
    }
    clip->actionQueue().clear();
    environment->setTarget(previous.get());
}

void TimelineDefinition::stepFrame(sprite* clip) {
    if (!initDone_) {
        initDone_ = true;
        for (InitAction& init : initActions_) {
            init.tag->execute(clip);
        }
        runQueue(clip);
    }
    const int32_t frame = clip->getCurrentFrame();
    if (frame >= 0 && frame < frames_.size()) {
        for (ExecuteTag* tag : frames_[frame]) {
            tag->execute(clip);
        }
    }
    runQueue(clip);
    const int32_t count = clip->getFrameCount();
    clip->gotoFrame(count > 0 ? (clip->getCurrentFrame() + 1) % count : 0);
}

}  // namespace swf
