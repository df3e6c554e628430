// The program's command line: what a user may ask of veld2, checked before
// anything runs. The options with two dashes belong to the program; the
// framework's own single-dash options (a functional test and its macro) are
// checked here too and handed on to the application unchanged, so that a
// misspelt option is refused rather than ignored. Whatever game runs under
// the program keeps these rules: it receives the parsed options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veld2 {

// The engine's video driver the program asks for.
enum class VideoDriverChoice { kES3, kES2, kES1, kNull };

struct ProgramOptions {
    std::string sandbox;  // empty: the user's default sandbox
    int64_t frames = 300;
    int32_t updateMode = 1;  // 1 display link, 2 timer, 3 update thread, 4 run-loop pump
    std::string screenshot;  // PNG of the last frame; empty for none
    std::string wav;         // WAV of the first 10 s of sound; empty for none
    VideoDriverChoice driver = VideoDriverChoice::kES3;
    bool overlay = false;        // the game's statistics overlay from the start
    bool city = false;           // the camera flies over the streamed city
    bool level = false;          // the level loads through the world's load steps
    std::string fogPng;          // PNG of the level's fog-of-war texture; empty for none
    bool enemyFight = false;     // the level with the hero among its enemies
    std::string ringPng;         // PNG of the enemy fight's rings; empty for none
    bool bossFight = false;      // the level with the hero at the boss arena's gate
    bool hudPanels = false;      // the level with the HUD's panels brought up in turn
    bool traffic = false;        // the level with the hero among the crossings' traffic
    bool chase = false;          // the traffic run with the hero where the chase passes
    bool effects = false;        // the level plays the demo's effects beside the hero
    bool compose = false;        // the scene reaches the screen through the compose chain
    bool physicsDebug = false;   // the physics debug lines over the scene
    bool navMeshDebug = false;   // the navigation mesh's edges over the scene
    bool trails = false;         // the enemy fight with touch scratches and shot trails
    bool popups = false;         // the system popups: the rate-the-game box, trophy tips
    bool gui = false;            // a window of the engine GUI's widgets over the scene
    bool promotion = false;      // the promotion push, tracking and welcome page
    bool boot = false;           // the player's boot and the main menu
    bool results = false;        // the level, then the chapter result over the play
    bool tipsSeen = false;       // every tutorial tip counts as seen
    bool serverSession = false;  // the server session against the fakes
    bool store = false;          // the store on the services and the App Store stand-in
    bool social = false;         // with it, the social screen once online
    bool leaderboard = false;    // the leaderboard screen once the session is online
    bool arena = false;          // the level, then an arena match from its first world step
    bool crates = false;         // the early crate scene: its objects, cut-scene and showcase
    // No run was asked for: the game as a player starts it (the boot with
    // the server session, offline when no server answers).
    bool game = false;
    // PNG of chosen frames side by side at half size; empty for none.
    std::string stripPng;
    std::vector<int64_t> stripFrames;  // increasing, each at most `frames`
    // Frames written as PNGs on the way, each as --screenshot writes the
    // last: one run serves the pictures of several moments of a scenario.
    struct FrameShot {
        int64_t frame = 0;
        std::string png;
        // When set, `frame` counts from the first frame that brings the
        // game's notification of this name, not from the run's start.
        std::string after;
    };
    std::vector<FrameShot> frameShots;  // increasing frames from each start, each at most `frames`
    // URLs handed to the game as if another application opened them, at a
    // frame counted as a FrameShot's; at most 8.
    struct OpenedUrl {
        int64_t frame = 0;
        std::string url;
        std::string after;
    };
    std::vector<OpenedUrl> openedUrls;
    // The frame at which the system sends the application to the background
    // (0: never), counted as a FrameShot's.
    int64_t backgroundFrame = 0;
    std::string backgroundAfter;
    // The run ends this many frames after the first that brings the
    // notification endAfter (none: at --frames), when that is sooner.
    int64_t endFrame = 0;
    std::string endAfter;
    bool verbose = false;      // the engine's debug messages too
    bool printTexts = false;   // the screens' texts at each captured frame
    int32_t fixedFrameMs = 0;  // 1 to 100: the game's fixed frame time, seeded
    int32_t chapter = -1;      // 0 to 99: the quests' chapter; -1 leaves it
    // The application's arguments: the program name first, then the
    // framework's options in the order given.
    std::vector<std::string> appArgs;
};

enum class ParseOutcome {
    kRun,    // options parsed: run the program
    kHelp,   // the help was asked for: print UsageText() and exit 0
    kError,  // refused: print the error (one line) and exit kUsageExitStatus
};

// The exit status of a refused command line.
constexpr int kUsageExitStatus = 2;

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::kRun;
    // For kError: what is wrong, naming the argument at fault (no program
    // name, no newline).
    std::string error;
};

// Parses argv[1..argc-1] into `options` (which keeps its defaults for what is
// not given). The last of a repeated option wins, but for --screenshot-at,
// which adds a frame each time.
ParseResult ParseProgramOptions(int argc, const char* const* argv, ProgramOptions* options);

// The full help: a usage line and every option, one per line, ending with a
// newline.
const char* UsageText();

}  // namespace veld2
