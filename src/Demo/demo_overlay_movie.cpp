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
#include "ui/script/function_call.h"
#include "ui/script_objects/builtin_registry.h"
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
        // Most of the runtime's error lines say "error:" themselves.
        if (level != 0 && line.compare(0, 7, "error: ") == 0) {
            line.erase(0, 7);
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
    // `who` names the movie in its lines ("" for the title menu).
    explicit RecordingMenuListener(const char* who = "") : who_(who) {}
    void onFSCommand(const char* command, const char* arguments) override {
        kqf::Console::Println("[menu] FSCommand %s (%s)", command, arguments);
    }
    void onMouseEvent(swf::PointerEvent& event) override {
        // Moves and hovers say nothing a golden trace should hold on to.
        if (event.type == swf::kPointerMove) {
            return;
        }
        kqf::Console::Println("[menu] %spointer event %d on \"%s\", slot %d", who_, event.type,
                              event.target != nullptr ? event.target->name().c_str() : "",
                              event.pointerIndex);
    }

private:
    const char* who_;
};

// The native the AS3 panel calls on a click: its arguments go into the
// program's log.
void RecordPanelNative(swf::FunctionCall& call) {
    std::string line;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        line += (i > 0 ? ", " : "");
        line += call.arg(i).toString().c_str();
    }
    kqf::Console::Println("[menu] native recordPanel(%s)", line.c_str());
}

// Hands the framework's touches and keys to a menu movie one event at a
// time, as the device delivers them; the events go on to the other
// receivers. A movie given a screen rectangle hears only the touches that
// begin inside it (the player ignores the moves and ends of touches it
// never saw begin).
class MenuInput final : public kqf::EventReceiver {
public:
    explicit MenuInput(swf::Player* player) : player_(player) {}
    MenuInput(swf::Player* player, int32_t x, int32_t y, int32_t width, int32_t height)
        : player_(player), bounded_(true), x_(x), y_(y), width_(width), height_(height) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        switch (event.type) {
            case kqf::IET_TOUCHPAD_BEGAN:
                if (!bounded_ || beganInside(static_cast<const kqf::TouchEvent&>(event))) {
                    player_->onInputEvent(event);
                }
                break;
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
    bool beganInside(const kqf::TouchEvent& touch) const {
        const int32_t px = kqf::PositionX(touch.position);
        const int32_t py = kqf::PositionY(touch.position);
        return px >= x_ && px < x_ + width_ && py >= y_ && py < y_ + height_;
    }

    swf::Player* player_;
    bool bounded_ = false;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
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
    // The AS3 panel beside it, with its own listener and input.
    swf::RefPtr<swf::Player> panel;
    RecordingMenuListener panelListener{"panel "};
    std::unique_ptr<MenuInput> panelInput;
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
    // A movie that does not load has said why in an error line of its own;
    // the menu says that it is not shown.
    if (menu->load(kTitleMenu) == nullptr) {
        kqf::Console::Println("[ui] error: the title menu is not shown: %s did not load",
                              kTitleMenu);
        return;
    }
    if (!menu->setViewport(0, 0, screenWidth, screenHeight, swf::Root::kExactFit)) {
        kqf::Console::Println(
            "[ui] error: the title menu %s is not shown: a %d x %d screen has "
            "no area",
            kTitleMenu, screenWidth, screenHeight);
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
}

constexpr const char* kPanel = "panel.swf";
// The panel's screen rectangle: 400 x 200 pixels in the top right corner.
constexpr int32_t kPanelWidth = 400;
constexpr int32_t kPanelHeight = 200;
constexpr int32_t kPanelMargin = 16;
// The panel steps one frame of its 30 a second per game frame rather than by
// the frame's measured time, so that its timers and clips fire on the same
// frame in every run and update mode (its traces are part of the demo's
// golden text).
constexpr int32_t kPanelStepMs = 33;

// Loads the AS3 panel into the screen's top right corner with the game's
// flags and its recording native.
void StartPanel(DemoMovie* movie, vertix::io::CFileSystem* files, int32_t screenWidth) {
    if (files == nullptr || !files->fileExists(kPanel)) {
        return;
    }
    swf::registerNativeFunction("recordPanel", RecordPanelNative);
    const int32_t x = screenWidth - kPanelWidth - kPanelMargin;
    const int32_t y = kPanelMargin;
    swf::RefPtr<swf::Player> panel(new swf::Player());
    if (panel->load(kPanel) == nullptr) {
        kqf::Console::Println("[ui] error: the panel is not shown: %s did not load", kPanel);
        return;
    }
    if (!panel->setViewport(x, y, kPanelWidth, kPanelHeight, swf::Root::kExactFit)) {
        kqf::Console::Println(
            "[ui] error: the panel %s is not shown: its place on the screen "
            "has no area",
            kPanel);
        return;
    }
    panel->setFlags(kGamePlayerFlags);
    panel->setListener(&movie->panelListener);
    panel->advance(0, false);
    movie->panel = panel;
    if (kqf::EventManager* events = kqf::GetEventManager()) {
        movie->panelInput =
            std::make_unique<MenuInput>(panel.get(), x, y, kPanelWidth, kPanelHeight);
        events->AddEventReceiver(movie->panelInput.get(), kMenuInputPriority);
    }
    kqf::Console::Println("[menu] %s shown at %d, %d", kPanel, x, y);
}

// Takes a menu movie's input receiver off the framework, then unloads it.
void StopMenuMovie(swf::RefPtr<swf::Player>& player, std::unique_ptr<MenuInput>& input) {
    if (input) {
        if (kqf::EventManager* events = kqf::GetEventManager()) {
            events->RemoveEventReceiver(input.get());
        }
        input.reset();
    }
    if (player) {
        player->unload();
        player.reset();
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
        kqf::Console::Println("[ui] error: the overlay is not shown: %s did not load", name);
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
    StartPanel(movie.get(), files, screenWidth);
    gMovie = movie.release();
    return true;
}

void UpdateDemoOverlayMovie(int32_t deltaMs) {
    if (gMovie != nullptr && deltaMs >= 0) {
        gMovie->player->advance(deltaMs, false);
        if (gMovie->menu) {
            gMovie->menu->advance(deltaMs, false);
        }
        if (gMovie->panel) {
            gMovie->panel->advance(kPanelStepMs, false);
        }
    }
}

void DrawDemoOverlayMovie() {
    if (gMovie != nullptr) {
        gMovie->player->display();
        if (gMovie->menu) {
            gMovie->menu->display(0);
        }
        if (gMovie->panel) {
            gMovie->panel->display(0);
        }
    }
}

void StopDemoOverlayMovie() {
    if (gMovie == nullptr) {
        return;
    }
    StopMenuMovie(gMovie->panel, gMovie->panelInput);
    StopMenuMovie(gMovie->menu, gMovie->menuInput);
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
