// Movies loaded into clips by scripts (GetURL with a file name).
#include "ui/movie/movie_stream.h"
#include "ui/script/timeline.h"

namespace swf {

bool loadMovieIntoClip(PlayerContext* context, const char* path, Character* replaced) {
    Character* parent = replaced != nullptr ? replaced->parent() : nullptr;
    if (context == nullptr || parent == nullptr || !parent->is(2)) {
        return false;
    }
    MovieSource source;
    if (!source.open(path)) {
        return false;
    }
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context, path));
    definition->load(source);
    RefPtr<Character> keepParent(parent);
    static_cast<sprite*>(parent)->replaceChildWithMovie(replaced, definition.get());
    return true;
}

}  // namespace swf
