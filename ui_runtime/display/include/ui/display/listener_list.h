// A list of listener objects held weakly: a listener that dies drops out by
// itself, so the list never keeps anything alive. Broadcasters, Key,
// MovieClipLoader and the like keep theirs here and deliver over a
// snapshot, so that listeners may add or remove listeners (themselves
// included), or die, while they are called. The owner of the list owns it.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class ListenerList {
public:
    // Adds the object once, into the last empty or dead entry, or appended
    // when there is none; null is ignored.
    void add(ASObject* object);
    // Empties every entry holding the object; entries are not compacted.
    void remove(ASObject* object);
    void clear() { entries_.clear(); }

    // Live listeners; dead entries are emptied on the way.
    int32_t countLive();
    // The live listener at position atoi(index), counting live entries
    // only; null for a negative index, one not below the entry count, or
    // one past the live listeners.
    ASObject* getAt(const char* index);
    // Appends the numbers 0, 1 ... one per live listener.
    void enumerate(SwfArray<ASValue>& out);

    // Calls the member `name` of every listener of a snapshot taken now that
    // is still alive when its turn comes, with the arguments already on the
    // environment's stack (the call's count and first index) and the
    // listener as this; results are discarded. Nothing when the
    // environment's player has no current root.
    void callMethodOnAll(const SwfString& name, ASEnvironment* environment, int32_t argumentCount,
                         int32_t firstArgument);
    // The handler `handlerName` of every listener, with `arguments` (none
    // when null) pushed for the calls.
    void broadcastEvent(ASEnvironment* environment, const SwfString& handlerName,
                        const SwfArray<ASValue>* arguments);
    // ASObject::advance on every live listener of a snapshot.
    void advanceAll(double seconds);
    // Reaches every live listener for the collector.
    void markAll();

private:
    SwfArray<WeakPtr<ASObject>> entries_;
};

}  // namespace swf
