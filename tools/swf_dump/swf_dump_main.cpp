// swf_dump [--archive ZIP | --folder DIR] PATH
//
// Prints a movie as the UI runtime loads it: the movie definition is read by
// MovieDefImpl::read through the runtime's tag-loader registry (with the
// script runtime's loaders installed, as a player has them), opened by the
// runtime host's file opener (a host over a zip archive or a folder). Each
// tag handed to a loader is printed with the position of its body and its
// length, codes without a loader give the runtime's own "no tag loader" line,
// and the runtime's log lines stand where they were written. After the walk:
// the header, the frames with their record counts, the labels and the
// dictionary. Everything goes to stdout, so the output shows the order in
// which things happened. Exit status 1 when the movie cannot be opened or
// has no SWF header.
#include <cstdio>
#include <cstring>
#include <string>

#include "kqtools/zip_host_file.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/player_context.h"

namespace {

class DumpHost final : public swf::HostInterface {
public:
    explicit DumpHost(const kqtools::MovieFiles& files) : files_(files) {}
    swf::HostFile* openFile(const char* path, const char*) override { return files_.Open(path); }
    void log(int32_t level, const char* text) override {
        std::printf("%s%s", level == 1 ? "log! " : "log: ", text);
    }

private:
    const kqtools::MovieFiles& files_;
};

constexpr int32_t kCodes = 1024;
swf::TagLoader gRuntimeLoaders[kCodes] = {};

// Stands in for every code: prints the tag, then does what the runtime's
// registry would have done with it.
void traceTag(swf::SwfStream& stream, int32_t code, swf::MovieDefinitionSub* definition) {
    const int32_t body = stream.getPosition();
    const char* name = swf::tagName(code);
    std::printf("tag %d%s%s at %d, %d bytes\n", code, name ? " " : "", name ? name : "", body,
                stream.getTagEndPosition() - body);
    const swf::TagLoader loader = code >= 0 && code < kCodes ? gRuntimeLoaders[code] : nullptr;
    if (loader) {
        loader(stream, code, definition);
    } else {
        swf::logMessage("*** no tag loader for type %d\n", code);
    }
}

void installTracing() {
    swf::installTimelineTagLoaders();
    swf::registerTagLoaders();
    for (int32_t code = 0; code < kCodes; ++code) {
        if (code == 1) {
            continue;  // ShowFrame is the loop's own
        }
        swf::TagLoader loader = nullptr;
        gRuntimeLoaders[code] = swf::findTagLoader(code, &loader) ? loader : nullptr;
        swf::registerTagLoader(code, traceTag);
    }
}

void printSummary(swf::MovieDefImpl& movie) {
    const swf::Rect& r = movie.getFrameRect();
    std::printf("header: %s version %d, end of movie at %d\n",
                movie.compressedFile() ? "CWS" : "FWS", movie.getVersion(), movie.getBytesTotal());
    std::printf("stage: [%g %g %g %g] pixels, %g x %g\n", r.xMin, r.xMax, r.yMin, r.yMax,
                movie.getWidth(), movie.getHeight());
    std::printf("rate: %g frames per second\n", movie.getFrameRate());
    if (movie.usesActionScript3 || movie.hasMetadata) {
        std::printf("attributes:%s%s\n", movie.usesActionScript3 ? " ActionScript 3" : "",
                    movie.hasMetadata ? " metadata" : "");
    }
    std::printf("loaded: %d of %d bytes, %d ShowFrame tags for %d frames\n", movie.getBytesLoaded(),
                movie.getBytesTotal(), movie.getFramesLoaded(), movie.getFrameCount());
    for (int32_t frame = 0; frame < movie.getFrameCount(); ++frame) {
        const int32_t records = movie.getPlaylist(frame).size();
        const int32_t inits = movie.getInitActions(frame).size();
        if (records || inits) {
            std::printf("frame %d: %d records, %d init actions\n", frame, records, inits);
        }
    }
    swf::SwfArray<swf::MovieDefImpl::FrameLabel> labels;
    movie.getFrameLabels(labels);
    for (const swf::MovieDefImpl::FrameLabel& label : labels) {
        std::printf("label \"%s\": frame %d\n", label.name.c_str(), label.frame);
    }
    static const uint8_t kNoId[16] = {};
    if (std::memcmp(movie.debugId(), kNoId, sizeof(kNoId)) != 0) {
        std::printf("debug id:");
        for (int i = 0; i < 16; ++i) {
            std::printf(" %02x", movie.debugId()[i]);
        }
        std::printf("\n");
    }
    for (int32_t id = 0; id < 65536; ++id) {
        if (swf::CharacterDefinition* d = movie.getDefinition(id)) {
            std::printf("character %d: kind %d\n", id, d->definitionKind());
        }
        if (movie.getBitmapDef(id) != nullptr) {
            std::printf("bitmap %d\n", id);
        }
        if (const swf::SwfString* name = movie.symbolClass(id)) {
            std::printf("symbol class %d: %s\n", id, name->c_str());
        }
        if (const swf::SwfString* name = movie.scene(id)) {
            std::printf("scene at frame %d: %s\n", id, name->c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string archive;
    std::string path;
    kqtools::MovieFiles files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            archive = argv[++i];
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            files.folder = argv[++i];
        } else {
            path = argv[i];
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: swf_dump [--archive ZIP | --folder DIR] PATH\n");
        return 1;
    }
    if (!archive.empty() && !files.OpenArchive(archive.c_str(), "swf_dump")) {
        return 1;
    }
    DumpHost host(files);
    swf::setHostInterface(&host);
    installTracing();
    int status = 0;
    swf::SwfFile* file = swf::openHostFile(path.c_str(), "rb");
    if (file->error()) {
        std::fprintf(stderr, "swf_dump: cannot open %s\n", path.c_str());
        delete file;
        status = 1;
    } else {
        // The context holds the arena the control records live in.
        swf::RefPtr<swf::PlayerContext> context(new swf::PlayerContext(nullptr));
        swf::RefPtr<swf::MovieDefImpl> movie(
            new swf::MovieDefImpl(context.get(), false, false, path.c_str()));
        movie->read(file);
        if (movie->headerRead()) {
            printSummary(*movie);
        } else {
            std::fprintf(stderr, "swf_dump: %s has no SWF header\n", path.c_str());
            status = 1;
        }
    }
    std::fflush(stdout);
    swf::clearTagLoaders();
    swf::setHostInterface(nullptr);
    return status;
}
