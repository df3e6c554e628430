// A list of listener objects held weakly: a listener that dies drops out by
// itself. Broadcasters, Key, MovieClipLoader and the like keep theirs here
// and deliver over a snapshot, so that listeners may add or remove
// listeners (themselves included) while they are called.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// An event for listeners: its id names the handler (eventHandlerName) and
// the values are its arguments (none when null).
struct EventRecord {
    uint8_t id = 0;
    uint8_t reserved8 = 0;
    uint16_t reserved16 = 0;
    const SwfArray<ASValue>* arguments = nullptr;
};

class WeakListenerList {
public:
    // Adds the object once, reusing an empty or dead entry; null is ignored.
    void add(ASObject* object);
    // Empties every entry holding the object (and the dead ones).
    void remove(ASObject* object);
    void clear() { entries_.clear(); }

    // Live listeners; dead entries are emptied on the way.
    int32_t liveCount();
    // The live listener at position atoi(name), counting live entries
    // only; null when there is none.
    ASObject* liveAt(const char* name);
    // The numbers 0, 1 ... one per live listener.
    void enumeratePositions(SwfArray<ASValue>& out);

    // Calls the member `name` of every listener in a snapshot taken now
    // that is still alive when its turn comes, with the arguments already on the environment's
    // stack (the call's count and first index) and the listener as this; results are discarded.
    // Nothing when the environment's context has no live root.
    void broadcast(const SwfString& name, ASEnvironment* environment, int32_t argumentCount,
                   int32_t firstArgument);
    // The same with the handler named by the event's id and its argument
    // values pushed for the calls.
    void broadcastEvent(ASEnvironment* environment, const EventRecord& event);

private:
    SwfArray<WeakPtr<ASObject>> entries_;
};

}  // namespace swf
