#include "ui/script/script_budget.h"

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/movie_definition.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Read and written on the thread that runs the movies.
uint64_t gAbandonedRuns = 0;

const char* urlOf(Character* root) {
    if (root == nullptr || !root->is(2)) {
        return nullptr;
    }
    SpriteDefinition* definition = static_cast<sprite*>(root)->definition();
    MovieDefImpl* movie = definition != nullptr ? definition->asMovieDefImpl() : nullptr;
    return movie != nullptr && !movie->url().empty() ? movie->url().c_str() : nullptr;
}

}  // namespace

const char* scriptMovieName(Character* target, PlayerContext* context) {
    if (const char* url = urlOf(target != nullptr ? target->getRootMovie() : nullptr)) {
        return url;
    }
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    if (const char* url = urlOf(root != nullptr ? root->getRootMovie() : nullptr)) {
        return url;
    }
    return "(unnamed movie)";
}

void countAbandonedRun() {
    ++gAbandonedRuns;
}

uint64_t abandonedRunCount() {
    return gAbandonedRuns;
}

}  // namespace swf
