// Process entry: checks the command line (program_options.h), the sandbox and
// the screenshot path before anything runs, makes the install's device
// identity, builds the framework's host and runs the platform's application
// loop with the game's delegate class and the real game, which shows the
// demo's runs the command line asks for (demo_runs.h).
//
// Exit status: 0 when the run went as asked; 1 when the sandbox or the
// screenshot could not be used, or a functional test failed; 2 for a command
// line that is refused; kContentExitStatus when the sandbox holds no bundle
// or content failed to load.
#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "KQSocialLib/FacebookSNSWrapper.h"
#include "KQSocialLib/GameAPISNSWrapper.h"
#include "KQSocialLib/GameCenterKQSocialLib.h"
#include "KQSocialLib/KQLiveKQSocialLib.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"
#include "KQSocialLib/SinaWeiboSNSWrapper.h"
#include "KQSocialLib/TwitterSNSWrapper.h"
#include "Nimbra/HalvorinID.h"
#include "Nimbra/NimbraLog.h"
#include "application.h"
#include "bundle_check.h"
#include "content.h"
#include "demo_runs.h"
#include "game_online_session.h"
#include "game_shop_host.h"
#include "internal/Console.h"
#include "kqf/app_delegate.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "kqf/host.h"
#include "library_log.h"
#include "platform/application.h"
#include "platform/audio_unit.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/settings.h"
#include "platform/social/game_kit.h"
#include "program_options.h"
#include "screenshot.h"
#include "section_packing.h"
#include "sonmo/sonmo.h"
#include "swf_host.h"

namespace {

veld2::ProgramOptions gOptions;
// The demo the game runs, which may end the run before its frames.
const CDemoRuns* gDemo = nullptr;
bool gWroteScreenshot = false;
size_t gFrameShotsWritten = 0;
platform::Image gStrip;
bool gWroteStrip = false;

// The strip's frames are captured like the screenshot: asked for the frame
// before, read once presented. Written after its last frame.
void TakeStripFrame(int64_t frame, platform::Drawable& drawable) {
    const std::vector<int64_t>& frames = gOptions.stripFrames;
    for (size_t slot = 0; slot < frames.size(); ++slot) {
        if (frame == frames[slot] - 1) {
            drawable.RequestCapture();
        } else if (frame == frames[slot]) {
            veld2::AddStripFrame(drawable.LastCapture(), slot, frames.size(), gStrip);
        }
    }
    if (frame != frames.back()) {
        return;
    }
    gWroteStrip = !gStrip.Empty() && platform::WritePng(gOptions.stripPng, gStrip);
    if (gWroteStrip) {
        kqf::Console::Println("[kqf] wrote the strip of %zu frames to %s", frames.size(),
                              gOptions.stripPng.c_str());
    } else {
        std::fprintf(stderr, "veld2: could not write the strip \"%s\"\n",
                     gOptions.stripPng.c_str());
    }
}

// The store's and the online client's lines: their failures and warnings
// are printed, everything goes to the log file (veld2 --verbose prints it
// all). Made before the game starts; it outlives their threads.
veld2::CLibraryLog* gLibraryLog = nullptr;

void OnStoreLine(int32_t level, const char* line) {
    gLibraryLog->Write(line, level <= iap::kLevelMinor);
}

// The online client's levels: 1 fatal, 2 major, 3 minor, 4 info, 5 verbose.
void OnOnlineClientLine(uint32_t level, const char* line) {
    gLibraryLog->Write(line, level <= 3);
}

// Opens the sandbox's log file, a new one each run, and sends the libraries'
// lines through it. A file that cannot be made is said once; the lines are
// still sorted.
void RouteLibraryLines(const std::string& sandboxRoot, bool verbose) {
    const std::string path = veld2::LibraryLogPath(sandboxRoot);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "veld2: cannot write the log \"%s\": %s\n", path.c_str(),
                     std::strerror(errno));
    }
    static veld2::CLibraryLog log(file, stdout, verbose);
    gLibraryLog = &log;
    iap::Console::SetLineSink(&OnStoreLine);
    NimbraLog::SetLineSink(&OnOnlineClientLine);
}

// The frame the last OnFrame saw: a notification sent while the game runs
// arrives in the frame after it.
int64_t gLastFrame = 0;

// The first frame each notification a --screenshot-at counts from arrived
// in. The game may send one every frame while it holds; the first counts.
class CNotificationFrames final : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        if (event.type != kqf::NOTIFICATION) {
            return false;
        }
        const auto& note = static_cast<const kqf::NotificationEvent&>(event);
        const std::string name(note.name, strnlen(note.name, sizeof note.name));
        // Said only for a notification the run counts from: the game sends
        // others (the screen on top, the store's catalogue) that would
        // otherwise land between the lines the program tests read.
        if (first_.emplace(name, gLastFrame + 1).second && CountedFrom(name)) {
            kqf::Console::Println("[kqf] notification %s at frame %lld", name.c_str(),
                                  static_cast<long long>(gLastFrame + 1));
        }
        return false;
    }

    static bool CountedFrom(const std::string& name) {
        for (const veld2::ProgramOptions::FrameShot& shot : gOptions.frameShots) {
            if (shot.after == name) {
                return true;
            }
        }
        for (const veld2::ProgramOptions::OpenedUrl& opened : gOptions.openedUrls) {
            if (opened.after == name) {
                return true;
            }
        }
        return gOptions.backgroundAfter == name || gOptions.endAfter == name;
    }

    // The frame counted from the run's start for a frame counted from the
    // notification `after` (none: the run's start), or 0 while it has not
    // come.
    int64_t FrameOf(int64_t frame, const std::string& after) const {
        if (after.empty()) {
            return frame;
        }
        const auto found = first_.find(after);
        return found != first_.end() ? found->second + frame : 0;
    }
    int64_t FrameOf(const veld2::ProgramOptions::FrameShot& shot) const {
        return FrameOf(shot.frame, shot.after);
    }

private:
    std::map<std::string, int64_t> first_;
};

CNotificationFrames gNotificationFrames;
bool gListensForNotifications = false;

// Listened to from the end of the first frame on (the application and its
// event manager exist then), before any receiver that could take the
// event: the game's notifications are sent from its frames, every frame
// while they hold.
void ListenForNotifications() {
    if (gListensForNotifications) {
        return;
    }
    CApplication* app = CApplication::PeekInstance();
    kqf::EventManager* events = app != nullptr ? app->GetEventManager() : nullptr;
    if (events == nullptr) {
        return;
    }
    gListensForNotifications =
        events->AddEventReceiverFiltered(&gNotificationFrames, 1 << 30, {kqf::NOTIFICATION});
}

// With --texts: what the screens say at this frame, one "[text]" line per
// field shown (its path and its text, line breaks written "\n"), for the
// checks that read a screen's words (tests/check_screen_texts.py).
void PrintShownTexts(int64_t frame) {
    if (!gOptions.printTexts) {
        return;
    }
    kqf::Console::Println("[texts] frame %lld", static_cast<long long>(frame));
    ForEachShownText([](const std::string& path, const char* text) {
        std::string shown;
        for (const char* at = text; *at != '\0'; ++at) {
            if (*at == '\n' || *at == '\r') {
                shown += "\\n";
            } else {
                shown += *at;
            }
        }
        kqf::Console::Println("[text] %s = %s", path.c_str(), shown.c_str());
    });
}

// The frames --screenshot-at names, captured as the last one is. Each is
// written before the next capture is asked for, so that two shots of
// neighbouring frames each get their own.
void TakeFrameShots(int64_t frame, platform::Drawable& drawable) {
    for (const veld2::ProgramOptions::FrameShot& shot : gOptions.frameShots) {
        if (frame != gNotificationFrames.FrameOf(shot)) {
            continue;
        }
        if (const std::string why = veld2::WriteScreenshot(drawable, shot.png); why.empty()) {
            ++gFrameShotsWritten;
            PrintShownTexts(frame);
            if (shot.after.empty()) {
                kqf::Console::Println("[kqf] wrote frame %lld to %s", static_cast<long long>(frame),
                                      shot.png.c_str());
            } else {
                kqf::Console::Println("[kqf] wrote frame %lld (%s+%lld) to %s",
                                      static_cast<long long>(frame), shot.after.c_str(),
                                      static_cast<long long>(shot.frame), shot.png.c_str());
            }
        } else {
            std::fprintf(stderr, "veld2: could not write frame %lld to \"%s\": %s\n",
                         static_cast<long long>(frame), shot.png.c_str(), why.c_str());
        }
    }
    for (const veld2::ProgramOptions::FrameShot& shot : gOptions.frameShots) {
        if (frame == gNotificationFrames.FrameOf(shot) - 1) {
            drawable.RequestCapture();
        }
    }
}

// The --open-url URLs of this frame go to the application as the system
// hands over a URL that another application opens.
void OpenUrls(int64_t frame) {
    for (const veld2::ProgramOptions::OpenedUrl& opened : gOptions.openedUrls) {
        if (frame != gNotificationFrames.FrameOf(opened.frame, opened.after)) {
            continue;
        }
        platform::Application::Shared().InjectOpenedURL(
            opened.url, "veld2.open-url", [frame](bool taken) {
                kqf::Console::Println("[kqf] the URL opened at frame %lld was %s",
                                      static_cast<long long>(frame), taken ? "taken" : "refused");
            });
    }
}

// At the --background-at frame the system sends the application to the
// background, as when the player leaves it: no frame runs there.
void SendToBackground(int64_t frame) {
    static bool sent = false;
    if (sent || gOptions.backgroundFrame == 0 ||
        frame != gNotificationFrames.FrameOf(gOptions.backgroundFrame, gOptions.backgroundAfter)) {
        return;
    }
    sent = true;
    kqf::Console::Println("[kqf] the application goes to the background at frame %lld",
                          static_cast<long long>(frame));
    platform::Application::Shared().SendToBackground();
}

// After each frame: the last one's present is captured and written while
// the view still exists, with its GL context current.
// Under a fixed frame time the sound follows the frames, not the wall
// clock: after each frame the sound engine takes one step of the frame's
// time and the audio unit is pulled for it, so that a recording holds the
// same sounds however fast or busy the machine is.
void StepFrameSound(int64_t frame) {
    const int64_t ms = gOptions.fixedFrameMs;
    if (ms <= 0) {
        return;
    }
    // Without an engine yet (the first frames) there is nothing to step;
    // asking for it would make one early.
    if (sonmo::GetSonmoEngineInternal() != nullptr) {
        sonmo::GetSonmoEngine()->Step(static_cast<float>(ms) / 1000.0f);
    }
    // The frames due by the end of this frame, less those pulled before:
    // the fractions of 44.1 frames a millisecond add up.
    static int64_t pulled = 0;
    const int64_t due = frame * ms * 44100 / 1000;
    if (due > pulled) {
        platform::PullAudioUnit(static_cast<uint32_t>(due - pulled));
        pulled = due;
    }
}

void OnFrame(int64_t frame) {
    gLastFrame = frame;
    StepFrameSound(frame);
    // A demo that has shown all its run is there for ends it two frames on,
    // so that its last frame is still the screenshot: the run's --frames is
    // then the most it may take, which a loaded machine's slow answers need.
    if (gDemo != nullptr && gDemo->Finished() && frame + 2 < gOptions.frames) {
        gOptions.frames = frame + 2;
        platform::Application::Shared().SetFrameLimit(static_cast<uint64_t>(gOptions.frames));
        kqf::Console::Println("[kqf] the demo has shown its run: it ends at frame %lld",
                              static_cast<long long>(gOptions.frames));
    }
    if (!gOptions.frameShots.empty() || !gOptions.openedUrls.empty() ||
        !gOptions.backgroundAfter.empty() || !gOptions.endAfter.empty()) {
        ListenForNotifications();
    }
    // --end-at: the run ends once what it waits for has come and settled,
    // however many frames that took; --frames is then only its cap.
    if (!gOptions.endAfter.empty()) {
        const int64_t end = gNotificationFrames.FrameOf(gOptions.endFrame, gOptions.endAfter);
        if (end > 0 && end >= frame && end < gOptions.frames) {
            gOptions.frames = end;
            platform::Application::Shared().SetFrameLimit(static_cast<uint64_t>(end));
            kqf::Console::Println("[kqf] the run ends at frame %lld (%s+%lld)",
                                  static_cast<long long>(end), gOptions.endAfter.c_str(),
                                  static_cast<long long>(gOptions.endFrame));
        }
    }
    OpenUrls(frame);
    SendToBackground(frame);
    if (frame == gOptions.frames) {
        kqf::Console::Println("[kqf] %lld frames drawn", static_cast<long long>(frame));
        PrintShownTexts(frame);
    }
    kqf::AppDelegate* shell = kqf::AppDelegate::GetShared();
    if (shell == nullptr || shell->GetMainView() == nullptr) {
        return;
    }
    platform::Drawable& drawable = shell->GetMainView()->GetDrawable();
    if (!gOptions.frameShots.empty()) {
        TakeFrameShots(frame, drawable);
    }
    if (!gOptions.stripPng.empty()) {
        TakeStripFrame(frame, drawable);
    }
    if (gOptions.screenshot.empty()) {
        return;
    }
    if (frame == gOptions.frames - 1) {
        drawable.RequestCapture();
    } else if (frame == gOptions.frames) {
        const std::string why = veld2::WriteScreenshot(drawable, gOptions.screenshot);
        gWroteScreenshot = why.empty();
        if (gWroteScreenshot) {
            kqf::Console::Println("[kqf] wrote %s", gOptions.screenshot.c_str());
        } else {
            std::fprintf(stderr, "veld2: could not write the screenshot \"%s\": %s\n",
                         gOptions.screenshot.c_str(), why.c_str());
        }
    }
}

// The demo's runs the command line asks for.
SDemoRunOptions DemoRunOptions(const veld2::ProgramOptions& options) {
    SDemoRunOptions runs;
    runs.cityFlight = options.city;
    runs.level = options.level;
    runs.fogPng = options.fogPng;
    runs.enemyFight = options.enemyFight;
    runs.ringPng = options.ringPng;
    runs.bossFight = options.bossFight;
    runs.hudPanels = options.hudPanels;
    runs.traffic = options.traffic;
    runs.chase = options.chase;
    runs.effects = options.effects;
    runs.trails = options.trails;
    runs.popups = options.popups;
    runs.gui = options.gui;
    runs.promotion = options.promotion;
    runs.boot = options.boot;
    runs.results = options.results;
    runs.arena = options.arena;
    runs.social = options.social;
    runs.tipsSeen = options.tipsSeen;
    runs.leaderboard = options.leaderboard;
    runs.chapter = options.chapter;
    const bool macro =
        std::any_of(options.appArgs.begin(), options.appArgs.end(), [](const std::string& arg) {
            return arg == "-startDataMacro" || arg == "-startHomeMacro";
        });
    // The collections run is the level played by its own macro.
    runs.collections = options.level && std::any_of(options.appArgs.begin(), options.appArgs.end(),
                                                    [](const std::string& arg) {
                                                        return arg == "collections.macro";
                                                    });
    // So is the street missions' run, won or lost.
    runs.randomQuests =
        options.level &&
        std::any_of(options.appArgs.begin(), options.appArgs.end(), [](const std::string& arg) {
            return arg == "random_quests.macro" || arg == "random_quest_fail.macro";
        });
    runs.streetMissionLost =
        options.level &&
        std::any_of(options.appArgs.begin(), options.appArgs.end(),
                    [](const std::string& arg) { return arg == "random_quest_fail.macro"; });
    // So is the rings run.
    runs.rings =
        options.level &&
        std::any_of(options.appArgs.begin(), options.appArgs.end(), [](const std::string& arg) {
            return arg == "rings.macro" || arg == "ring_quest.macro";
        });
    // The rings run's traversal with the course held by a quest.
    runs.ringQuest = options.level &&
                     std::any_of(options.appArgs.begin(), options.appArgs.end(),
                                 [](const std::string& arg) { return arg == "ring_quest.macro"; });
    runs.levelProps = options.level && !options.enemyFight && !options.bossFight &&
                      !options.traffic && !options.chase && !options.effects && !options.trails &&
                      !macro;
    return runs;
}

// Installs the game's application object as the App factory with the
// launch options of the command line and the demo the game shows, and
// registers the game's delegate class "VELD2_GameDelegate" with the
// platform's loop.
void RegisterGame(const veld2::ProgramOptions& options, IGameDemo* demo) {
    // The framework's own start-up lines are what this program shows, so the
    // console is on before the framework starts rather than after.
    kqf::Console::SetEnabled(true);
    // An OpenGL ES 3.0 context gives the engine's ES 3.0 driver; asking for
    // ES 2.0 at most gives an ES 2.0 context and driver, ES 1.1 alone an
    // ES 1.1 one. The null driver still runs on a context.
    CApplication::SLaunchOptions launch;
    switch (options.driver) {
        case veld2::VideoDriverChoice::kES2:
            launch.graphicsApi = kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
        case veld2::VideoDriverChoice::kES1:
            launch.graphicsApi = kqf::kGraphicsApiES1;
            break;
        case veld2::VideoDriverChoice::kES3:
        case veld2::VideoDriverChoice::kNull:
            launch.graphicsApi = kqf::kGraphicsApiES3 | kqf::kGraphicsApiES2 | kqf::kGraphicsApiES1;
            break;
    }
    launch.updateMode = options.updateMode;
    launch.nullDriver = options.driver == veld2::VideoDriverChoice::kNull;
    launch.statisticsOverlay = options.overlay;
    launch.composeChain = options.compose;
    launch.physicsDebug = options.physicsDebug;
    launch.boot = options.boot;
    launch.navMeshDebug = options.navMeshDebug;
    launch.demo = demo;
    launch.engineDebugLog = options.verbose;
    // The start-up's bookkeeping lines only in a detailed run.
    kqf::Console::SetDetailLines(options.verbose);
    launch.fixedFrameMs = options.fixedFrameMs;
    CApplication::SetLaunchOptions(launch);
    CApplication::SetFrameObserver(&OnFrame);
    CApplication::RegisterFactory();
    RegisterGameDelegateClass();
}

// The social networks this program ships: the Game API stub, the makers'
// own network over its web service and, on the platform's stand-ins,
// Facebook, Twitter and Sina Weibo (whose log-ins nobody answers on this
// host), the two address books on the bundle's demo contacts (unless the setting
// "social.contactsFile" names others) and Game Center on the bundle's
// GameKit world (or the file of "social.gamekitWorld"). Without a readable
// world Game Center counts as missing from the device.
void RegisterSocialNetworks() {
    sociallib::RegisterGameAPIBackend();
    sociallib::RegisterKQLiveBackend();
    sociallib::RegisterFacebookBackend();
    sociallib::RegisterSinaWeiboBackend();
    sociallib::RegisterTwitterBackend();
    sociallib::RegisterPhonebookBackends();
    sociallib::RegisterGameCenterBackend();
    const std::string folder = platform::BundlePath() + "/social/";
    if (platform::GetSetting("social.contactsFile", "").empty())
        platform::SetSetting("social.contactsFile", folder + "contacts.json");
    const std::string path =
        platform::GetSetting("social.gamekitWorld", folder + "gamekit_world.json");
    platform::social::GameKitWorld world;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !platform::social::ParseGameKitWorld(text.str(), world, error)) {
        std::fprintf(stderr, "veld2: GameKit world \"%s\": %s\n", path.c_str(),
                     in ? error.c_str() : "cannot be read");
        world = platform::social::GameKitWorld{};
        world.available = false;
    }
    platform::social::SetGameKitWorld(std::move(world));
}

}  // namespace

int main(int argc, char** argv) {
    veld2::ProgramOptions options;
    const veld2::ParseResult parsed = veld2::ParseProgramOptions(argc, argv, &options);
    if (parsed.outcome == veld2::ParseOutcome::kHelp) {
        std::fputs(veld2::UsageText(), stdout);
        return 0;
    }
    if (parsed.outcome == veld2::ParseOutcome::kError) {
        std::fprintf(stderr, "veld2: %s\n", parsed.error.c_str());
        return veld2::kUsageExitStatus;
    }

    // Checked before anything runs: the framework later changes the working
    // directory, and a sandbox that cannot be used must not become a quiet fallback.
    // A path longer than the device's paths leave for it is refused as the
    // command line is, named and resolved alike.
    const auto tooLong = [](const std::string& path) {
        if (path.size() <= platform::kMaxSandboxPath) {
            return false;
        }
        std::fprintf(stderr,
                     "veld2: sandbox path of %zu bytes is refused: the game takes %zu at most\n",
                     path.size(), platform::kMaxSandboxPath);
        return true;
    };
    if (tooLong(options.sandbox)) {
        return veld2::kUsageExitStatus;
    }
    const platform::SandboxChoice sandbox = !options.sandbox.empty()
                                                ? platform::ChooseSandbox(options.sandbox)
                                                : platform::DefaultSandbox();
    if (!sandbox.Ok()) {
        std::fprintf(stderr, "veld2: %s\n", sandbox.error.c_str());
        return 1;
    }
    if (tooLong(sandbox.root)) {
        return veld2::kUsageExitStatus;
    }
    // A sandbox without its bundle, or a bundle without a file the game
    // cannot do without, is refused before the sandbox is touched.
    if (const veld2::BundleProblem bundle = veld2::CheckBundle(sandbox.root); !bundle.Ok()) {
        if (bundle.noBundle) {
            std::fprintf(stderr, "veld2: %s\n", bundle.reason.c_str());
        } else {
            std::fprintf(stderr, "veld2: cannot load %s: %s\n", bundle.file.c_str(),
                         bundle.reason.c_str());
        }
        return veld2::kContentExitStatus;
    }
    if (const std::string why = veld2::LockSandbox(sandbox.root); !why.empty()) {
        std::fprintf(stderr, "veld2: %s\n", why.c_str());
        return 1;
    }
    platform::SetSandboxRoot(sandbox.root);
    RouteLibraryLines(sandbox.root, options.verbose);
    RegisterSocialNetworks();
    // The save game binds its key-value section to the device user id the
    // online client signs the device account in with (made on the first
    // run, kept in the keychain); without one that section is neither read
    // nor stored.
    const DeviceUserId deviceUser = HalvorinID::RetrieveDeviceKQUID();
    if (deviceUser.kind == DeviceUserId::kFromBytes) {
        SetSaveDeviceIdentity(deviceUser.GetIdBytes());
    } else {
        std::fprintf(stderr, "veld2: no device user id: its stored entries do not decode\n");
    }
    // A screenshot that cannot be written is known now, not after the run.
    if (!options.screenshot.empty()) {
        const std::string given = options.screenshot;
        if (std::string why = veld2::CheckScreenshotPath(&options.screenshot); !why.empty()) {
            std::fprintf(stderr, "veld2: screenshot \"%s\": %s\n", given.c_str(), why.c_str());
            return 1;
        }
    }
    if (!options.wav.empty()) {
        const std::string given = options.wav;
        if (std::string why = veld2::CheckScreenshotPath(&options.wav); !why.empty()) {
            std::fprintf(stderr, "veld2: wav \"%s\": %s\n", given.c_str(), why.c_str());
            return 1;
        }
        // What the audio unit plays from its first pull: the sound engine
        // starts it with the game's sound manager. A run on a fixed frame
        // time pulls its sound with the frames, so its recording can hold
        // the whole of a fight.
        const uint64_t seconds = options.fixedFrameMs > 0 ? 20 : 10;
        platform::StartAudioCapture(options.wav, seconds * 44100);
    }
    if (options.fixedFrameMs > 0) {
        // Before the game's sound manager starts the engine and its unit:
        // no update thread and no render thread, OnFrame drives both.
        sonmo::SonmoEngine::SetHostSteps(true);
        platform::SetAudioManualPull(true);
    }
    // The fog and ring pictures are written late in the run too: their
    // folders are known now.
    const std::pair<const char*, std::string*> pictures[] = {{"fog picture", &options.fogPng},
                                                             {"ring picture", &options.ringPng},
                                                             {"strip", &options.stripPng}};
    for (const auto& [what, path] : pictures) {
        if (path->empty()) {
            continue;
        }
        const std::string given = *path;
        if (std::string why = veld2::CheckScreenshotPath(path); !why.empty()) {
            std::fprintf(stderr, "veld2: %s \"%s\": %s\n", what, given.c_str(), why.c_str());
            return 1;
        }
    }
    for (veld2::ProgramOptions::FrameShot& shot : options.frameShots) {
        const std::string given = shot.png;
        if (std::string why = veld2::CheckScreenshotPath(&shot.png); !why.empty()) {
            std::fprintf(stderr, "veld2: screenshot of frame %lld \"%s\": %s\n",
                         static_cast<long long>(shot.frame), given.c_str(), why.c_str());
            return 1;
        }
    }

    // Mesa gives a real OpenGL ES 2.0 context (GLSL ES 1.00 only) only when
    // told before EGL starts; a setting from outside is kept.
    if (options.driver == veld2::VideoDriverChoice::kES2) {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    }

    // The platform's loop ends after this many frames.
    platform::SetSetting("app.frames", std::to_string(options.frames));
    gOptions = options;
    // The demo outlives the application object and its game.
    CDemoRuns demo(DemoRunOptions(options));
    gDemo = &demo;
    SetServerSessionRun(options.serverSession);
    SetGameStoreRun(options.store);
    RegisterGame(options, &demo);
    // The application sees the program name and the framework's options; the
    // host keeps the pointers for the whole run.
    static std::vector<char*> appArgs;
    for (std::string& arg : gOptions.appArgs) {
        appArgs.push_back(arg.data());
    }
    appArgs.push_back(nullptr);
    const int appArgc = static_cast<int>(appArgs.size()) - 1;
    const int result = kqf::RunApplication(appArgc, appArgs.data());

    if (!options.wav.empty()) {
        if (!platform::StopAudioCapture()) {
            std::fprintf(stderr, "veld2: could not write the sound \"%s\"\n", options.wav.c_str());
            return 1;
        }
        std::printf("[kqf] wrote %s\n", options.wav.c_str());
        std::fflush(stdout);
    }
    // The shell has destroyed the application object before its contexts.
    if (veld2::ContentFailed()) {
        return veld2::kContentExitStatus;
    }
    // A frame counted from a notification that never came, or that came
    // too late for the run, is named: nothing else would say why it is
    // missing.
    const bool functionalTest = std::any_of(
        options.appArgs.begin(), options.appArgs.end(),
        [](const std::string& arg) { return strcasecmp(arg.c_str(), "-functionalTest") == 0; });
    for (const veld2::ProgramOptions::FrameShot& shot : options.frameShots) {
        const int64_t frame = gNotificationFrames.FrameOf(shot);
        if (frame == 0) {
            std::fprintf(stderr,
                         "veld2: no frame %lld after the notification \"%s\": it never came%s\n",
                         static_cast<long long>(shot.frame), shot.after.c_str(),
                         functionalTest ? ""
                                        : " (the game sends its notifications in a "
                                          "-functionalTest run only)");
        } else if (frame > options.frames) {
            std::fprintf(stderr,
                         "veld2: frame %lld after the notification \"%s\" (frame %lld) lies past "
                         "the run's %lld frames\n",
                         static_cast<long long>(shot.frame), shot.after.c_str(),
                         static_cast<long long>(frame), static_cast<long long>(options.frames));
        }
    }
    if ((!options.screenshot.empty() && !gWroteScreenshot) ||
        (!options.stripPng.empty() && !gWroteStrip) ||
        gFrameShotsWritten != options.frameShots.size()) {
        return 1;
    }
    return result;
}
