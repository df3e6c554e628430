// Embedded video symbols and the video display object.
#include "ui/script/video_object.h"

#include "call_arguments.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/net_stream.h"
#include "ui/script_objects/player_context.h"

namespace swf {

VideoStreamDefinition::VideoStreamDefinition(PlayerContext* context) {
    setDefinitionPlayer(context);
}

// Tag 61 carries one frame, and any other code is read as the stream's header. The stream's
// overrun count is taken first and compared after the reads; a rise means the tag ended too early,
// and false is returned before any member is changed.
bool VideoStreamDefinition::readTag(SwfStream& stream, int32_t tagCode) {
    const int32_t overruns = stream.overruns();
    if (tagCode == 61) {
        const int32_t frameNumber = stream.readU16();
        // Frame numbers start at 0, so a header with count 3 admits 0 to 2 and refuses 3.
        if (stream.overruns() != overruns || frameNumber >= frames_.size()) {
            return false;
        }
        // The frame's data is not kept: its slot only says it was seen.
        frames_[frameNumber] = nullptr;
        return true;
    }
    const int32_t count = stream.readU16();
    const uint16_t w = stream.readU16();
    const uint16_t h = stream.readU16();
    // The fields of 5, 2 and 1 bits fill one byte together, so they must be read in this order for
    // the codec to start on the next byte.
    stream.readUInt(5);  // reserved
    const uint8_t deblockingBits = static_cast<uint8_t>(stream.readUInt(2));
    const bool smoothingBit = stream.readUInt(1) != 0;
    const uint8_t codecId = stream.readU8();
    if (stream.overruns() != overruns) {
        return false;
    }
    // Members change from here on, when the whole header has been read. A count of 0 leaves no
    // slots, so tag 61 is then refused for every number.
    frames_.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        frames_[i] = nullptr;
    }
    width = w;
    height = h;
    deblocking = deblockingBits;
    smoothing = smoothingBit;
    codec = codecId;
    return true;
}

void VideoStreamDefinition::getBound(Rect& out) {
    out = Rect{0, static_cast<float>(width), 0, static_cast<float>(height)};
}

Character* VideoStreamDefinition::createInstance(Character* parent, int32_t id) {
    PlayerContext* context = definitionPlayer();
    return context != nullptr ? new VideoObject(context, this, parent, id) : nullptr;
}

// Without a definition the size is not set here; a video made by videoInstanceMaker gets it from
// videoAs3Constructor.
VideoObject::VideoObject(PlayerContext* context, VideoStreamDefinition* definition,
                         Character* parent, int32_t id)
    : Character(context, parent, id, kClassId), definition_(definition) {
    if (definition != nullptr) {
        videoWidth = definition->width;
        videoHeight = definition->height;
    }
}

VideoObject::~VideoObject() {
    stream_ = nullptr;
    definition_ = nullptr;
}

// The base class answers first, so a member it finds under this name hides the method. Each lookup
// that gets past it makes a new function object.
bool VideoObject::getMemberByName(const SwfString& name, ASValue& out) {
    if (Character::getMemberByName(name, out)) {
        return true;
    }
    if (swfStricmp(name.c_str(), "attachVideo") != 0) {
        return false;
    }
    RefPtr<ASCppFunction> function(new ASCppFunction(context(), videoAttachVideo));
    out.setObject(function.get());
    return true;
}

// The base would stop the advances; a video keeps them so that a stream
// attached later still has its status delivered.
void VideoObject::advance(float /*seconds*/) {
    // videoAttachVideo stores whatever object it is given, so the class must be tested before the
    // cast. The local reference holds the stream through the dispatch, even if stream_ is replaced
    // meanwhile.
    if (stream_ && stream_->is(ASNetStream::kClassId)) {
        RefPtr<ASObject> keep(stream_);
        dispatchNetStreamStatus(static_cast<ASNetStream*>(keep.get()));
    }
}

Rect VideoObject::getBounds() {
    return matrix().transform(
        Rect{0, static_cast<float>(videoWidth), 0, static_cast<float>(videoHeight)});
}

void VideoObject::markReferences() {
    if (stream_) {
        stream_->mark();
    }
    Character::markReferences();
}

// A stream whose generation is below the one given was not reached in this pass and is let go;
// markReferences is what keeps an attached stream reached. With generation 5 passed, a stream at 4
// is dropped and one at 5 stays.
void VideoObject::clearReferences(int32_t generation) {
    if (stream_ && stream_->generation < generation) {
        stream_ = nullptr;
    }
    Character::clearReferences(generation);
}

void VideoObject::releaseReferences() {
    stream_ = nullptr;
    Character::releaseReferences();
}

namespace {

VideoObject* videoOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(VideoObject::kClassId) ? static_cast<VideoObject*>(self)
                                                              : nullptr;
}

}  // namespace

void videoAttachVideo(FunctionCall& call) {
    if (argumentCount(call) != 1) {
        logError("attachVideo needs 1 arg\n");
        return;
    }
    VideoObject* video = videoOf(call);
    if (video == nullptr) {
        return;
    }
    video->setStream(call.arg(0).isObject() ? call.arg(0).getObject() : nullptr);
}

ASObject* videoInstanceMaker(PlayerContext* context) {
    return new VideoObject(context, nullptr, nullptr, -1);
}

void videoAs3Constructor(FunctionCall& call) {
    VideoObject* video = videoOf(call);
    if (video == nullptr) {
        return;
    }
    const int32_t n = argumentCount(call);
    // Each default stands on its own: one argument of 100 gives 100 by 240.
    video->videoWidth = static_cast<uint16_t>(n > 0 ? call.arg(0).toInt() : 320);
    video->videoHeight = static_cast<uint16_t>(n > 1 ? call.arg(1).toInt() : 240);
}

void videoAttachNetStream(FunctionCall& call) {
    VideoObject* video = videoOf(call);
    if (video == nullptr) {
        return;
    }
    ASObject* stream = argumentCount(call) > 0 ? call.arg(0).getObject() : nullptr;
    // Unlike videoAttachVideo, an object of another class detaches the stream instead of being
    // stored.
    video->setStream(stream != nullptr && stream->is(ASNetStream::kClassId) ? stream : nullptr);
}

void loadDefineVideoStream(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    RefPtr<VideoStreamDefinition> video(new VideoStreamDefinition(definition->playerContext()));
    // readTag compares overruns from its own start, so an id that was cut off has to be caught
    // here. On either early return the RefPtr lets the new definition go.
    if (stream.overruns() != overruns || !video->readTag(stream, tagCode)) {
        logError("error: DefineVideoStream %d is cut short and dropped\n", id);
        return;
    }
    if (timeline == nullptr) {
        logError("error: video %d outside a movie is dropped\n", id);
        return;
    }
    timeline->addCharacter(id, video.get());
}

void loadVideoFrame(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    // The id is looked up only if it was read whole. The class test below must come before the
    // cast, since the id may belong to another kind of character.
    CharacterDefinition* named = timeline != nullptr && stream.overruns() == overruns
                                     ? timeline->getDefinition(id)
                                     : nullptr;
    if (named == nullptr || !named->is(VideoStreamDefinition::kClassId)) {
        logError("error: VideoFrame names no video stream %d and is ignored\n", id);
        return;
    }
    if (!static_cast<VideoStreamDefinition*>(named)->readTag(stream, tagCode)) {
        logError("error: VideoFrame of stream %d is past its frames or cut, ignored\n", id);
    }
}

namespace {

void registerVideoTagLoaders() {
    registerTagLoader(60, loadDefineVideoStream);
    registerTagLoader(61, loadVideoFrame);
}

}  // namespace

void installVideoTagLoaders() {
    addTagLoaderExtension(registerVideoTagLoaders);
}

}  // namespace swf
