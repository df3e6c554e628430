#include "demo_overlay_movie.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kqf/console.h"
#include "ui/display/shape_tessellator.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script/runtime.h"
#include "ui/script/timeline.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// Movies are small; a file claiming more is refused before any buffer
// exists.
constexpr int64_t kMaxMovieBytes = 64 << 20;
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// The runtime's host for the demo: files come from the game's file system
// (by the base names the game ships), log lines go to the console.
class DemoMovieHost final : public swf::HostInterface {
public:
    explicit DemoMovieHost(vertix::io::CFileSystem* files) : files_(files) {}

    // The overlay's title font: Debian's DejaVu Sans in the style asked.
    bool findFontFile(const swf::FontFileRequest& request, swf::FontFileResult& result) override {
        static const char* const kFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                              "DejaVuSans-Oblique.ttf",
                                              "DejaVuSans-BoldOblique.ttf"};
        result.path =
            std::string(kFontFolder) + kFiles[(request.bold ? 1 : 0) + (request.italic ? 2 : 0)];
        return true;
    }

    swf::HostFile* openFile(const char* path, const char* mode) override {
        // Font files live outside the game's data: only that one folder is
        // served from the disk, and no path climbing out of it.
        if (path != nullptr && std::strncmp(path, kFontFolder, std::strlen(kFontFolder)) == 0 &&
            std::strstr(path, "..") == nullptr) {
            return swf::openStdioFile(path, mode);
        }
        if (files_ == nullptr || path == nullptr || !files_->fileExists(path)) {
            return nullptr;
        }
        vertix::Ref<vertix::io::IReadFile> file = files_->createAndOpenFile(path);
        if (!file) {
            return nullptr;
        }
        const int64_t size = file->getSize();
        if (size < 0 || size > kMaxMovieBytes) {
            kqf::Console::Println("[ui] %s: %lld bytes is more than a movie may have", path,
                                  static_cast<long long>(size));
            return nullptr;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (size > 0 &&
            file->read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
            return nullptr;
        }
        return swf::openMemoryFile(std::move(bytes));
    }

    void log(int32_t level, const char* text) override {
        std::string line = text != nullptr ? text : "";
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        kqf::Console::Println(level == 0 ? "[ui] %s" : "[ui] error: %s", line.c_str());
    }

private:
    vertix::io::CFileSystem* files_;
};

struct DemoMovie {
    std::unique_ptr<DemoMovieHost> host;
    swf::RefPtr<swf::Player> player;
    // The runtime was started here (with the driver) and is shut down here.
    bool ownsRuntime = false;
};

DemoMovie* gMovie = nullptr;

}  // namespace

bool StartDemoOverlayMovie(vertix::io::CFileSystem* files, const char* name, int32_t screenWidth,
                           int32_t screenHeight, vertix::video::IVideoDriver* driver) {
    StopDemoOverlayMovie();
    auto movie = std::make_unique<DemoMovie>();
    movie->host = std::make_unique<DemoMovieHost>(files);
    swf::setHostInterface(movie->host.get());
    if (driver != nullptr && !swf::swfRuntimeStarted()) {
        swf::RuntimeConfig config;
        config.host = movie->host.get();
        config.render.driver = driver;
        swf::initSwfRuntime(config);
        movie->ownsRuntime = true;
    }
    // The game's shapes are drawn with anti-aliased fill edges; shapes are
    // tessellated when first drawn, so the setting holds from the first load.
    swf::setFillEdgeAntialiasing(true);
    movie->player = new swf::Player();
    if (movie->player->load(name) == nullptr) {
        kqf::Console::Println("[ui] the movie %s could not be loaded", name);
        movie->player.reset();
        if (movie->ownsRuntime) {
            swf::shutdownSwfRuntime();
        }
        swf::setHostInterface(nullptr);
        return false;
    }
    // The overlay keeps its own pixel size in the screen's top left corner,
    // whatever the screen's size.
    if (swf::Root* root = movie->player->currentRoot()) {
        root->setAlign(swf::Root::kAlignTop | swf::Root::kAlignLeft);
    }
    if (!movie->player->setViewport(0, 0, screenWidth, screenHeight, swf::Root::kNoScale)) {
        kqf::Console::Println("[ui] a %d x %d screen has no area for %s", screenWidth, screenHeight,
                              name);
        movie->player.reset();
        if (movie->ownsRuntime) {
            swf::shutdownSwfRuntime();
        }
        swf::setHostInterface(nullptr);
        return false;
    }
    gMovie = movie.release();
    return true;
}

void UpdateDemoOverlayMovie(int32_t deltaMs) {
    if (gMovie != nullptr && deltaMs >= 0) {
        gMovie->player->advance(deltaMs, false);
    }
}

void DrawDemoOverlayMovie() {
    if (gMovie != nullptr) {
        gMovie->player->display();
    }
}

void StopDemoOverlayMovie() {
    if (gMovie == nullptr) {
        return;
    }
    gMovie->player.reset();
    if (gMovie->ownsRuntime) {
        swf::shutdownSwfRuntime();
    }
    swf::setHostInterface(nullptr);
    delete gMovie;
    gMovie = nullptr;
}

bool DemoOverlayMovieRunning() {
    return gMovie != nullptr;
}
