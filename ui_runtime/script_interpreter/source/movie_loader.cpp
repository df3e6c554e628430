// Movies loaded into clips by scripts (GetURL with a file name).
#include <string>
#include <vector>

#include "ui/movie/movie_stream.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// The movies scripts loaded that are still alive, by player and file: a
// movie loaded again while one of its instances lives shares that
// definition (its bitmaps, sounds and timelines) instead of reading the
// file into a new one. A script loading one file into a hundred clips
// would otherwise hold its pictures a hundred times.
struct LoadedMovie {
    RefPtr<PlayerLink> player;
    std::string path;
    WeakPtr<TimelineDefinition> definition;
};
std::vector<LoadedMovie> gLoaded;

TimelineDefinition* liveDefinition(PlayerLink* player, const char* path) {
    TimelineDefinition* found = nullptr;
    // The entries of movies that ended go as the list is read.
    for (size_t i = 0; i < gLoaded.size();) {
        TimelineDefinition* definition = gLoaded[i].definition.get();
        if (definition == nullptr) {
            gLoaded[i] = std::move(gLoaded.back());
            gLoaded.pop_back();
            continue;
        }
        if (found == nullptr && gLoaded[i].player.get() == player && gLoaded[i].path == path) {
            found = definition;
        }
        ++i;
    }
    return found;
}

}  // namespace

bool loadMovieIntoClip(PlayerContext* context, const char* path, Character* replaced) {
    Character* parent = replaced != nullptr ? replaced->parent() : nullptr;
    if (context == nullptr || parent == nullptr || !parent->is(2) || path == nullptr) {
        return false;
    }
    RefPtr<TimelineDefinition> definition(liveDefinition(context->link(), path));
    if (!definition) {
        MovieSource source;
        if (!source.open(path)) {
            return false;
        }
        definition = new TimelineDefinition(context, path);
        definition->load(source);
        gLoaded.push_back(LoadedMovie{RefPtr<PlayerLink>(context->link()), path,
                                      WeakPtr<TimelineDefinition>(definition.get())});
    }
    RefPtr<Character> keepParent(parent);
    static_cast<sprite*>(parent)->replaceChildWithMovie(replaced, definition.get());
    return true;
}

}  // namespace swf
