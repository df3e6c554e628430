#include "demo_overlay_movie.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/platform.h"
#include "ui/classlib/runtime.h"
#include "ui/display/shape_tessellator.h"
#include "ui/player/player.h"
#include "ui/script/character_handle.h"
#include "ui/script/host.h"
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

// The title menu's listener: the FS commands the movie sends and the
// pointer events its buttons receive go into the program's log as "[menu]"
// lines (a release handler's traces come through the host's log).
class RecordingMenuListener final : public swf::PlayerListener {
public:
    void onFSCommand(const char* command, const char* arguments) override {
        kqf::Console::Println("[menu] FSCommand %s (%s)", command, arguments);
    }
    void onMouseEvent(swf::PointerEvent& event) override {
        // Moves and hovers say nothing a golden trace should hold on to.
        if (event.type == swf::kPointerMove) {
            return;
        }
        kqf::Console::Println("[menu] pointer event %d on \"%s\", slot %d", event.type,
                              event.target != nullptr ? event.target->name().c_str() : "",
                              event.pointerIndex);
    }
};

// Hands the framework's touches and keys to the title menu one event at a
// time, as the device delivers them; the events go on to the other
// receivers.
class MenuInput final : public kqf::EventReceiver {
public:
    explicit MenuInput(swf::Player* player) : player_(player) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        switch (event.type) {
            case kqf::IET_TOUCHPAD_BEGAN:
            case kqf::IET_TOUCHPAD_MOVED:
            case kqf::IET_TOUCHPAD_ENDED:
            case kqf::IET_KEY_PRESSED:
            case kqf::IET_KEY_RELEASED:
                player_->onInputEvent(event);
                break;
            default:
                break;
        }
        return false;
    }

private:
    swf::Player* player_;
};

// The receivers' priority of the current menu.
constexpr int32_t kMenuInputPriority = 200;
// The behaviour flags the game gives its players: hits from the root clip,
// drags move the focus.
constexpr int32_t kGamePlayerFlags = 34;

struct DemoMovie {
    std::unique_ptr<DemoMovieHost> host;
    swf::RefPtr<swf::Player> player;
    // The AS2 title menu, when the bundle has one, with its listener and
    // its input receiver.
    swf::RefPtr<swf::Player> menu;
    RecordingMenuListener menuListener;
    std::unique_ptr<MenuInput> menuInput;
    // The runtime was started here (with the driver) and is shut down here.
    bool ownsRuntime = false;
};

constexpr const char* kTitleMenu = "title.swf";

// Loads the title menu over the whole screen (the game's viewport: the
// screen size, exact fit) with the game's flags; its input comes from the
// framework's receivers.
void StartTitleMenu(DemoMovie* movie, vertix::io::CFileSystem* files, int32_t screenWidth,
                    int32_t screenHeight) {
    if (files == nullptr || !files->fileExists(kTitleMenu)) {
        return;
    }
    swf::RefPtr<swf::Player> menu(new swf::Player());
    if (menu->load(kTitleMenu) == nullptr ||
        !menu->setViewport(0, 0, screenWidth, screenHeight, swf::Root::kExactFit)) {
        kqf::Console::Println("[ui] the title menu %s could not be shown", kTitleMenu);
        return;
    }
    menu->setFlags(kGamePlayerFlags);
    menu->setListener(&movie->menuListener);
    menu->advance(0, false);
    swf::CharacterHandle wholeMovie;
    menu->refreshTextFields(wholeMovie);
    movie->menu = menu;
    if (kqf::EventManager* events = kqf::GetEventManager()) {
        movie->menuInput = std::make_unique<MenuInput>(menu.get());
        events->AddEventReceiver(movie->menuInput.get(), kMenuInputPriority);
    }
    kqf::Console::Println("[menu] %s shown over %d x %d", kTitleMenu, screenWidth, screenHeight);
    // The AS3 panel, its recording native and its share of the macro join
    // the title menu here once the AS3 display objects dispatch events.
}

void StopTitleMenu(DemoMovie* movie) {
    if (movie->menuInput) {
        if (kqf::EventManager* events = kqf::GetEventManager()) {
            events->RemoveEventReceiver(movie->menuInput.get());
        }
        movie->menuInput.reset();
    }
    if (movie->menu) {
        movie->menu->unload();
        movie->menu.reset();
    }
}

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
        // One glyph cache of 2048 x 2048, as on the device.
        config.glyphCacheWidth = 2048;
        config.glyphCacheHeight = 2048;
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
    StartTitleMenu(movie.get(), files, screenWidth, screenHeight);
    gMovie = movie.release();
    return true;
}

void UpdateDemoOverlayMovie(int32_t deltaMs) {
    if (gMovie != nullptr && deltaMs >= 0) {
        gMovie->player->advance(deltaMs, false);
        if (gMovie->menu) {
            gMovie->menu->advance(deltaMs, false);
        }
    }
}

void DrawDemoOverlayMovie() {
    if (gMovie != nullptr) {
        gMovie->player->display();
        if (gMovie->menu) {
            gMovie->menu->display(0);
        }
    }
}

void StopDemoOverlayMovie() {
    if (gMovie == nullptr) {
        return;
    }
    StopTitleMenu(gMovie);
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
