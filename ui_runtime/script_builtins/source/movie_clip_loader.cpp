// MovieClipLoader: movie files loaded into clips, with the start, error,
// init, progress and completion events sent to its listeners. The loader's
// step runs on its root's frame list while loads are pending.
#include "call_arguments.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"
#include "ui/script/media_classes.h"

namespace swf {

namespace {

// Shared by all loaders and null until setMovieFileReader is called; while it is null, each
// loadClip ends in the error event.
MovieFileReader gReader = nullptr;

// These numbers go to eventHandlerName, which turns them into handler names, so they must agree
// with its numbering.
enum LoaderEvent : uint8_t {
    kLoadComplete = 22,
    kLoadError = 23,
    kLoadInit = 24,
    kLoadProgress = 25,
    kLoadStart = 26,
};

// Unlike the clip methods, there is no fallback to the environment's target: a call on anything
// but a loader gives null, and the methods then return without setting a result.
ASMovieClipLoader* loaderOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASMovieClipLoader::kClassId)
               ? static_cast<ASMovieClipLoader*>(self)
               : nullptr;
}

void loaderAddListener(FunctionCall& call) {
    ASMovieClipLoader* loader = loaderOf(call);
    if (loader == nullptr) {
        return;
    }
    if (argumentCount(call) != 1) {
        call.result->setBool(false);
        return;
    }
    loader->listeners.add(call.arg(0).getObject());
    call.result->setBool(true);
    PlayerContext* context = loader->context();
    if (Root* root = context != nullptr ? context->getRoot() : nullptr) {
        // Being on the root's frame list is what gets advance called. advance takes the loader off
        // again when it finds nothing pending.
        root->addFrameListener(loader);
    }
}

void loaderRemoveListener(FunctionCall& call) {
    ASMovieClipLoader* loader = loaderOf(call);
    if (loader == nullptr) {
        return;
    }
    if (argumentCount(call) != 1) {
        call.result->setBool(false);
        return;
    }
    // Only the listener goes; the loader's place on the frame list and its pending loads are not
    // touched.
    loader->listeners.remove(call.arg(0).getObject());
    call.result->setBool(true);
}

// Reads the movie at once but does not place it: the definition is queued with its target, and
// advance later does the replacement and sends the remaining events.
void loaderLoadClip(FunctionCall& call) {
    ASMovieClipLoader* loader = loaderOf(call);
    if (loader == nullptr) {
        return;
    }
    // False from the start, so every early return below reports failure; only a queued load turns
    // it to true.
    call.result->setBool(false);
    if (argumentCount(call) != 2) {
        return;
    }
    PlayerContext* context = loader->context();
    const SwfString url = call.arg(0).toString();
    const SwfString path = moviePath(context, url.c_str());
    RefPtr<SpriteDefinition> definition;
    if (gReader != nullptr && context != nullptr) {
        definition = gReader(context, path.c_str());
    }
    // The broadcasts below run script handlers, which may drop the last other reference to the
    // loader while it is still in use.
    RefPtr<ASObject> keep(loader);
    if (!definition) {
        SwfArray<ASValue> arguments;
        // The first argument is the clip's place in these events. It stays undefined as there is
        // no clip yet, which keeps the error text second.
        arguments.push_back(ASValue());
        arguments.push_back(ASValue::string("URLNotFound"));
        loader->broadcast(kLoadError, arguments);
        return;
    }
    RefPtr<Character> target = call.environment->findTarget(call.arg(1));
    ASMovieClipLoader::PendingLoad load;
    load.definition = definition;
    load.target = target.get();
    // Queued before the start event goes out, so handlers run with the load already in the list.
    loader->pending.push_back(load);
    SwfArray<ASValue> arguments;
    arguments.push_back(ASValue());
    loader->broadcast(kLoadStart, arguments);
    call.result->setBool(true);
}

void loaderUnloadClip(FunctionCall& call) {
    if (loaderOf(call) == nullptr) {
        return;
    }
    if (argumentCount(call) != 1) {
        call.result->setBool(false);
        return;
    }
    call.environment->loadFile("", call.arg(0));
    // True means the request was passed on, not that something was unloaded.
    call.result->setBool(true);
}

void loaderGetProgress(FunctionCall& call) {
    if (loaderOf(call) == nullptr) {
        return;
    }
    ASObject* clip = argumentCount(call) == 1 ? call.arg(0).getObject() : nullptr;
    // A missing argument, more than one, or an object that is not a clip gives null. The class
    // test also guards the cast below.
    if (clip == nullptr || !clip->is(2)) {
        call.result->setObject(nullptr);
        return;
    }
    sprite* movie = static_cast<sprite*>(clip);
    RefPtr<ASObject> progress(new ASObject(call.environment->context()));
    // The figures come from the clip passed in, not from this loader's pending list, so a clip
    // that this loader never loaded can be asked too.
    progress->setMemberByName("bytesLoaded", ASValue::number(movie->getBytesLoaded()));
    progress->setMemberByName("bytesTotal", ASValue::number(movie->getBytesTotal()));
    call.result->setObject(progress.get());
}

}  // namespace

void setMovieFileReader(MovieFileReader reader) {
    gReader = reader;
}

void movieClipLoaderConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASMovieClipLoader> loader(new ASMovieClipLoader(context));
    // The table is built once, but each loader gets its own function objects, set as ordinary
    // members on the instance.
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"addListener", loaderAddListener},
                    {"removeListener", loaderRemoveListener},
                    {"loadClip", loaderLoadClip},
                    {"unloadClip", loaderUnloadClip},
                    {"getProgress", loaderGetProgress}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        loader->setMemberByName(method.name, ASValue::object(function.get()));
    }
    // The call's this is switched to the new loader, so it and the result name the same object.
    call.thisObject = loader.get();
    call.result->setObject(loader.get());
}

void ASMovieClipLoader::releaseReferences() {
    pending.clear();
    listeners.clear();
    ASObject::releaseReferences();
}

void ASMovieClipLoader::broadcast(int32_t eventId, const SwfArray<ASValue>& arguments) {
    PlayerContext* context = this->context();
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    sprite* movie = root != nullptr ? root->getRootMovie() : nullptr;
    if (movie == nullptr) {
        return;
    }
    // Handlers may remove or replace the root movie while its environment is in use, so it is held
    // until the broadcast ends. Without a root movie there is no environment to run them in, and
    // the event is dropped.
    RefPtr<Character> keep(movie);
    listeners.broadcastEvent(movie->getEnvironment(), eventHandlerName(eventId), &arguments);
}

void ASMovieClipLoader::advance(float) {
    // Handlers run from here and the removal from the frame list could each release the loader;
    // this reference keeps it alive to the end of the step.
    RefPtr<ASObject> keep(this);
    PlayerContext* context = this->context();
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    if (pending.empty()) {
        if (root != nullptr) {
            root->removeFrameListener(this);
        }
        return;
    }
    // Listeners may load more clips meanwhile: the count is read afresh.
    for (int32_t i = 0; i < pending.size();) {
        // A copy, so this pass keeps its values when a handler alters the list. Changes that must
        // last are written to pending[i] instead.
        PendingLoad load = pending[i];
        SwfArray<ASValue> arguments;
        arguments.push_back(ASValue::object(load.loadedClip.get()));
        SpriteDefinition* definition = load.definition.get();
        // One loaded frame is enough to put the movie in place, before all its bytes have arrived.
        // Once loadedClip is set, later steps skip this block and only report progress.
        if (definition->loadedFrames() >= 1 && load.loadedClip.get() == nullptr) {
            if (Character* target = load.target.get()) {
                Character* parent = target->parent();
                if (parent != nullptr && parent->is(2)) {
                    // Replacing a child changes the parent's display list, so the parent is held
                    // until that is done.
                    RefPtr<Character> keepParent(parent);
                    pending[i].loadedClip =
                        static_cast<sprite*>(parent)->replaceChildWithMovie(target, definition);
                }
            } else {
                pending[i].target.reset();
            }
            broadcast(kLoadInit, arguments);
        }
        // The counts are appended after the clip, and the same three arguments serve the
        // completion event.
        arguments.push_back(ASValue::number(definition->bytesLoaded));
        arguments.push_back(ASValue::number(definition->bytesTotal));
        broadcast(kLoadProgress, arguments);
        // The handlers have run, so index i may be past the end or name another load. Comparing
        // definitions detects this, and i is not advanced, so the entry now at i gets its turn.
        if (i >= pending.size() || pending[i].definition.get() != definition) {
            // A listener changed the list; pick up where it now stands.
            continue;
        }
        // At 400 of 1000 bytes the load stays queued for the next step; at 1000 of 1000 it goes on
        // to completion.
        if (definition->bytesLoaded < definition->bytesTotal) {
            ++i;
            continue;
        }
        broadcast(kLoadComplete, arguments);
        // Checked again because the completion handlers may have changed the list too, and
        // removing blindly could drop another load. After a removal the next entry slides into i,
        // so i stays.
        if (i < pending.size() && pending[i].definition.get() == definition) {
            pending.remove(i);
        }
    }
}

}  // namespace swf
