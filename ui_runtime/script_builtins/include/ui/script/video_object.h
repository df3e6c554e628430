// Embedded video: the stream definition a DefineVideoStream tag (60) makes,
// the display object that places it, and the AS3 face of that object
// (flash.media.Video). Frames are never decoded nor drawn: the object keeps
// its size and an attached NetStream, which it advances so that the
// stream's status events reach scripts.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/movie/character_definition.h"
#include "ui/script/containers.h"
#include "ui/script/function_call.h"
#include "ui/script/ref_counted.h"

namespace swf {

class MovieDefinitionSub;
class SwfStream;

// One DefineVideoStream: the declared frames (slots that stay empty), the
// size and the decoding flags. Class tests 13 and 15.
class VideoStreamDefinition : public CharacterDefinition {
public:
    static constexpr int32_t kClassId = 15;
    static constexpr int32_t kKind = 17;

    explicit VideoStreamDefinition(PlayerContext* context);
    int32_t definitionKind() const override { return kKind; }
    bool is(int32_t classId) const override {
        return classId == kClassId || CharacterDefinition::is(classId);
    }
    // The rest of a tag 60 (after the character id) or of a tag 61 (after
    // the stream id). False when the body is cut or, for a frame, when the
    // frame number is not below the declared count; nothing changes then.
    bool readTag(SwfStream& stream, int32_t tagCode);
    // 0 to width, 0 to height.
    void getBound(Rect& out) override;
    // A VideoObject for the definition's player, null once it is gone.
    Character* createInstance(Character* parent, int32_t id) override;

    int32_t frameCount() const { return frames_.size(); }
    // Frame slots are kept for the declared count only; nothing fills them.
    const void* frame(int32_t index) const { return frames_[index]; }

    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t deblocking = 0;
    bool smoothing = false;
    uint8_t codec = 0;

private:
    SwfArray<void*> frames_;
};

// The display object of a video (kind and class test 17; also 1, 57, 0).
class VideoObject : public Character {
public:
    static constexpr int32_t kClassId = 17;

    // Without a definition the size is 1 x 1.
    VideoObject(PlayerContext* context, VideoStreamDefinition* definition, Character* parent,
                int32_t id);
    ~VideoObject() override;
    bool is(int32_t classId) const override {
        return classId == kClassId || Character::is(classId);
    }
    // The normal lookup first; then "attachVideo" in any case answers the
    // native, so that a member a script set takes precedence.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // With a stream attached, delivers its pending status events.
    void advance(float seconds) override;
    // 0 to width, 0 to height, through the local matrix.
    Rect getBounds() override;
    // Video frames are not decoded: nothing is drawn.
    void display() override {}
    CharacterDefinition* getDefinition() override { return definition_.get(); }
    void markReferences() override;
    void clearReferences(int32_t generation) override;
    void releaseReferences() override;

    ASObject* stream() const { return stream_.get(); }
    void setStream(ASObject* stream) { stream_ = stream; }

    uint16_t videoWidth = 1;
    uint16_t videoHeight = 1;

private:
    RefPtr<VideoStreamDefinition> definition_;
    RefPtr<ASObject> stream_;
};

// AS2 attachVideo(stream): any object is attached, anything else detaches;
// another argument count logs "attachVideo needs 1 arg" and changes nothing.
void videoAttachVideo(FunctionCall& call);
// AS3: the factory (a video with no parent and id -1), the constructor
// (width default 320, height default 240, kept as 16 bits) and
// attachNetStream (a NetStream, else nothing attached).
ASObject* videoInstanceMaker(PlayerContext* context);
void videoAs3Constructor(FunctionCall& call);
void videoAttachNetStream(FunctionCall& call);

// Tag 60 adds a definition to the movie's dictionary; tag 61 must name one
// by id and a frame below its count, else it is ignored with a log line.
void loadDefineVideoStream(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
void loadVideoFrame(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);
// Adds both loaders to the registry's extensions (idempotent).
void installVideoTagLoaders();

}  // namespace swf
