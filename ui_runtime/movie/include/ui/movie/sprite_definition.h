// The definition a sprite plays: its timeline (the control tags of each
// frame, the init actions and the frame labels), the names it exports and,
// for a movie, its dictionary of character definitions. The movie's tag
// loaders fill it; sprite instances only read it.
#pragma once

#include <cstdint>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/character_definition.h"
#include "ui/movie/execute_tag.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class MovieDefImpl;
class SwfStream;

class SpriteDefinition : public CharacterDefinition, public MovieDefinitionSub {
public:
    SpriteDefinition() = default;
    int32_t definitionKind() const override { return kSprite; }
    // Runs the destructors of the tags it holds; their memory belongs to
    // the context's arena, which the definition keeps alive until then.
    ~SpriteDefinition() override;

    // The context whose arena holds the tags; `arenaOwner` is that same
    // context as a counted object.
    void setContext(PlayerContext* context, RefCounted* arenaOwner) {
        context_ = context;
        arenaOwner_ = arenaOwner;
    }
    PlayerContext* playerContext() const override { return context_; }

    int32_t frameCount() const { return frameCount_; }
    void setFrameCount(int32_t count) { frameCount_ = count < 0 ? 0 : count; }
    // Labels name zero-based frames; a label is found whatever its case.
    void addLabel(const SwfString& label, int32_t frame) {
        labels_.set(label, frame);
        labelList_.push_back(FrameLabel{label, frame});
    }
    // Every label in the order the timeline named its frames.
    struct FrameLabel {
        SwfString name;
        int32_t frame = 0;
    };
    const SwfArray<FrameLabel>& getFrameLabels() const { return labelList_; }
    // The zero-based frame of the label, -1 when the definition has none.
    int32_t frameOfLabel(const SwfString& label) const {
        const int32_t* frame = labels_.find(label);
        return frame ? *frame : -1;
    }

    // Names the frame being read; a label given again (in any letter case)
    // is logged and moves to the later frame.
    void addFrameName(const SwfString& label) override;
    // The timeline as the sprite's player reads it: the frame count, the
    // control records of a frame (an empty list outside the frames), true
    // and the frame of a label, the movie's SWF version. A sprite's stage
    // is 1 x 1.
    int32_t getFrameCount() const { return frameCount(); }
    const SwfArray<ExecuteTag*>& getPlaylist(int32_t frame) const {
        const SwfArray<ExecuteTag*>* list = frameTags(frame);
        return list != nullptr ? *list : emptyPlaylist();
    }
    bool getLabeledFrame(const SwfString& label, int32_t* frame) const {
        const int32_t found = frameOfLabel(label);
        if (found < 0) {
            return false;
        }
        *frame = found;
        return true;
    }
    int32_t getVersion() { return version(); }
    float getWidth() const { return 1.0f; }
    float getHeight() const { return 1.0f; }
    static const SwfArray<ExecuteTag*>& emptyPlaylist();
    // Reads a DefineSprite body after its id: the frame count (0 counts as
    // 1), then the sprite's own tags up to the DefineSprite tag's end, each
    // through the tag-loader registry. A tag whose length passes that end
    // stops the loop; what was read stays.
    void read(SwfStream& stream);
    SpriteDefinition* asSpriteDefinition() override { return this; }
    // The definition as a whole movie file's, or null (a DefineSprite's or
    // an empty clip's timeline).
    virtual MovieDefImpl* asMovieDefImpl() { return nullptr; }
    // Whether this is a whole movie's timeline rather than a DefineSprite's:
    // only a movie's timeline holds the dictionary.
    bool isMovieTimeline() { return movie() == nullptr || movie() == this; }

    // Loader state that lives only while this timeline's tags are read (the
    // place records' per-depth tables); the tag loop destroys it when it
    // ends, and so does the definition.
    class AuxLoader {
    public:
        virtual ~AuxLoader() = default;
    };
    void setAuxLoader(AuxLoader* loader) {
        if (loader != auxLoader_) {
            delete auxLoader_;
            auxLoader_ = loader;
        }
    }
    AuxLoader* getAuxLoader() const { return auxLoader_; }

    // Timeline, while loading: tags go to the frame being loaded, ShowFrame
    // closes it. The definition owns the tags.
    void addExecuteTag(ExecuteTag* tag) override;
    // Init actions belong to the movie and run with the frame in which they
    // were loaded; a sprite refuses them with a log line.
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override;
    void showFrame();
    // Tags after the last ShowFrame make one more frame. The frame count is
    // the one the file declares (0 counts as 1): frames it does not load
    // are empty, frames beyond it never play.
    void finishLoading(int32_t declaredFrames);
    int32_t loadedFrames() const { return frames_.size(); }
    // The control tags of a zero-based frame; null outside the frames.
    const SwfArray<ExecuteTag*>* frameTags(int32_t frame) const {
        return frame >= 0 && frame < frames_.size() ? &frames_[frame] : nullptr;
    }
    const SwfArray<ExecuteTag*>* initActions(int32_t frame) const {
        return frame >= 0 && frame < initActions_.size() ? &initActions_[frame] : nullptr;
    }
    bool hasInitActions() const { return !initActions_.empty(); }

    // The movie whose dictionary the placements of this timeline use (a
    // weak link: the movie owns its sprites' definitions). A movie is its
    // own.
    void setMovie(SpriteDefinition* movie) { movie_ = movie; }
    SpriteDefinition* movie() { return movie_.get(); }
    // The sprite definition of an id in the movie's dictionary, or null
    // (also for an id that names another kind of character).
    SpriteDefinition* getCharacterDef(int32_t id);
    // The definition of an id, whatever its kind, or null.
    CharacterDefinition* getDefinition(int32_t id);
    // Only a movie's own timeline keeps characters: a sprite refuses them
    // with a log line.
    void addCharacter(int32_t id, CharacterDefinition* definition);
    // The SWF version byte of the movie's file header (0 when unknown).
    uint8_t version() {
        SpriteDefinition* m = movie();
        return m ? m->version_ : version_;
    }
    void setVersion(uint8_t version) { version_ = version; }
    // Bytes of the movie file: all of it is read before it plays, so the
    // loaded count reaches the total once the reader is done.
    int32_t bytesTotal = 0;
    int32_t bytesLoaded = 0;

    // Definitions the movie exports by name (found whatever the case).
    void addExport(const SwfString& name, CharacterDefinition* definition) {
        exports_.set(name, RefPtr<CharacterDefinition>(definition));
    }
    // The exported sprite of that name (null for another kind).
    SpriteDefinition* findExport(const SwfString& name) const {
        CharacterDefinition* found = findExportedDefinition(name);
        return found != nullptr && found->definitionKind() == kSprite
                   ? static_cast<SpriteDefinition*>(found)
                   : nullptr;
    }
    // Calls f(definition) for every exported definition.
    template <class F>
    void forEachExport(F&& f) {
        exports_.forEach([&f](const SwfString&, RefPtr<CharacterDefinition>& d) { f(d.get()); });
    }
    CharacterDefinition* findExportedDefinition(const SwfString& name) const {
        const RefPtr<CharacterDefinition>* found = exports_.find(name);
        return found ? found->get() : nullptr;
    }
    // The script class (a function object) that instances of the definition
    // are made with; kept as a counted object since movies sit below scripts.
    void setRegisteredClass(RefCounted* function) { registeredClass_ = function; }
    // The movie's ActionScript 3 blocks (AbcFile objects) in file order,
    // with their tag names.
    void addAbcBlock(const char* name, RefCounted* file) override {
        abcBlocks_.push_back(RefPtr<RefCounted>(file));
        abcNames_.push_back(SwfString(name));
    }
    int32_t abcBlockCount() const { return abcBlocks_.size(); }
    RefCounted* abcBlock(int32_t i) const {
        return i >= 0 && i < abcBlocks_.size() ? abcBlocks_[i].get() : nullptr;
    }
    const SwfString& abcBlockName(int32_t i) const {
        return i >= 0 && i < abcNames_.size() ? abcNames_[i] : sharedEmptyString();
    }
    RefCounted* registeredClass() const { return registeredClass_.get(); }

    // The AS3 classes the movie binds to its characters (SymbolClass), in
    // file order; id 0 names the root's document class. Bound once the
    // classes exist, after the blocks' entry scripts.
    struct SymbolBinding {
        int32_t id = 0;
        SwfString className;  // qualified: "pkg.Name" or "Name"
    };
    void addSymbolBinding(int32_t id, const SwfString& className) {
        SymbolBinding binding;
        binding.id = id;
        binding.className = className;
        symbolBindings_.push_back(binding);
    }
    const SwfArray<SymbolBinding>& symbolBindings() const { return symbolBindings_; }
    // The bitmap of an id in the movie's dictionary, or null. Bitmaps keep a
    // table of their own: sprites and bitmaps share no operation.
    BitmapDefinition* getBitmapDef(int32_t id);
    void addBitmap(int32_t id, BitmapDefinition* bitmap);
    // The stage size of the movie's header, in pixels.
    float stageWidth = 0;
    float stageHeight = 0;

private:
    // Set by the destructor: a tag loop still running stops.
    uint8_t stopLoading_ = 0;
    // The frames a DefineSprite declared while it is read (-1 otherwise):
    // records for frames beyond them have no playlist and are dropped.
    int32_t declaredFrames_ = -1;
    static void destroyTags(SwfArray<SwfArray<ExecuteTag*>>& lists);

    PlayerContext* context_ = nullptr;
    AuxLoader* auxLoader_ = nullptr;
    RefPtr<RefCounted> arenaOwner_;
    int32_t frameCount_ = 1;
    uint8_t version_ = 0;
    SwfArray<SwfArray<ExecuteTag*>> frames_;
    SwfArray<ExecuteTag*> loading_;
    SwfArray<SwfArray<ExecuteTag*>> initActions_;
    WeakPtr<SpriteDefinition> movie_;
    SwfHash<int32_t, RefPtr<CharacterDefinition>> dictionary_;
    SwfHash<SwfString, RefPtr<CharacterDefinition>, SwfStringKeyCaseless> exports_;
    RefPtr<RefCounted> registeredClass_;
    SwfArray<RefPtr<RefCounted>> abcBlocks_;
    SwfArray<SwfString> abcNames_;
    SwfArray<SymbolBinding> symbolBindings_;
    SwfHash<int32_t, RefPtr<BitmapDefinition>> bitmaps_;
    SwfHash<SwfString, int32_t, SwfStringKeyCaseless> labels_;
    SwfArray<FrameLabel> labelList_;
};

}  // namespace swf
