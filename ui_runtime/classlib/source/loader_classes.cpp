/*
 * Loads movies and pictures that scripts name, and shows them as the child of a Loader. A load
 * resolves the url, hands its query parameters to the LoaderInfo and then splits by kind: a movie
 * is built and started at once, while a picture only goes into the root's load queue. The queue
 * later calls back into complete(), which turns a picture into a Bitmap and delivers "complete" on
 * the LoaderInfo, where scripts listen. Loader and LoaderInfo refer to each other, but only the
 * Loader marks its partner for the collector.
 */
#include "ui/classlib/loader_classes.h"

#include <cstring>

#include "ui/classlib/bitmap_classes.h"
#include "ui/classlib/class_library.h"
#include "ui/classlib/library_objects.h"
#include "ui/display/generic_character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

ASLoader* thisLoader(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASLoader::kClassId) ? static_cast<ASLoader*>(self) : nullptr;
}

ASObject* loaderInstanceMaker(PlayerContext* context) {
    return new ASLoader(context);
}

ASObject* loaderInfoInstanceMaker(PlayerContext* context) {
    return new ASLoaderInfo(context);
}

void loaderLoad(FunctionCall& call) {
    ASLoader* self = thisLoader(call);
    if (self == nullptr) {
        return;
    }
    SwfString text;
    // Without a URLRequest the text stays empty, and load() still runs, so the previous content is
    // removed in that case too.
    ASObject* request = nativeArgumentCount(call) >= 1 ? call.arg(0).getObject() : nullptr;
    if (request != nullptr && request->is(ASURLRequest::kClassId)) {
        text = static_cast<ASURLRequest*>(request)->url;
    }
    // Loading a movie runs its scripts, which may drop the last other reference to this loader;
    // keep holds it until load() has returned.
    RefPtr<ASLoader> keep(self);
    self->load(text);
}

void loaderUnload(FunctionCall& call) {
    if (ASLoader* self = thisLoader(call)) {
        self->unload();
    }
}

void completeLoadRecord(LoadRecord& record) {
    // load() queues the loader itself as the record's value, and this cast relies on that.
    static_cast<ASLoader*>(record.value.getObject())->complete(record);
}

bool containsText(const SwfString& text, const char* part) {
    return std::strstr(text.c_str(), part) != nullptr;
}

}  // namespace

// ---- URL resolution ----

void resolveLoaderUrl(const SwfString& baseDirectory, const SwfString& text, LoaderRequest& out) {
    // The parameters are appended below, so a LoaderRequest used a second time must first lose the
    // old ones.
    out.parameters.clear();
    out.refused = false;
    const char* u = text.c_str();
    const int32_t n = text.length();
    SwfString resolved;
    // A leading slash or a colon in second place, as in "C:/a.swf", marks an absolute path. A
    // scheme such as "http:" has its colon later and is joined like a relative name.
    if (u[0] == '/' || (n >= 2 && u[1] == ':')) {
        resolved = text;
    } else {
        resolved = baseDirectory;
        // Nothing is put between the two parts, so the base directory has to end in its own
        // separator.
        resolved.append(u, n);
    }
    const char* r = resolved.c_str();
    const int32_t length = resolved.length();
    const char* question =
        static_cast<const char*>(std::memchr(r, '?', static_cast<size_t>(length)));
    if (question == nullptr) {
        out.url = resolved;
    } else {
        // For "a.swf?x=1&y=&z&p=1=2" the url is "a.swf" and the parameters are x with "1" and y
        // with an empty value. The pieces "z" and "p=1=2" are dropped for having no '=' or two.
        // Names and values are kept as written, with no percent decoding.
        out.url = SwfString(r, static_cast<int32_t>(question - r));
        const char* end = r + length;
        const char* piece = question + 1;
        while (true) {
            const char* amp =
                static_cast<const char*>(std::memchr(piece, '&', static_cast<size_t>(end - piece)));
            const char* pieceEnd = amp != nullptr ? amp : end;
            // Exactly one '=' splits a piece into the two parts it must have.
            const char* equals = static_cast<const char*>(
                std::memchr(piece, '=', static_cast<size_t>(pieceEnd - piece)));
            if (equals != nullptr &&
                std::memchr(equals + 1, '=', static_cast<size_t>(pieceEnd - equals - 1)) ==
                    nullptr) {
                LoaderParameter p;
                p.name = SwfString(piece, static_cast<int32_t>(equals - piece));
                p.value = SwfString(equals + 1, static_cast<int32_t>(pieceEnd - equals - 1));
                out.parameters.push_back(p);
            }
            if (amp == nullptr) {
                break;
            }
            piece = amp + 1;
        }
    }
    // Only the host's file opener may open what a movie names, and only
    // inside the bundle and documents folders.
    char clean[512];
    // Only the verdict of cleanHostPath is used, not the path it writes. The length comparison
    // refuses a url with a zero byte inside: code reading it as a C string would stop there and
    // see a different, shorter name.
    out.refused = !cleanHostPath(out.url.c_str(), clean, sizeof clean) ||
                  std::strlen(out.url.c_str()) != static_cast<size_t>(out.url.length());
}

LoaderUrlKind loaderUrlKind(const SwfString& url) {
    // The match is case-sensitive and may be anywhere in the url. ".swf" is tested first, so a url
    // containing both endings is a movie, and one containing neither counts as a picture.
    if (containsText(url, ".swf")) {
        return LoaderUrlKind::kMovie;
    }
    return containsText(url, ".xml") ? LoaderUrlKind::kNothing : LoaderUrlKind::kPicture;
}

// ---- Loader ----

ASLoader::ASLoader(PlayerContext* context)
    : DisplayObjectContainer(context, nullptr, -1, kClassId) {
    mouseChildren = 1;
    // Without a context there is no registry to make the LoaderInfo, so contentLoaderInfo_ can be
    // null and the methods below test it before use.
    if (context == nullptr) {
        return;
    }
    RefPtr<ASObject> info = ClassRegistry::of(context)->createInstance(SwfString("flash.display"),
                                                                       SwfString("LoaderInfo"));
    if (info && info->is(ASLoaderInfo::kClassId)) {
        contentLoaderInfo_ = static_cast<ASLoaderInfo*>(info.get());
        contentLoaderInfo_->setLoader(this);
    }
}

bool ASLoader::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberContent:
            out.setObject(content_.get());
            return true;
        case kMemberContentLoaderInfo:
            out.setObject(contentLoaderInfo_.get());
            return true;
        default:
            return DisplayObjectContainer::getStandardMember(id, out);
    }
}

// Takes the content off the display but leaves content_ set: unload() clears it, and a load that
// yields new content replaces it.
void ASLoader::removeContent() {
    Character* content = content_.get();
    if (content == nullptr) {
        return;
    }
    RefPtr<Character> keep(content);
    // A script may have moved the content to another parent, and then it stays there. keep holds
    // the character across removeChild(), which may give up the container's reference.
    if (content->parent() == this) {
        removeChild(content);
    }
    invalidate();
}

void ASLoader::load(const SwfString& text) {
    removeContent();
    if (contentLoaderInfo_) {
        contentLoaderInfo_->clearParameters();
    }
    PlayerContext* context = this->context();
    LoaderRequest request;
    resolveLoaderUrl(context != nullptr ? context->getWorkingDirectory() : SwfString(), text,
                     request);
    // Filled in before a movie is started further down, so its first scripts can already read the
    // parameters. The values are strings, even for "x=1".
    if (ASObject* parameters = contentLoaderInfo_ ? contentLoaderInfo_->parameters() : nullptr) {
        for (const LoaderParameter& p : request.parameters) {
            ASValue value;
            value.setSwfString(p.value);
            parameters->setMemberByName(p.name, value);
        }
    }
    url_ = request.url;
    const LoaderUrlKind kind = loaderUrlKind(url_);
    // Nothing is queued for this kind, so no "complete" follows.
    if (kind == LoaderUrlKind::kNothing) {
        return;
    }
    Root* root = context != nullptr ? context->getRoot() : nullptr;
    if (request.refused) {
        // A failed load: no content, and "complete" at the next advance.
        logError("error: Loader refused '%s': not a file of the movie's folders\n", url_.c_str());
        movieDefinition_.reset();
        if (root != nullptr) {
            root->loadQueue.append(url_, ASValue::object(this), 1);
        }
        return;
    }
    // A picture has no content yet when load() returns: complete() creates it once the queue hands
    // over a record with the image.
    if (kind == LoaderUrlKind::kPicture) {
        if (root != nullptr) {
            root->loadQueue.append(url_, ASValue::object(this), 0);
        }
        return;
    }
    SpriteDefinition* definition = createMovieDefinition(context, url_.c_str());
    movieDefinition_ = definition;
    if (definition != nullptr && definition->asMovieDefImpl() != nullptr) {
        RefPtr<sprite> movie(createSpriteInstance(context, definition, this, -1));
        movie->ownRoot = 1;
        // The tags of frame 0 run first, then the entry scripts if the definition has ABC blocks.
        // Only after both does the movie become content_ and join the child list.
        movie->executeFrameTags(0, 0);
        if (definition->abcBlockCount() > 0) {
            runAs3EntryScripts(movie.get());
        }
        content_ = movie.get();
        addChild(movie.get());
    }
    // Reached even when no movie could be made, so the script gets its "complete" either way.
    // Going through the queue also lets a listener added right after load() hear it.
    if (root != nullptr) {
        root->loadQueue.append(url_, ASValue::object(this), 1);
    }
}

void ASLoader::unload() {
    // The order matters: removeContent() finds the child through content_.
    removeContent();
    content_ = nullptr;
}

void ASLoader::complete(LoadRecord& record) {
    PlayerContext* context = this->context();
    if (record.image && context != nullptr) {
        // The content is a picture from here on, so the definition of an earlier movie is no
        // longer held.
        movieDefinition_.reset();
        ClassRegistry* registry = ClassRegistry::of(context);
        RefPtr<ASObject> bitmap =
            registry->createInstance(SwfString("flash.display"), SwfString("Bitmap"));
        RefPtr<ASObject> data =
            registry->createInstance(SwfString("flash.display"), SwfString("BitmapData"));
        // If either object could not be made as the expected class, no content is set, but the
        // event below is still sent.
        if (bitmap && bitmap->is(BitmapCharacter::kClassId) && data &&
            data->is(ASBitmapData::kClassId)) {
            static_cast<ASBitmapData*>(data.get())->holdPicture(record.image.get());
            auto* shown = static_cast<BitmapCharacter*>(bitmap.get());
            shown->setBitmapDataAndRect(static_cast<ASBitmapData*>(data.get()));
            content_ = shown;
            addChild(shown);
        }
    }
    if (contentLoaderInfo_) {
        // A listener may drop the loader and with it contentLoaderInfo_; the local reference keeps
        // the info alive until delivery ends. content_ is already set by now, so a listener can
        // read the new picture.
        RefPtr<ASLoaderInfo> info = contentLoaderInfo_;
        if (ASEvent* event = reuseEvent(context, kReuseEvent, SwfString("complete"))) {
            info->deliverEvent(event);
        }
    }
}

void ASLoader::markReferences() {
    DisplayObjectContainer::markReferences();
    markObject(contentLoaderInfo_.get());
}

void ASLoader::clearReferences(int32_t generation) {
    DisplayObjectContainer::clearReferences(generation);
    if (contentLoaderInfo_) {
        // The info clears its own references before the test, because reset() may destroy it.
        contentLoaderInfo_->clearReferences(generation);
        if (isUnreached(contentLoaderInfo_.get(), context(), generation)) {
            contentLoaderInfo_.reset();
        }
    }
}

void ASLoader::releaseReferences() {
    contentLoaderInfo_.reset();
    movieDefinition_.reset();
    DisplayObjectContainer::releaseReferences();
}

// ---- LoaderInfo ----

ASLoaderInfo::ASLoaderInfo(PlayerContext* context) : EventDispatcher(context) {
    // This object stays null without a context; clearParameters() and ASLoader::load() both allow
    // for that.
    if (context != nullptr) {
        parameters_ =
            ClassRegistry::of(context)->createInstance(SwfString(""), SwfString("Object"));
    }
}

bool ASLoaderInfo::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberLoader: {
            ASLoader* loader = loader_.get();
            if (loader == nullptr) {
                loader_ = nullptr;
            }
            out.setObject(loader);
            return true;
        }
        case kMemberParameters:
            out.setObject(parameters_.get());
            return true;
        case kMemberContent: {
            ASLoader* loader = loader_.get();
            // Asks the loader each time instead of keeping a copy, so it follows later loads and
            // is null once the loader is gone.
            out.setObject(loader != nullptr ? loader->content() : nullptr);
            return true;
        }
        default:
            return false;
    }
}

void ASLoaderInfo::clearParameters() {
    ASObject* parameters = parameters_.get();
    if (parameters == nullptr) {
        return;
    }
    // The names are gathered before the first deletion, so the members do not change while being
    // enumerated. The object is emptied, not replaced: a script that kept it sees the parameters
    // of the next load.
    SwfArray<ASValue> names;
    parameters->enumerateMembers(names);
    for (const ASValue& name : names) {
        parameters->deleteMember(name.toString());
    }
}

void ASLoaderInfo::markReferences() {
    EventDispatcher::markReferences();
    // The loader is not marked here, so a script holding only the info does not keep the loader
    // reached through it.
    markObject(parameters_.get());
}

void ASLoaderInfo::clearReferences(int32_t generation) {
    EventDispatcher::clearReferences(generation);
    if (isUnreached(parameters_.get(), context(), generation)) {
        parameters_.reset();
    }
}

void ASLoaderInfo::releaseReferences() {
    parameters_.reset();
    loader_ = nullptr;
    EventDispatcher::releaseReferences();
}

void buildLoaderClasses(ASPackage* display, ASClass* container, ASClass* dispatcher) {
    addNativeClass(display, "Loader", loaderInstanceMaker, nullptr, container,
                   {{"load", loaderLoad}, {"unload", loaderUnload}});
    // Creating a Loader looks this class up by name, so both must be registered before the first
    // Loader is made. The container and dispatcher classes passed in have to exist already.
    addNativeClass(display, "LoaderInfo", loaderInfoInstanceMaker, nullptr, dispatcher);
    // Connects the queue to complete(); without it, queued loads would not get back to their
    // loader.
    LoadQueue::setCompleter(completeLoadRecord);
}

}  // namespace swf
