// The movie definition and the frame step of the movies scripts run in: the
// tag walk reads the root timeline and the sprites it defines (End,
// ShowFrame, PlaceObject2, RemoveObject2, DoAction, DoInitAction,
// DefineSprite, FrameLabel, ExportAssets, SymbolClass, DefineBitsLossless
// and DefineBitsLossless2; other tags are skipped), and the
// step plays clips the way the player does: pending jump actions, the
// timeline step, the frame's actions, then the children.
#pragma once

#include <cstdint>

#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/player/player.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class TimelineDefinition : public MovieDefImpl {
public:
    // `url`: the file the movie is read from (its log lines name it).
    explicit TimelineDefinition(PlayerContext* context, const char* url = "");

    // Reads the movie's tags through the runtime's tag-loader registry, to
    // which the script runtime's loaders (placements, actions, sprites,
    // exports, shapes, buttons, bitmaps, sounds, AS3 blocks) are joined.
    // Damaged tags are logged and dropped; false when the walk failed (what
    // was read before stays).
    bool load(MovieSource& source);

    // Frames per second and the frame rectangle (pixels) from the header.
    float frameRate = 12;
    Rect frameRect;
};

// Joins the script runtime's tag loaders to the runtime's registry (at
// once when it is filled, else at its next registration); movie creation
// reads scripts and placements only once they are installed.
void installTimelineTagLoaders();

// Reads a movie into a new context of the player (with its AS2 global
// object) and makes its root clip (frame 0 executed) and its Root, which
// the player keeps. Null when the
// movie's tags could not be read at all. `url` names the movie in its log
// lines.
Root* loadMovie(Player* player, MovieSource& source, const char* url = "");

// The movie definition of a file for a player: the one in the player's
// movie library (file names compared without case), else the file read
// through the host's file opener and added to the library. Null, with an
// error line, when there is no host, the file does not open or does not
// start with a movie header; nothing is cached then. The library keeps the
// reference.
SpriteDefinition* createMovieDefinition(PlayerContext* context, const char* fileName);
// The root of a new instance of the file's movie, with one reference for
// the caller; frame 0 of an ActionScript 2 movie is executed. Null when
// the definition could not be made ("error: can't create a movie from
// '%s'" on the standard error stream).
Root* createMovie(PlayerContext* context, const char* fileName);

// Reads the movie at a path (through the host's file opener) into a
// timeline of the clip's context and puts an instance of it in the clip's
// place, with the clip's name and depth; false for a clip without a sprite
// parent or a file that is no movie. Installed as the environment's movie
// loader by every timeline.
bool loadMovieIntoClip(PlayerContext* context, const char* path, Character* replaced);

// The ActionScript 3 side of movies, installed by the AS3 runtime (which
// sits above this library): `prepare` runs with the movie's context before
// each ABC block is read, `start` with the root clip once frame 0's tags ran
// (the blocks' entry scripts). Null hooks leave AS3 blocks unrun.
void setAs3MovieHooks(void (*prepare)(PlayerContext*), void (*start)(sprite*));
// Runs once for an AS3 movie's Root, right after its first frame was
// stepped (the class library puts the root clip under the Stage there).
void setAs3FirstFrameHook(void (*firstFrame)(Root*));

// A clip's first advance: when its definition has a registered class, the
// clip takes the class's prototype and the constructor runs on it.
void initializeClip(sprite* clip);

// Calls the clip's handler of a clip event ("onLoad" for 10) with the clip
// as this, when the clip has a function of that name.
void sendClipEvent(sprite* clip, int32_t eventId);

// One frame of a clip and of its children: sprite::advance, with the
// script engine's hooks (blocks, handlers, frame scripts, constructors)
// that this library installs when it starts.
void advanceSprite(sprite* clip, float seconds);

// A button's frame (ButtonCharacter::advance): the clips of the records
// shown in its state advance.
class ButtonCharacter;
void advanceButton(ButtonCharacter* button, float seconds);

// The movie's step: the frame list gets the elapsed time, then the root
// clip advances once a whole frame interval has accumulated: one frame
// carrying the elapsed time, or with catch-up one frame per whole interval.
void advanceRoot(Root* root, float seconds, bool catchUp = false);

// Runs the blocks of a list in the clip's environment with the clip as
// target; the list is emptied first, so that blocks queued meanwhile wait
// for the next run.
void runActionList(sprite* clip, SwfArray<ActionBuffer>& list);

}  // namespace swf
