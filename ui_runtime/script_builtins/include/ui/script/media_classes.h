// The script classes through which AS2 movies reach sounds, other movie
// files and other movies: Sound (through the host's sound handler),
// MovieClipLoader (movies loaded into clips, with progress events stepped
// by the frame list) and LocalConnection (messages between the movies of
// the runtime, delivered by each movie's frame step).
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/display/listener_list.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// Class test 21. Drives one handler sound: an exported sample's (owned by
// the handler) or one loaded from a file (owned by this object, deleted
// when replaced or when the object dies).
class ASSound : public ASObject {
public:
    static constexpr int32_t kClassId = 21;

    using ASObject::ASObject;
    ~ASSound() override;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    void releaseReferences() override;
    // Deletes an owned sound from the handler; the object then has none.
    void dropSound();

    int32_t soundId = -1;
    uint8_t ownsSound = 0;
    WeakPtr<Character> target;
};

// Class test 41.
class ASMovieClipLoader : public ASObject {
public:
    static constexpr int32_t kClassId = 41;

    struct PendingLoad {
        RefPtr<SpriteDefinition> definition;
        WeakPtr<Character> target;
        WeakPtr<Character> loadedClip;
    };

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // The frame step: makes the clips of loaded definitions and reports
    // their progress; leaves the frame list once nothing is pending.
    void advance(float seconds) override;
    void releaseReferences() override;
    // Sends an event (its id names the handler) with these arguments.
    void broadcast(int32_t eventId, const SwfArray<ASValue>& arguments);

    ListenerList listeners;
    SwfArray<PendingLoad> pending;
};

// Class test 33.
class ASLocalConnection : public ASObject {
public:
    static constexpr int32_t kClassId = 33;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }

    SwfString name;
};

// The constructors of the globals "MovieClipLoader" and "LocalConnection"
// ("Sound" is made by addMediaGlobals with them).
void movieClipLoaderConstructor(FunctionCall& call);
void localConnectionConstructor(FunctionCall& call);

// Reads a movie file into a definition of the context (null when it cannot
// be opened or read). The timelines live above this library and install it.
using MovieFileReader = RefPtr<SpriteDefinition> (*)(PlayerContext* context, const char* path);
void setMovieFileReader(MovieFileReader reader);

// The root's step that delivers its LocalConnection messages: each to every
// connection of its name (byte for byte) whose member of the method name is
// a function; then the queue is empty. Connections that died or closed
// leave the list.
void deliverLocalConnectionMessages(Root* root);

}  // namespace swf
