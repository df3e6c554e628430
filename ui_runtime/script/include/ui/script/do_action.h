// The frame's object for a DoAction or DoInitAction tag, and the readers of
// the two tags.
#pragma once

#include <cstdint>

#include "ui/movie/execute_tag.h"
#include "ui/script/action_buffer.h"

namespace swf {

// The frame's object for a DoAction or DoInitAction tag: running it queues
// its actions on the clip playing the frame.
class DoActionTag : public ExecuteTag {
public:
    void execute(Character* character) override;
    void executeState(Character*) override {}
    bool isActionTag() const override { return true; }
    int32_t getSourceOffset() const override { return buffer.fileOffset(); }

    ActionBuffer buffer;
};

// The tag readers (tags 12 and 59): the tag is made in the arena of the
// definition's context and handed to the definition.
void readDoAction(MovieStream& stream, MovieDefinitionSub* movie);
void readDoInitAction(MovieStream& stream, MovieDefinitionSub* movie);

}  // namespace swf
