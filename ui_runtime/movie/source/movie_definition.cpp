/*
 * Loads a movie tag by tag and keeps what its tags define by name, id and frame. read hands the
 * file to a MovieSource, which parses the header, and readFrom then walks the tags, passing those
 * other than ShowFrame to the loader found for their code. framesLoaded_ ties the steps together:
 * it rises at each ShowFrame, labels are filed under its current value, and it decides whether
 * control records and init actions are still accepted. Exports, imports and labels can be looked
 * up once the call that adds them has run.
 */
#include "ui/movie/movie_definition.h"

#include <cmath>
#include <cstring>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {

namespace {

constexpr int32_t kTagEnd = 0;
constexpr int32_t kTagShowFrame = 1;

int32_t gMovieDefinitionsMade = 0;

}  // namespace

MovieDefImpl::MovieDefImpl(PlayerContext* context, RefCounted* contextOwner, bool skipBitmapData,
                           bool skipGlyphShapes, const char* url)
    : url_(url ? url : ""), skipBitmapData_(skipBitmapData), skipGlyphShapes_(skipGlyphShapes) {
    setContext(context, contextOwner);
    setMovie(this);
    sequenceNumber_ = ++gMovieDefinitionsMade;
}

MovieDefImpl::~MovieDefImpl() {
    stopLoading_ = true;
    giveBackMoviePixels(decodedPixels_);
}

// Rounded up, so a frame from 0 to 549.2 gives 550, while stageWidth keeps the unrounded 549.2.
float MovieDefImpl::getWidth() const {
    return std::ceil(frameRect_.xMax - frameRect_.xMin);
}

float MovieDefImpl::getHeight() const {
    return std::ceil(frameRect_.yMax - frameRect_.yMin);
}

void MovieDefImpl::read(SwfFile* file) {
    // The source owns the file and the readers over it from here on; they
    // go when it does, on every path out of this function.
    MovieSource source;
    if (!source.adopt(file)) {
        return;
    }
    readFrom(source);
}

void MovieDefImpl::readFrom(MovieSource& source) {
    headerRead_ = true;
    compressedFile_ = source.header().compressed;
    const MovieHeader& header = source.header();
    SwfStream& stream = source.stream();
    versionNumber_ = header.version;
    setVersion(header.version);
    frameRect_ = header.frameSize;
    frameRate_ = header.frameRate;
    // A header that declares no frames still gets one; with a count of 0 the checks against
    // frameCount() below would drop every record and label.
    setFrameCount(header.frameCount > 0 ? header.frameCount : 1);
    stageWidth = frameRect_.xMax - frameRect_.xMin;
    stageHeight = frameRect_.yMax - frameRect_.yMin;
    movieEnd_ = stream.movieEnd();
    bytesTotal = movieEnd_;
    bytesLoadedAt_ = stream.position();

    // stopLoading_ is looked at between tags, so a loader that is already running finishes its tag
    // first.
    while (stream.position() < stream.movieEnd() && !stopLoading_) {
        const int32_t tagStart = stream.position();
        int32_t length = 0;
        const int32_t code = stream.openTag(&length);
        if (code < 0) {
            // The data ends inside a tag header: nothing more to load.
            logError("error: movie '%s' ends inside the tag header at %d\n", url_.c_str(),
                     tagStart);
            break;
        }
        if (stream.lastTagCut()) {
            // A length that passes the movie's end (or wraps round the
            // 32-bit positions) leaves no trustworthy place for the next
            // tag: what was loaded before it stays.
            logError(
                "error: tag %d at %d claims %u bytes past the end of the movie; loading stops\n",
                code, tagStart, static_cast<uint32_t>(length));
            // openTag has already cut this tag's end back to the end of the data around it, so
            // closing it moves there and not to the claimed length.
            stream.closeTag();
            break;
        }
        if (code == kTagShowFrame) {
            ++framesLoaded_;
            // Surplus ShowFrame tags are counted but not shown. With 2 declared frames, a third
            // one raises framesLoaded_ to 3 and showFrame is skipped.
            if (framesLoaded_ <= frameCount()) {
                showFrame();
            }
            isStillLoading();
            stream.closeTag();
        } else {
            TagLoader loader = nullptr;
            if (findTagLoader(code, &loader)) {
                loader(stream, code, this);
            } else {
                logMessage("*** no tag loader for type %d\n", code);
            }
            // Closing moves the stream to the tag's end however much the loader read, so a loader
            // that reads too little, or a tag without a loader, does not shift the start of the
            // next tag.
            stream.closeTag();
            if (code == kTagEnd && stream.position() != stream.movieEnd()) {
                logMessage(
                    "warning: hit stream-end tag, but not at the end of the file yet; stopping "
                    "for safety\n");
                bytesLoadedAt_ = stream.position();
                break;
            }
        }
        bytesLoadedAt_ = stream.position();
    }
    bytesLoaded = bytesLoadedAt_;
    setAuxLoader(nullptr);
    freePlaceTables();
    // Records after the last ShowFrame belong to the frame being loaded.
    finishLoading(frameCount());
}

// A frame at or past the count, or one without a list, yields the shared empty list, so the caller
// can walk the result without a null check.
const SwfArray<ExecuteTag*>& MovieDefImpl::getPlaylist(int32_t frame) const {
    const SwfArray<ExecuteTag*>* list = frame < frameCount() ? frameTags(frame) : nullptr;
    return list ? *list : emptyPlaylist();
}

const SwfArray<ExecuteTag*>& MovieDefImpl::getInitActions(int32_t frame) const {
    const SwfArray<ExecuteTag*>* list = frame < frameCount() ? initActions(frame) : nullptr;
    return list ? *list : emptyPlaylist();
}

// Ends the life of a record that no frame will hold; the caller must not touch the tag afterwards.
void MovieDefImpl::dropRecord(ExecuteTag* tag, const char* kind) {
    logError("error: %s after the movie's %d declared frames is dropped\n", kind, frameCount());
    // The record's memory is the context arena's; only its destructor runs.
    tag->~ExecuteTag();
}

void MovieDefImpl::addExecuteTag(ExecuteTag* tag) {
    // framesLoaded_ is the zero-based index of the frame being loaded. With 3 frames, the third
    // ShowFrame makes it 3, and a record that comes after that has no frame to go to.
    if (framesLoaded_ >= frameCount()) {
        dropRecord(tag, "control record");
        return;
    }
    SpriteDefinition::addExecuteTag(tag);
}

void MovieDefImpl::addInitAction(int32_t spriteId, ExecuteTag* tag) {
    if (framesLoaded_ >= frameCount()) {
        dropRecord(tag, "init action");
        return;
    }
    SpriteDefinition::addInitAction(spriteId, tag);
}

void MovieDefImpl::addFrameName(const SwfString& label) {
    const int32_t frame = framesLoaded_;
    if (frame >= frameCount()) {
        logError("error: frame label '%s' after the movie's %d declared frames is dropped\n",
                 label.c_str(), frameCount());
        return;
    }
    // The label is stored twice: addLabel serves the lookup from name to frame, and labelList_
    // keeps the entries that getFrameLabels hands out.
    addLabel(label, frame);
    FrameLabel entry;
    entry.name = label;
    entry.frame = frame;
    labelList_.push_back(entry);
}

bool MovieDefImpl::getLabeledFrame(const SwfString& name, int32_t* frame) const {
    const int32_t found = frameOfLabel(name);
    if (found < 0) {
        return false;
    }
    if (frame) {
        *frame = found;
    }
    return true;
}

void MovieDefImpl::getFrameLabels(SwfArray<FrameLabel>& out) const {
    out = labelList_;
    // Insertion sort: stable, and label lists are short.
    for (int32_t i = 1; i < out.size(); ++i) {
        // Taken as a copy because the shifting below overwrites out[i]. The strict comparison
        // leaves labels of one frame in the order they were added: frames 5, 2, 5 become 2, 5, 5
        // with the first 5 still ahead.
        FrameLabel moving = out[i];
        int32_t j = i;
        while (j > 0 && out[j - 1].frame > moving.frame) {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = moving;
    }
}

// The caller must supply at least sizeof(debugId_) readable bytes, since no length is passed.
void MovieDefImpl::setDebugId(const uint8_t* id16) {
    std::memcpy(debugId_, id16, sizeof(debugId_));
}

// A character goes into the base class's export table as well as the tables here; other kinds of
// resource use the overload below and skip the first step.
void MovieDefImpl::exportResource(const SwfString& name, int32_t id,
                                  CharacterDefinition* definition) {
    addExport(name, definition);
    exportResource(name, id, definition, kExportCharacter);
}

void MovieDefImpl::exportResource(const SwfString& name, int32_t id, RefCounted* resource,
                                  ExportKind kind) {
    // This test must come before the set below, which would make each name look known. A name
    // exported again takes the new id and resource but keeps its first place in exportOrder_.
    if (exportIds_.find(name) == nullptr) {
        exportOrder_.push_back(name);
    }
    exportIds_.set(name, id);
    ExportEntry entry;
    entry.kind = kind;
    entry.resource = RefPtr<RefCounted>(resource);
    exportKinds_.set(name, entry);
}

bool MovieDefImpl::exportKind(const SwfString& name, ExportKind* kind) const {
    const ExportEntry* found = exportKinds_.find(name);
    if (found == nullptr) {
        return false;
    }
    if (kind) {
        *kind = found->kind;
    }
    return true;
}

// The first import of a name wins. A name the source does not export yet leaves no entry, so a
// later call can still succeed; once found, the definition is held here and does not follow later
// changes to the source's exports.
void MovieDefImpl::addImport(MovieDefImpl* source, int32_t id, const SwfString& name) {
    if (source == nullptr || imports_.find(name) != nullptr) {
        return;
    }
    CharacterDefinition* found = source->getExportedResource(name);
    if (found == nullptr) {
        return;
    }
    Import entry;
    entry.id = id;
    entry.definition = RefPtr<CharacterDefinition>(found);
    imports_.insert(name, entry);
}

// On a miss the result is null and *id is left as it was.
CharacterDefinition* MovieDefImpl::getImport(const SwfString& name, int32_t* id) const {
    const Import* found = imports_.find(name);
    if (found == nullptr) {
        return nullptr;
    }
    if (id) {
        *id = found->id;
    }
    return found->definition.get();
}

RefCounted* MovieDefImpl::getFont(int32_t id) const {
    const RefPtr<RefCounted>* found = fonts_.find(id);
    return found ? found->get() : nullptr;
}

RefCounted* MovieDefImpl::getSound(int32_t id) const {
    const RefPtr<RefCounted>* found = sounds_.find(id);
    return found ? found->get() : nullptr;
}

void MovieDefImpl::registerSymbolClass(int32_t id, const SwfString& className) {
    symbolClasses_.set(id, className);
}

}  // namespace swf
