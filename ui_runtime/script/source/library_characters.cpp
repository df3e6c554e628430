#include "ui/script/library_characters.h"

#include "ui/display/character.h"
#include "ui/script/host.h"
#include "ui/script/memory.h"
#include "ui/script_objects/player_context.h"

namespace swf {

void readDefineSound(MovieStream& stream, SpriteDefinition* movie) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    const uint8_t format = stream.readU8();
    const uint32_t sampleCount = stream.readU32();
    if (stream.overruns() != overruns) {
        logError("error: DefineSound at %d is cut before its samples\n", start);
        return;
    }
    // What is left of the tag is the sound data; the tag's own end bounds it.
    const int64_t size = int64_t{stream.tagEnd()} - stream.position();
    int32_t handlerId = -1;
    if (SoundHandler* handler = usableSoundHandler(); handler != nullptr && size >= 0) {
        // Grown by what arrives: in a compressed movie the tag's end is only
        // what its header claims.
        ByteBuffer data;
        if (stream.readAppending(data, size)) {
            handlerId = handler->createSound(format, sampleCount, data.data(), data.size());
        } else {
            logError("error: DefineSound %d claims %lld bytes, the movie holds %d\n", id,
                     static_cast<long long>(size), data.size());
        }
    }
    RefPtr<SoundSampleDefinition> sample(new SoundSampleDefinition(handlerId));
    movie->addCharacter(id, sample.get());
}

}  // namespace swf
