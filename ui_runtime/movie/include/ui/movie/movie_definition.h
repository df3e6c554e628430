// The definition of a whole movie file: its header (version, stage, frame
// rate and count), its frames of control records and init actions, its frame
// labels, its dictionary, exports and imports, its ActionScript 3 symbol
// classes, scenes and byte-code blocks. MovieDefImpl::read fills it once
// through the tag-loader registry; afterwards every instance only reads it.
// Definitions are counted: the player's movie library and every instance
// hold references.
#pragma once

#include <cstdint>

#include "ui/movie/sprite_definition.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class MovieSource;
class SwfFile;

class MovieDefImpl : public SpriteDefinition {
public:
    // A frame label as getFrameLabels lists it.
    struct FrameLabel {
        SwfString name;
        int32_t frame = 0;
    };

    // `context` is the player context whose arena holds the control records;
    // it is kept alive by the definition until their destructors ran.
    template <class Context>
    MovieDefImpl(Context* context, bool skipBitmapData, bool skipGlyphShapes, const char* url)
        : MovieDefImpl(context, context, skipBitmapData, skipGlyphShapes, url) {}
    MovieDefImpl(PlayerContext* context, RefCounted* contextOwner, bool skipBitmapData,
                 bool skipGlyphShapes, const char* url);
    ~MovieDefImpl() override;

    // Reads a whole movie from `file` (positioned at its SWF header), which
    // the definition owns from now on and frees, with the readers over it,
    // before returning. A file without a SWF header leaves the definition
    // empty (headerRead() false); a movie cut short keeps what was read.
    void read(SwfFile* file);
    // The same over a movie already opened (its header read), which stays
    // the caller's.
    void readFrom(MovieSource& source);
    // Whether read() found a SWF header, and whether it was "CWS".
    bool headerRead() const { return headerRead_; }
    bool compressedFile() const { return compressedFile_; }

    int32_t getVersion() const { return versionNumber_; }
    float getWidth() const;
    float getHeight() const;
    const Rect& getFrameRect() const { return frameRect_; }
    int32_t getFrameCount() const { return frameCount(); }
    float getFrameRate() const { return frameRate_; }
    void setFrameRate(float rate) { frameRate_ = rate; }
    // ShowFrame tags met, including those past the declared frames.
    int32_t getFramesLoaded() const { return framesLoaded_; }
    int32_t getBytesLoaded() const { return bytesLoadedAt_; }
    int32_t getBytesTotal() const { return movieEnd_; }
    int32_t sequenceNumber() const { return sequenceNumber_; }
    const SwfString& url() const { return url_; }
    bool skipBitmapData() const { return skipBitmapData_; }
    bool skipGlyphShapes() const { return skipGlyphShapes_; }
    // Pixels of the bitmaps decoded for this movie, against the budget of
    // moviePixelBudget().
    int64_t& decodedPixels() { return decodedPixels_; }
    // Set by the destructor: a definition being destroyed never loads on.
    bool stopLoading() const { return stopLoading_; }

    // The control records of a frame below the frame count, in load order;
    // an empty list for frames that loaded nothing or lie outside.
    const SwfArray<ExecuteTag*>& getPlaylist(int32_t frame) const;
    const SwfArray<ExecuteTag*>& getInitActions(int32_t frame) const;
    // Records arriving once the declared frames are all loaded have no
    // frame to go to: they are dropped with a log line.
    void addExecuteTag(ExecuteTag* tag) override;
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override;

    // Labels are found whatever their case; a repeated label wins over the
    // earlier one and both stay listed.
    void addFrameName(const SwfString& label) override;
    bool getLabeledFrame(const SwfString& name, int32_t* frame) const;
    // Every label, by frame ascending (labels of one frame in load order).
    void getFrameLabels(SwfArray<FrameLabel>& out) const;

    void setDebugId(const uint8_t* id16) override;
    const uint8_t* debugId() const { return debugId_; }

    MovieDefImpl* asMovieDefImpl() override { return this; }

    // What an exported name stands for.
    enum ExportKind : uint8_t { kExportCharacter, kExportFont, kExportBitmap, kExportSound };
    // Exports by name (whatever the case), replacing an earlier one. A
    // character export is also found by getExportedResource; fonts, bitmaps
    // and sounds are listed by kind.
    void exportResource(const SwfString& name, int32_t id, CharacterDefinition* definition);
    void exportResource(const SwfString& name, int32_t id, RefCounted* resource, ExportKind kind);
    CharacterDefinition* getExportedResource(const SwfString& name) const {
        return findExportedDefinition(name);
    }
    // The kind of an exported name; false when nothing is exported so.
    bool exportKind(const SwfString& name, ExportKind* kind) const;
    // Exported names in the order of the export tags (a name exported again
    // keeps its first place).
    const SwfArray<SwfString>& exportNames() const { return exportOrder_; }
    int32_t exportId(const SwfString& name) const {
        const int32_t* id = exportIds_.find(name);
        return id ? *id : -1;
    }
    // Imports a name another movie exports; the first import of a name
    // wins, and names the source does not export import nothing.
    void addImport(MovieDefImpl* source, int32_t id, const SwfString& name);
    CharacterDefinition* getImport(const SwfString& name, int32_t* id) const;

    // Fonts and sounds by id (their definitions live above the reader).
    void addFont(int32_t id, RefCounted* font) { fonts_.set(id, RefPtr<RefCounted>(font)); }
    RefCounted* getFont(int32_t id) const;
    void addSound(int32_t id, RefCounted* sound) { sounds_.set(id, RefPtr<RefCounted>(sound)); }
    RefCounted* getSound(int32_t id) const;

    // ActionScript 3 names: the class of a character id (0: the document
    // class), scenes by frame offset and labels by frame. Stored here;
    // binding them to classes is the AS3 layer's.
    void registerSymbolClass(int32_t id, const SwfString& className) override;
    const SwfString* symbolClass(int32_t id) const { return symbolClasses_.find(id); }
    void addScene(int32_t offset, const SwfString& name) override { scenes_.set(offset, name); }
    const SwfString* scene(int32_t offset) const { return scenes_.find(offset); }
    void addFrameLabel(int32_t frame, const SwfString& label) override {
        as3FrameLabels_.set(frame, label);
    }
    const SwfString* as3FrameLabel(int32_t frame) const { return as3FrameLabels_.find(frame); }

private:
    void dropRecord(ExecuteTag* tag, const char* kind);

    SwfArray<FrameLabel> labelList_;
    SwfHash<SwfString, int32_t, SwfStringKeyCaseless> exportIds_;
    struct ExportEntry {
        ExportKind kind = kExportCharacter;
        RefPtr<RefCounted> resource;
    };
    SwfHash<SwfString, ExportEntry, SwfStringKeyCaseless> exportKinds_;
    SwfArray<SwfString> exportOrder_;
    struct Import {
        int32_t id = 0;
        RefPtr<CharacterDefinition> definition;
    };
    SwfHash<SwfString, Import, SwfStringKeyExact> imports_;
    SwfHash<int32_t, RefPtr<RefCounted>> fonts_;
    SwfHash<int32_t, RefPtr<RefCounted>> sounds_;
    SwfHash<int32_t, SwfString> symbolClasses_;
    SwfHash<int32_t, SwfString> scenes_;
    SwfHash<int32_t, SwfString> as3FrameLabels_;
    Rect frameRect_;
    float frameRate_ = 30.0f;
    int32_t versionNumber_ = 0;
    int32_t framesLoaded_ = 0;
    int32_t bytesLoadedAt_ = 0;
    int32_t movieEnd_ = 0;
    int32_t sequenceNumber_ = 0;
    uint8_t debugId_[16] = {};
    SwfString url_;
    bool skipBitmapData_;
    bool skipGlyphShapes_;
    int64_t decodedPixels_ = 0;
    bool headerRead_ = false;
    bool compressedFile_ = false;
    bool stopLoading_ = false;
};

}  // namespace swf
