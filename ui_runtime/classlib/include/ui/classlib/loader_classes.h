// Loader and LoaderInfo of "flash.display": a movie loads another movie or a
// picture into a Loader. Loading is synchronous: a movie's root clip is the
// Loader's child as soon as `load` returns, a picture is read then and shown
// at the movie's next advance, and "complete" comes from the root's load
// queue at that advance.
#pragma once

#include <cstdint>

#include "ui/display/display_object_container.h"
#include "ui/display/event_dispatcher.h"
#include "ui/display/load_queue.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/containers.h"
#include "ui/script/swf_string.h"

namespace swf {

class ASPackage;
class ASLoaderInfo;
class ASClass;

// A Loader (tags 60, 4, 1, 57, 0): a container whose content is the last
// loaded movie's root clip or picture. It holds its LoaderInfo.
class ASLoader : public DisplayObjectContainer {
public:
    static constexpr int32_t kClassId = 60;
    explicit ASLoader(PlayerContext* context);
    bool is(int32_t classId) const override {
        return classId == kClassId || DisplayObjectContainer::is(classId);
    }
    // "content" and "contentLoaderInfo"; the rest as any container.
    bool getStandardMember(int32_t id, ASValue& out) override;

    // The load sequence with the URL text of the request.
    void load(const SwfString& text);
    // Takes the content off the display list; URL, definition and
    // parameters stay, and no event is sent.
    void unload();
    // The queue's completion of one record: a picture becomes the content,
    // then the LoaderInfo sends "complete".
    void complete(LoadRecord& record);

    Character* content() { return content_.get(); }
    ASLoaderInfo* loaderInfo() { return contentLoaderInfo_.get(); }
    const SwfString& url() const { return url_; }

    void markReferences() override;
    void clearReferences(int32_t generation) override;
    void releaseReferences() override;

private:
    void removeContent();

    SwfString url_;
    RefPtr<SpriteDefinition> movieDefinition_;
    WeakPtr<Character> content_;
    RefPtr<ASLoaderInfo> contentLoaderInfo_;
};

// A LoaderInfo (tags 61, 57, 0): the URL parameters of its Loader's last
// load and a weak link back to the Loader.
class ASLoaderInfo : public EventDispatcher {
public:
    static constexpr int32_t kClassId = 61;
    explicit ASLoaderInfo(PlayerContext* context);
    bool is(int32_t classId) const override {
        return classId == kClassId || EventDispatcher::is(classId);
    }
    // "loader", "parameters" and "content"; nothing is written natively.
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t /*id*/, const ASValue& /*value*/) override { return false; }

    ASObject* parameters() { return parameters_.get(); }
    void setLoader(ASLoader* loader) { loader_ = loader; }
    // Every member of the parameters object removed.
    void clearParameters();

    void markReferences() override;
    void clearReferences(int32_t generation) override;
    void releaseReferences() override;

private:
    RefPtr<ASObject> parameters_;
    WeakPtr<ASLoader> loader_;
};

// What a Loader makes of a URL text: the URL to open (the movie's folder
// joined in front unless the text begins with '/' or has ':' second), with
// the query cut off, and the query's "name=value" pieces. `refused` is set
// when the URL names no file of the movie's folders: an absolute, drive or
// scheme prefix, or ".." that leaves them.
struct LoaderParameter {
    SwfString name;
    SwfString value;
};
struct LoaderRequest {
    SwfString url;
    SwfArray<LoaderParameter> parameters;
    bool refused = false;
};
void resolveLoaderUrl(const SwfString& baseDirectory, const SwfString& text, LoaderRequest& out);

// What a resolved URL loads: ".swf" anywhere (case-sensitive) a movie,
// else ".xml" anywhere nothing, else a picture.
enum class LoaderUrlKind { kMovie, kPicture, kNothing };
LoaderUrlKind loaderUrlKind(const SwfString& url);

// Registers Loader and LoaderInfo in the package (after MovieClip) and
// installs the load queue's completion.
void buildLoaderClasses(ASPackage* display, ASClass* container, ASClass* dispatcher);

}  // namespace swf
