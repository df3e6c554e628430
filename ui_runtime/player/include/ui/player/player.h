// The player: it owns the contexts and root clips of the movies it runs and
// finds clips by path for the game.
#pragma once

#include <cstdint>

#include "ui/display/sprite.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"

namespace swf {

class Player : public RefCounted {
public:
    Player() = default;
    ~Player() override;

    // A new movie context of this player (one reference for the player).
    PlayerContext* createContext();
    // Makes a sprite the root of a movie (id -1, no parent); the player
    // keeps it.
    void addRoot(sprite* root);
    const SwfArray<sprite*>& roots() const { return roots_; }

    // Null for a null or empty path. With a start clip, the path relative to
    // it first; then from the movie's root ("/" leading means the root; "/"
    // and "." both separate names); then a breadth search by instance names
    // under the start clip, then under the roots.
    Character* findCharacter(const char* path, Character* start);

private:
    SwfArray<PlayerContext*> contexts_;
    SwfArray<sprite*> roots_;
};

}  // namespace swf
