/*
 * Reads the bodies of export, import, class-binding and streaming-sound tags and stores the
 * results on the definition being filled. The tag loop reaches these loaders by code, once
 * registerAssetTagLoaders has put them in the registry. Names and class bindings are accepted for
 * a whole movie only, while sound tags also work inside a sprite. Order in the file matters: an
 * export finds just the characters that earlier tags defined, and a sound block needs the stream
 * its head tag created. Imports go through one process-wide host, which has to be set before a
 * movie that imports is read.
 */
#include "ui/movie/asset_loaders.h"

#include <string>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Either callback may be null, so each is tested before it is called; without `open` every import
// ends in the log.
MovieImportHost gImportHost;

// The whole movie being read, or null inside a DefineSprite body (whose
// definition neither exports, imports nor binds classes).
MovieDefImpl* wholeMovie(MovieDefinitionSub* definition) {
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    return timeline != nullptr ? timeline->asMovieDefImpl() : nullptr;
}

// Reads `count` pairs of UI16 id and STRING name, handing each to `visit`;
// a list cut by its tag's end is logged and keeps the pairs before the cut.
template <class Visit>
void readIdNames(SwfStream& stream, const char* tagName, int32_t start, int32_t count,
                 Visit&& visit) {
    const int32_t overruns = stream.overruns();
    SwfString name;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = stream.readU16();
        stream.readString(name);
        // Tested before `visit`, so a half-read pair is never handed on. With a count of 5 and a
        // cut inside the third pair, two pairs have been visited and the log says 2 of 5.
        if (stream.overruns() != overruns) {
            logError("error: %s at %d is cut after %d of %d names\n", tagName, start, i, count);
            return;
        }
        visit(id, name);
    }
}

void loadExportAssets(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    MovieDefImpl* movie = wholeMovie(definition);
    if (movie == nullptr) {
        logError("can't export from sprite\n");
        return;
    }
    const int32_t start = stream.position();
    const int32_t count = stream.readU16();
    // The first table that knows the id decides the export kind, in the order font, character,
    // bitmap, sound; an id found in none is logged and the remaining pairs still load.
    readIdNames(stream, "ExportAssets", start, count, [movie](int32_t id, const SwfString& name) {
        // A font id may name a character as well: the font wins.
        if (RefCounted* font = movie->getFont(id)) {
            movie->exportResource(name, id, font, MovieDefImpl::kExportFont);
        } else if (CharacterDefinition* character = movie->getDefinition(id)) {
            movie->exportResource(name, id, character);
        } else if (BitmapDefinition* bitmap = movie->getBitmapDef(id)) {
            movie->exportResource(name, id, bitmap, MovieDefImpl::kExportBitmap);
            substituteHostTexture(name.c_str(), bitmap);
        } else if (RefCounted* sound = movie->getSound(id)) {
            movie->exportResource(name, id, sound, MovieDefImpl::kExportSound);
        } else {
            logError("export error: don't know how to export resource '%s'\n", name.c_str());
        }
    });
}

MovieDefImpl* openImport(PlayerContext* context, const char* url) {
    return gImportHost.open != nullptr ? gImportHost.open(context, url) : nullptr;
}

void loadImportAssets(SwfStream& stream, int32_t code, MovieDefinitionSub* definition) {
    MovieDefImpl* movie = wholeMovie(definition);
    if (movie == nullptr) {
        return;
    }
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    SwfString url;
    stream.readString(url);
    // Code 71 has two more bytes between the url and the count; unless they are skipped, the count
    // would be read from them.
    if (code == 71) {
        stream.readU8();
        stream.readU8();
    }
    const int32_t count = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: ImportAssets at %d is cut by its tag's end\n", start);
        return;
    }
    PlayerContext* context = definition->playerContext();
    MovieDefImpl* source = openImport(context, url.c_str());
    // Second try, below the host's work folder. The two strings are joined as they are, so the
    // folder must bring its own separator: "ui/" and "lib.swf" give "ui/lib.swf".
    if (source == nullptr && gImportHost.workDir != nullptr) {
        const SwfString folder = gImportHost.workDir(context);
        if (!folder.empty()) {
            const std::string joined = std::string(folder.c_str()) + url.c_str();
            source = openImport(context, joined.c_str());
        }
    }
    // A movie that names itself as its source is turned away like one that cannot be opened.
    if (source == nullptr || source == movie) {
        logError("can't import movie from url %s\n", url.c_str());
        return;
    }
    // Holds a reference for the rest of the function, so the source outlives the loops that use
    // it.
    RefPtr<MovieDefImpl> keep(source);
    if (count == 0) {
        // Everything the source exports, under its exported names.
        const SwfArray<SwfString>& names = source->exportNames();
        for (int32_t i = 0; i < names.size(); ++i) {
            movie->addImport(source, source->exportId(names[i]), names[i]);
        }
        return;
    }
    readIdNames(
        stream, "ImportAssets", start, count,
        [movie, source](int32_t id, const SwfString& name) { movie->addImport(source, id, name); });
}

// Names are kept for binding once the entry scripts have defined the
// classes; a cut tag keeps the pairs read before it.
void loadSymbolClass(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    MovieDefImpl* movie = wholeMovie(definition);
    if (movie == nullptr) {
        logError("error: SymbolClass in a sprite is dropped: only the movie binds classes\n");
        return;
    }
    const int32_t start = stream.position();
    const int32_t count = stream.readU16();
    readIdNames(stream, "SymbolClass", start, count, [movie](int32_t id, const SwfString& name) {
        movie->addSymbolBinding(id, name);
        movie->registerSymbolClass(id, name);
        // Only a bitmap already in the dictionary can take the host's texture here; for other ids
        // the binding alone is kept.
        if (BitmapDefinition* bitmap = movie->getBitmapDef(id)) {
            substituteHostTexture(name.c_str(), bitmap);
        }
    });
}

void loadSoundStreamHead(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    stream.readU8();  // playback settings
    // Four fields share one byte, high bits first: 0x2B is 0010 10 1 1, so format 2, rate code 2
    // (22050 Hz), sample size bit 1 and stereo.
    const uint32_t format = stream.readUInt(4);
    const uint32_t rate = stream.readUInt(2);
    stream.readUInt(1);  // sample size
    const bool stereo = stream.readUInt(1) != 0;
    const uint32_t sampleCount = stream.readU16();
    if (format == 2) {
        stream.readS16();  // latency seek
    }
    // Without a handler the stream id stays as it was, and the block loader ignores blocks while
    // that id is negative.
    SoundHandler* handler = usableSoundHandler();
    if (handler == nullptr) {
        return;
    }
    definition->streamSoundId = handler->createStreamingSound(
        static_cast<uint8_t>(format), soundRateHz(static_cast<int32_t>(rate)), stereo, sampleCount);
    definition->streamSoundFormat = static_cast<int32_t>(format);
}

void loadSoundStreamBlock(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    if (definition->streamSoundId < 0) {
        return;
    }
    // Set by the first block alone. The count of frames already closed is the zero-based index of
    // the one being loaded: after three ShowFrame tags it is 3.
    if (definition->streamStartFrame == -1) {
        SpriteDefinition* timeline = definition->asSpriteDefinition();
        definition->streamStartFrame = timeline != nullptr ? timeline->loadedFrames() : 0;
    }
    // MP3 blocks open with a sample count and a seek offset, four bytes that are not sound data
    // and must not reach the handler.
    if (definition->streamSoundFormat == 2) {
        stream.readU16();
        stream.readS16();
    }
    // What remains of the tag after those fields; a block holding nothing more is dropped before a
    // buffer is filled.
    const int64_t n = static_cast<int64_t>(stream.getTagEndPosition()) - stream.position();
    if (n <= 0) {
        return;
    }
    // A compressed movie's tag ends where its header claims, not where its
    // data does: the block grows by the bytes that arrive.
    ByteBuffer data;
    if (stream.readAppending(data, n)) {
        if (SoundHandler* handler = usableSoundHandler()) {
            handler->appendStreamData(definition->streamSoundId, data.data(), data.size());
        }
    }
}

}  // namespace

// Replaces both callbacks at once, so one left null in `host` is switched off.
void setMovieImportHost(const MovieImportHost& host) {
    gImportHost = host;
}

int32_t soundRateHz(int32_t code) {
    static const int32_t kRates[4] = {5512, 11025, 22050, 44100};
    // The mask keeps the index inside the table for any code: 2 gives 22050, and so does 6.
    return kRates[code & 3];
}

// Codes that share a loader differ little or not at all in layout; loadImportAssets tells 57 from
// 71 by the code it is passed.
void registerAssetTagLoaders() {
    registerTagLoader(18, loadSoundStreamHead);
    registerTagLoader(19, loadSoundStreamBlock);
    registerTagLoader(45, loadSoundStreamHead);
    registerTagLoader(56, loadExportAssets);
    registerTagLoader(57, loadImportAssets);
    registerTagLoader(71, loadImportAssets);
    registerTagLoader(76, loadSymbolClass);
}

}  // namespace swf
