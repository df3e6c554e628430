#include "ui/script/do_action.h"

#include <new>

#include "ui/display/character.h"
#include "ui/movie/movie_stream.h"
#include "ui/script_objects/player_context.h"

namespace swf {

void DoActionTag::execute(Character* character) {
    character->queueActionBuffer(buffer);
}

namespace {

DoActionTag* readTag(MovieStream& stream, MovieDefinitionSub* movie) {
    // Tags live in the context's arena: a movie with thousands of action
    // tags makes no heap allocation per tag object.
    void* memory = movie->playerContext()->arenaAlloc(sizeof(DoActionTag));
    DoActionTag* tag = new (memory) DoActionTag();
    tag->buffer.read(stream);
    return tag;
}

}  // namespace

void readDoAction(MovieStream& stream, MovieDefinitionSub* movie) {
    movie->addExecuteTag(readTag(stream, movie));
}

void readDoInitAction(MovieStream& stream, MovieDefinitionSub* movie) {
    const int32_t spriteId = stream.readU16();
    movie->addInitAction(spriteId, readTag(stream, movie));
}

}  // namespace swf
