/*
 * Turns the command line into a filled ProgramOptions, a request for help, or a refusal whose text
 * names the option at fault. One pass over the arguments sets flags and reads values through small
 * text parsers, which all end in the same strict number parser. Checks that need the whole command
 * line, such as two runs that clash or a frame past the run's length, wait until that pass is
 * done, so options may come in any order. The first problem found ends the work, and the options
 * object then keeps whatever was set before it. With no run chosen, the flags for the full game
 * are switched on at the end.
 */
#include "program_options.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace veld2 {

namespace {

// Upper bound for every frame number read here. The help and several refusal messages spell the
// same number out as text, so a change here has to be made in those strings too.
constexpr long long kMaxFrames = 1000000000;
// The longest name a notification event carries.
constexpr size_t kMaxNotificationName = 239;

// The help, kept word for word in the README's list of options.
constexpr const char kUsage[] =
    "usage: veld2 [--sandbox DIR] [--frames N] [--mode 1..4] [--screenshot FILE]\n"
    "             [--screenshot-at [NAME+]N:FILE ...] [--texts] [--wav FILE]\n"
    "             [--driver null|es1|es2|es3] [--overlay] [--city] [--verbose]\n"
    "             [--level [--fog-png FILE]] [--fixed-frame MS] [--chapter N]\n"
    "             [--enemy-fight [--ring-png FILE]] [--boss-fight] [--traffic]\n"
    "             [--chase] [--compose] [--effects] [--physics-debug]\n"
    "             [--navmesh-debug] [--hud-panels]\n"
    "             [--strip-png FILE --strip-frames N,N,...] [--trails] [--popups]\n"
    "             [--gui] [--promotion] [--boot] [--demo-results] [--arena]\n"
    "             [--tips-seen] [--server-session] [--store] [--social]\n"
    "             [--leaderboard] [--crates] [--open-url [NAME+]N:URL ...]\n"
    "             [--background-at [NAME+]N] [--end-at NAME+N]\n"
    "             [-functionalTest] [-startDataMacro FILE | -startHomeMacro FILE]\n"
    "       veld2 --help | -h\n"
    "\n"
    "  Without a run chosen (--boot, --server-session, --store, --social,\n"
    "  --leaderboard, --level and the runs that load it, --city, --popups, --gui,\n"
    "  --promotion, --crates) veld2 starts the game as a player does: the boot's\n"
    "  splash, loading screen and first-start notices, then the main menu, with\n"
    "  the server session (as --boot --server-session), offline when no server\n"
    "  answers. The libraries' detailed lines go to Library/Caches/veld2.log in\n"
    "  the sandbox; --verbose prints them too.\n"
    "\n"
    "  --sandbox DIR         the sandbox folder (its bundle is DIR/VELD2.app); it\n"
    "                        must exist and be writable\n"
    "  --frames N            frames to run before it exits, 1 to 1000000000 (300)\n"
    "  --mode 1..4           update mode: 1 display link, 2 timer, 3 update thread,\n"
    "                        4 run-loop pump (1)\n"
    "  --screenshot FILE     write the last frame as a PNG; its folder must exist\n"
    "  --screenshot-at [NAME+]N:FILE\n"
    "                        write frame N as a PNG as well, as --screenshot\n"
    "                        writes the last; up to 8 times, frames increasing,\n"
    "                        none past --frames; with NAME+, the Nth frame after\n"
    "                        the first that brings the game's notification NAME\n"
    "                        (the game sends them in a -functionalTest run only)\n"
    "  --texts               print every text the screens show (\"[text]\" lines) at\n"
    "                        each frame --screenshot-at writes and the last frame\n"
    "  --open-url [NAME+]N:URL\n"
    "                        at frame N (with NAME+, the Nth frame after the\n"
    "                        first that brings the game's notification NAME),\n"
    "                        hand URL to the game as the system does when\n"
    "                        another application opens it; up to 8 times\n"
    "  --background-at [NAME+]N\n"
    "                        at frame N (with NAME+, counted as --open-url's),\n"
    "                        send the application to the background as the\n"
    "                        system does when the player leaves it; no frame\n"
    "                        runs there, so only a signal ends the run then\n"
    "  --end-at NAME+N       end the run at the Nth frame after the first that\n"
    "                        brings the game's notification NAME, when that\n"
    "                        comes before --frames (the last frame then, which\n"
    "                        --screenshot writes)\n"
    "  --wav FILE            write what the audio unit played in the first 10 s\n"
    "                        (20 s of frames with --fixed-frame) as a 44100 Hz\n"
    "                        stereo WAV; its folder must exist\n"
    "  --driver null|es1|es2|es3\n"
    "                        the engine's video driver (es3)\n"
    "  --overlay             show the game's statistics strip along the bottom\n"
    "  --city                fly the camera over the streamed city level_01\n"
    "  --level               load the level level_01 with its collision and objects\n"
    "                        and print their states after 600 frames\n"
    "  --fog-png FILE        with --level: write the fog-of-war texture as a PNG\n"
    "  --enemy-fight         load the level (as --level) with the hero at the\n"
    "                        crossing of its street fight: enemies, gunners, a\n"
    "                        crowd and a wave; print their states, tokens,\n"
    "                        strikes, shots and hurts\n"
    "  --ring-png FILE       with --enemy-fight: write a top-down picture of the\n"
    "                        formation's rings, the enemies and their destinations\n"
    "  --boss-fight          load the level (as --level) with the hero at the gate\n"
    "                        of its boss arena and wake the boss the level\n"
    "                        settings pick (LevelSettings, BossArena, BossType);\n"
    "                        print its skills, cast items, phases and HUD calls\n"
    "  --hud-panels          load the level (as --level) and bring up the HUD's\n"
    "                        quick-time panels, mail, tutorial photo, revive\n"
    "                        offer and vial in turn; print each outcome\n"
    "  --traffic             load the level (as --level) with the hero in the grid\n"
    "                        of lit crossings, where traffic drives; print the\n"
    "                        cars' spawns, their engine loops and the lights'\n"
    "                        phases\n"
    "  --chase               the traffic run (as --traffic) with the hero at the\n"
    "                        city's east edge, where the police car chases the\n"
    "                        stolen car north past it\n"
    "  --effects             load the level (as --level) and play the demo's effects\n"
    "                        beside the hero: looping smoke on its right, a\n"
    "                        scene-file shock ring with its sparks on its left\n"
    "  --compose             draw the scene through the compositor's compose chain\n"
    "                        (the final compose darkens the corners)\n"
    "  --physics-debug       draw the collision's outlines over the scene, hidden\n"
    "                        where the scene stands in front of them\n"
    "  --navmesh-debug       draw the navigation mesh's edges over the scene (its\n"
    "                        borders yellow), hidden as the collision's outlines\n"
    "  --trails              the enemy fight (as --enemy-fight) with ribbon trails:\n"
    "                        a finger's touches draw scratches across the screen\n"
    "                        and each gunner's shot a line to the hero\n"
    "  --boot                the player's boot: splash, loading movie, notices,\n"
    "                        login and preload, then the main menu\n"
    "  --demo-results        the level, then the chapter result over the play as\n"
    "                        the story flow pushes it, with Facebook logged in;\n"
    "                        print its buttons and the share's photo\n"
    "  --arena               the level, then an arena match: the hero at an arena\n"
    "                        site, waves and bosses until the hero falls and the\n"
    "                        score goes to the game server; without --chapter the\n"
    "                        story moves on to the first chapter with an arena\n"
    "                        fight when its own has none\n"
    "  --tips-seen           every tutorial tip counts as seen, so that no tip\n"
    "                        freezes the run while it waits for a tap\n"
    "  --server-session      log in to the game's servers (the services and lobby\n"
    "                        fakes the bundle's settings name) through the server\n"
    "                        session, its facade and the online start-up\n"
    "  --store               the server session (as --server-session) with the\n"
    "                        store on the services and the App Store stand-in the\n"
    "                        bundle's settings name: the catalogue, the purchases\n"
    "                        and their credit\n"
    "  --social              the server session (as --server-session), then the\n"
    "                        social screen over the loading screen once online:\n"
    "                        print its movie's calls\n"
    "  --leaderboard         with the server session: once it is online, open the\n"
    "                        leaderboard and arena screen over the first screen,\n"
    "                        print the movie calls it makes and end once its rows'\n"
    "                        pictures and its reward box have come\n"
    "  --popups              show the system popups over the scene: the game asks\n"
    "                        to be rated (Yes, No, Later) and two trophy tips\n"
    "                        slide in; print the answer and the tips\n"
    "  --gui                 show a window of the engine's own widgets over the\n"
    "                        scene and print each GUI event it sends the game\n"
    "  --promotion           against the promotion fake: the promotion push of the\n"
    "                        launch options, the tracking request of a return to\n"
    "                        the foreground, the welcome page and its skills link\n"
    "  --strip-png FILE      write the frames --strip-frames names (2 to 8, in\n"
    "                        increasing order, none past --frames) side by side at\n"
    "                        half size as a PNG; its folder must exist\n"
    "  --fixed-frame MS      step the game MS milliseconds a frame (1 to 100) with\n"
    "                        seeded random numbers, and the sound MS milliseconds\n"
    "                        a frame, so that a run and its recording repeat\n"
    "  --chapter N           the story's chapter the run plays (0 the prologue, the\n"
    "                        default, with its fight tips; up to 99)\n"
    "  --crates              the early scene demo instead of the game: the crate\n"
    "                        scene with its objects, cut-scene and UI showcase\n"
    "  --verbose             print the engine's debug messages too (the OpenGL\n"
    "                        extensions, the texture look-ups) and the store's and\n"
    "                        the online client's detailed lines\n"
    "  -h, --help            print this help and exit\n"
    "  -functionalTest       functional-test mode: print the macro's test reports;\n"
    "                        a macro that cannot be read or parsed fails the run\n"
    "  -startDataMacro FILE  replay the macro FILE of the bundle folder\n"
    "  -startHomeMacro FILE  replay the macro FILE of the sandbox's Documents folder\n";

// Declared ahead of its body because ParseFrameList, which comes first, calls it for each piece of
// the list.
bool ParseNumber(const char* text, long long min, long long max, long long* value);

// "N,N,...": 2 to 8 increasing frame numbers.
bool ParseFrameList(const char* text, std::vector<int64_t>* frames) {
    // The numbers gather in a local list and move to the caller's only at the end, so a refused
    // list leaves *frames as it was.
    std::vector<int64_t> parsed;
    std::string list = text;
    size_t start = 0;
    // The test is <= rather than < so that a trailing comma is noticed. For "5," start reaches 2,
    // which equals the size, and the loop runs once more on an empty piece that ParseNumber
    // refuses. An empty text is refused the same way on the first turn.
    while (start <= list.size()) {
        // Without a further comma find gives npos, which min cuts down to the list's size, so the
        // last piece runs to the end. For "3,10" the pieces end at 1 and 4, and start goes 0, 2,
        // 5, which is past the size of 4 and stops the loop.
        const size_t comma = std::min(list.find(',', start), list.size());
        long long frame = 0;
        // The size is tested before the new frame is added, so eight frames pass and a ninth is
        // refused. A frame equal to the one before is refused as well, since the order must be
        // strictly increasing.
        if (!ParseNumber(list.substr(start, comma - start).c_str(), 1, kMaxFrames, &frame) ||
            (!parsed.empty() && frame <= parsed.back()) || parsed.size() == 8) {
            return false;
        }
        parsed.push_back(frame);
        start = comma + 1;
    }
    // A single number parses without trouble in the loop, so the lower limit of two needs its own
    // test here.
    if (parsed.size() < 2) {
        return false;
    }
    *frames = std::move(parsed);
    return true;
}

// Reads a whole decimal number that must fill the entire text and lie between min and max, both
// included. *value is written only on success, so a caller's earlier number survives a refusal.
bool ParseNumber(const char* text, long long min, long long max, long long* value) {
    // strtoll would skip a leading space and accept a plus sign, so both are turned away before it
    // runs. A minus sign is let through, and the range check then deals with the negative number.
    if (*text == '\0' || *text == ' ' || *text == '+') {
        return false;
    }
    // strtoll sets errno when a number does not fit but never sets it back to zero. Without this
    // line an error left by some earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // end stops at the first character that is not part of the number, so "12x" fails because end
    // points at the x. A text with no digits leaves end at its start, which is not the terminator
    // either, so "abc" fails by the same test.
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// The quotes make an empty or blank value visible in a message. The text must not be null, so
// callers test a missing value first.
std::string Quoted(const char* text) {
    return std::string("\"") + text + "\"";
}

// Wraps a message as an error result. It reports nothing by itself: the caller has to return what
// it gives back.
ParseResult Refuse(std::string error) {
    return {ParseOutcome::kError, std::move(error)};
}

// "[NAME+]N:WHAT": a frame N, counted from the run's start or from the first
// frame that brings the game's notification NAME, and what follows the
// colon. Empty when it parses; else why not.
std::string ParseMoment(const char* value, const char* noun, const char* what, int64_t* frame,
                        std::string* after, const char** rest) {
    // The first colon splits the value, so whatever follows may hold colons of its own, as URLs
    // do: "30:a:b" gives the count "30" and the rest "a:b".
    const char* colon = std::strchr(value, ':');
    // With no colon the count stays empty. That case is not refused here but further down,
    // together with the other malformed values.
    std::string count = colon != nullptr ? std::string(value, colon) : std::string();
    // A notification's name is what the game sends: letters, digits, dots,
    // dashes and underscores, at most a notification's length.
    after->clear();
    // The split is at the last plus. The name may not contain one, so "A+B+3" gives the name
    // "A+B", which the character test refuses. When there is no plus, the name stays empty, which
    // stands for counting from the run's start.
    if (const size_t plus = count.rfind('+'); plus != std::string::npos) {
        *after = count.substr(0, plus);
        // For "DONE+12" the name is now "DONE" and the count "12". The name has to be copied out
        // first, because this line overwrites the string it is cut from.
        count = count.substr(plus + 1);
        const bool named = !after->empty() && after->size() <= kMaxNotificationName &&
                           std::all_of(after->begin(), after->end(), [](char c) {
                               // isalnum is undefined for negative values other than EOF, and a
                               // plain char can be negative for bytes above 127, hence the cast.
                               return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                                      c == '.' || c == '-' || c == '_';
                           });
        // An empty name, as in "+5:x", ends up here too instead of being read as a plain frame.
        // The message writes the limit of 239 as text, so it has to follow kMaxNotificationName.
        if (!named) {
            return std::string(
                       "a notification's name is 1 to 239 letters, digits, dots, "
                       "dashes or underscores, as NAME+N:") +
                   what;
        }
    }
    // From here on *frame and *rest are written only when everything parses, whereas *after may
    // already have changed by the time a value is refused. Callers must therefore look at the
    // returned text before they use the frame or the rest.
    long long parsed = 0;
    // The null test has to come first, since the next one reads the character behind the colon. A
    // colon with nothing after it, as in "5:", is refused because there would be no file or URL to
    // act on.
    if (colon == nullptr || colon[1] == '\0' ||
        !ParseNumber(count.c_str(), 1, kMaxFrames, &parsed)) {
        return std::string("give a frame from 1 to 1000000000 and a ") + noun + ", as N:" + what;
    }
    *frame = parsed;
    *rest = colon + 1;
    // *rest points into the caller's text and is not a copy, so it is good only as long as that
    // text lives.
    return {};
}

}  // namespace

// Fills the caller's options in place and leaves alone the fields that no argument touches, so the
// defaults come from the object passed in. A repeated option with a single value overwrites the
// earlier one, while --screenshot-at and --open-url add to their lists. After a refusal the
// options may be half filled and should not be used for a run.
ParseResult ParseProgramOptions(int argc, const char* const* argv, ProgramOptions* options) {
    // The application gets an argument list of its own, which starts with the program's name as
    // argv does. assign drops anything the list held before, and the fallback name covers an empty
    // argv.
    options->appArgs.assign(1, argc > 0 && argv[0] != nullptr ? argv[0] : "veld2");
    // The runs the command line chose, each with the option that chose it:
    // the level's runs are one (they build on it), any other two are two
    // different programs of which only one would play.
    std::vector<std::pair<std::string, std::string>> chosenRuns;
    // Starts at 1 to pass over the program's name. Each branch that uses a value must advance i
    // once more, or the value would be read as the next option and refused as unknown.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Null when the option is the last argument. Branches that take a value have to test for
        // this before they compare, parse or store it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Every option but the switches takes the next argument as its value.
        auto needs = [&](const char* what) { return Refuse(std::string(arg) + " needs " + what); };
        // Shared by the numeric branches, which check the range before they store it. Those ranges
        // are small enough for the casts to int32_t below to lose nothing.
        long long number = 0;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Help wins over everything after it but not over an error before it: "--help --frames
            // 0" prints the help, while "--frames 0 --help" is refused at the first option.
            return {ParseOutcome::kHelp, {}};
        } else if (std::strcmp(arg, "--verbose") == 0) {
            options->verbose = true;
        } else if (std::strcmp(arg, "--texts") == 0) {
            options->printTexts = true;
        } else if (std::strcmp(arg, "--overlay") == 0) {
            options->overlay = true;
        } else if (std::strcmp(arg, "--city") == 0) {
            // The first string is the group that is compared after the loop, and the second is the
            // option as typed, kept for the message. A new run that excludes the others needs an
            // entry here as well as its flag.
            chosenRuns.emplace_back("city", arg);
            options->city = true;
        } else if (std::strcmp(arg, "--level") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
        } else if (std::strcmp(arg, "--compose") == 0) {
            // Like the other drawing options, this one only changes how a run looks and chooses
            // none. Given alone, it still lets the game itself start.
            options->compose = true;
        } else if (std::strcmp(arg, "--physics-debug") == 0) {
            options->physicsDebug = true;
        } else if (std::strcmp(arg, "--navmesh-debug") == 0) {
            options->navMeshDebug = true;
        } else if (std::strcmp(arg, "--enemy-fight") == 0) {
            // Every run that builds on the level is entered under the same group, so several of
            // them, such as --enemy-fight with --arena, can be given together.
            chosenRuns.emplace_back("level", arg);
            // Setting level here is what lets --fog-png go with this run and keeps the default
            // game from being started in its place.
            options->level = true;
            options->enemyFight = true;
        } else if (std::strcmp(arg, "--demo-results") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->results = true;
        } else if (std::strcmp(arg, "--arena") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->arena = true;
        } else if (std::strcmp(arg, "--tips-seen") == 0) {
            options->tipsSeen = true;
        } else if (std::strcmp(arg, "--server-session") == 0) {
            // Not entered in chosenRuns, so a server session can be combined with any run. It does
            // count as a choice at the end, so on its own it does not start the full game.
            options->serverSession = true;
        } else if (std::strcmp(arg, "--store") == 0) {
            // The store needs the session, so one option switches on both. --social does the same,
            // whereas --leaderboard sets only its own flag.
            options->serverSession = true;
            options->store = true;
        } else if (std::strcmp(arg, "--social") == 0) {
            options->serverSession = true;
            options->social = true;
        } else if (std::strcmp(arg, "--leaderboard") == 0) {
            options->leaderboard = true;
        } else if (std::strcmp(arg, "--popups") == 0) {
            chosenRuns.emplace_back("popups", arg);
            options->popups = true;
        } else if (std::strcmp(arg, "--gui") == 0) {
            chosenRuns.emplace_back("gui", arg);
            options->gui = true;
        } else if (std::strcmp(arg, "--promotion") == 0) {
            chosenRuns.emplace_back("promotion", arg);
            options->promotion = true;
        } else if (std::strcmp(arg, "--boot") == 0) {
            chosenRuns.emplace_back("boot", arg);
            options->boot = true;
        } else if (std::strcmp(arg, "--crates") == 0) {
            chosenRuns.emplace_back("crates", arg);
            options->crates = true;
        } else if (std::strcmp(arg, "--trails") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            // Trails are the enemy fight with more drawn on top. Because enemyFight is set too,
            // the later check accepts --ring-png with this option.
            options->enemyFight = true;
            options->trails = true;
        } else if (std::strcmp(arg, "--boss-fight") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->bossFight = true;
        } else if (std::strcmp(arg, "--hud-panels") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->hudPanels = true;
        } else if (std::strcmp(arg, "--traffic") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->traffic = true;
        } else if (std::strcmp(arg, "--chase") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            // The chase is a variant of the traffic run, so code that tests traffic sees it as
            // one, and chase tells the two apart.
            options->traffic = true;
            options->chase = true;
        } else if (std::strcmp(arg, "--effects") == 0) {
            chosenRuns.emplace_back("level", arg);
            options->level = true;
            options->effects = true;
        } else if (std::strcmp(arg, "--ring-png") == 0) {
            // An empty name is refused along with a missing one, because the checks after the loop
            // take an empty string to mean that the option was not given.
            if (value == nullptr || *value == '\0') {
                return needs("a PNG file (FILE)");
            }
            // Whether a run that can draw this picture was chosen is not tested yet, since
            // --enemy-fight may still follow on the command line.
            options->ringPng = value;
            ++i;
        } else if (std::strcmp(arg, "--strip-png") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a PNG file (FILE)");
            }
            options->stripPng = value;
            ++i;
        } else if (std::strcmp(arg, "--strip-frames") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a list of frames (N,N,...)");
            }
            // ParseFrameList replaces the stored list, so a second --strip-frames takes the place
            // of the first instead of extending it.
            if (!ParseFrameList(value, &options->stripFrames)) {
                return Refuse("--strip-frames " + Quoted(value) +
                              ": the frames must be 2 to 8 whole numbers from 1 to 1000000000, "
                              "increasing, separated by commas");
            }
            ++i;
        } else if (std::strcmp(arg, "--fog-png") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a PNG file (FILE)");
            }
            options->fogPng = value;
            ++i;
        } else if (std::strcmp(arg, "--sandbox") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a folder (DIR)");
            }
            options->sandbox = value;
            ++i;
        } else if (std::strcmp(arg, "--frames") == 0) {
            // Only a missing value is caught here. An empty one goes on to ParseNumber, which
            // refuses it, and the message then shows it as a pair of quotes.
            if (value == nullptr) {
                return needs("a number of frames, 1 to 1000000000");
            }
            if (!ParseNumber(value, 1, kMaxFrames, &number)) {
                return Refuse("--frames " + Quoted(value) +
                              ": the number of frames must be a whole number from 1 to "
                              "1000000000");
            }
            // Other options' frames are held against this length only after the loop, so --frames
            // may come before or after them.
            options->frames = number;
            ++i;
        } else if (std::strcmp(arg, "--fixed-frame") == 0) {
            if (value == nullptr) {
                return needs("a frame time in milliseconds, 1 to 100");
            }
            if (!ParseNumber(value, 1, 100, &number)) {
                return Refuse("--fixed-frame " + Quoted(value) +
                              ": the frame time must be a whole number of milliseconds from 1 "
                              "to 100");
            }
            options->fixedFrameMs = static_cast<int32_t>(number);
            ++i;
        } else if (std::strcmp(arg, "--chapter") == 0) {
            if (value == nullptr) {
                return needs("a chapter, 0 to 99");
            }
            // Zero is a valid chapter, the prologue, so the lower bound differs from that of the
            // other numeric options.
            if (!ParseNumber(value, 0, 99, &number)) {
                return Refuse("--chapter " + Quoted(value) +
                              ": the chapter must be a whole number from 0 to 99");
            }
            options->chapter = static_cast<int32_t>(number);
            ++i;
        } else if (std::strcmp(arg, "--mode") == 0) {
            if (value == nullptr) {
                return needs("an update mode, 1 to 4");
            }
            if (!ParseNumber(value, 1, 4, &number)) {
                return Refuse("--mode " + Quoted(value) + ": the update mode must be 1, 2, 3 or 4");
            }
            options->updateMode = static_cast<int32_t>(number);
            ++i;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a file name (FILE)");
            }
            options->screenshot = value;
            ++i;
        } else if (std::strcmp(arg, "--wav") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a file name (FILE)");
            }
            options->wav = value;
            ++i;
        } else if (std::strcmp(arg, "--screenshot-at") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a frame and a file (N:FILE)");
            }
            std::vector<ProgramOptions::FrameShot>& shots = options->frameShots;
            ProgramOptions::FrameShot shot;
            const char* file = nullptr;
            // Fills the shot's frame and name, and points file into the argument itself. An empty
            // result means success, which is why each later test asks first whether why is still
            // empty.
            std::string why = ParseMoment(value, "file", "FILE", &shot.frame, &shot.after, &file);
            // Frames counted from the same moment increase; those counted
            // from different ones may fall in any order.
            const auto sameStart = std::find_if(
                shots.rbegin(), shots.rend(),
                [&](const ProgramOptions::FrameShot& had) { return had.after == shot.after; });
            // The search runs from the back, so it finds the latest shot counted from the same
            // start. After 10:a.png and DONE+5:b.png, the shot 20:c.png is compared with 10 and
            // not with 5. The same frame twice from one start is refused too.
            if (why.empty() && sameStart != shots.rend() && shot.frame <= sameStart->frame) {
                why = "the frames must increase from one --screenshot-at to the next";
            }
            // Tested before the shot is added, so the eighth is taken and the ninth refused,
            // whatever moments they count from.
            if (why.empty() && shots.size() == 8) {
                why = "at most 8 frames";
            }
            if (!why.empty()) {
                return Refuse("--screenshot-at " + Quoted(value) + ": " + why);
            }
            shot.png = file;
            shots.push_back(shot);
            ++i;
        } else if (std::strcmp(arg, "--open-url") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a frame and a URL (N:URL)");
            }
            ProgramOptions::OpenedUrl opened;
            const char* url = nullptr;
            std::string why = ParseMoment(value, "URL", "URL", &opened.frame, &opened.after, &url);
            // Unlike the screenshots, URLs need not come in increasing order, and two may share a
            // frame. Only their number is limited.
            if (why.empty() && options->openedUrls.size() == 8) {
                why = "at most 8 URLs";
            }
            if (!why.empty()) {
                return Refuse("--open-url " + Quoted(value) + ": " + why);
            }
            opened.url = url;
            options->openedUrls.push_back(opened);
            ++i;
        } else if (std::strcmp(arg, "--background-at") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a frame (N or NAME+N)");
            }
            // The moment is read as --open-url's, with nothing after it.
            const std::string moment = std::string(value) + ":-";
            // ParseMoment insists on a colon with something behind it, which the added ":-"
            // supplies. It reports the dash through rest, which goes unused here.
            const char* rest = nullptr;
            std::string why = ParseMoment(moment.c_str(), "frame", "-", &options->backgroundFrame,
                                          &options->backgroundAfter, &rest);
            // The user's own colon has to be looked for separately. "5:x" becomes "5:x:-", which
            // ParseMoment splits at the first colon and accepts as frame 5.
            if (!why.empty() || std::strchr(value, ':') != nullptr) {
                // ParseMoment's explanation speaks of the form with a colon, which this option
                // does not take, so it is replaced by one that fits.
                why = "give a frame from 1 to 1000000000, as N or NAME+N";
                return Refuse("--background-at " + Quoted(value) + ": " + why);
            }
            ++i;
        } else if (std::strcmp(arg, "--end-at") == 0) {
            if (value == nullptr || *value == '\0') {
                return needs("a notification and a frame (NAME+N)");
            }
            const std::string moment = std::string(value) + ":-";
            const char* rest = nullptr;
            const std::string why = ParseMoment(moment.c_str(), "frame", "-", &options->endFrame,
                                                &options->endAfter, &rest);
            // A plain number such as "20" parses but leaves the name empty, and is refused because
            // this option counts only from a notification. Ending at a fixed frame is what
            // --frames is for.
            if (!why.empty() || options->endAfter.empty() || std::strchr(value, ':') != nullptr) {
                return Refuse("--end-at " + Quoted(value) +
                              ": give a notification and a frame from 1 to 1000000000, as "
                              "NAME+N");
            }
            ++i;
        } else if (std::strcmp(arg, "--driver") == 0) {
            if (value == nullptr) {
                return needs("a driver: null, es1, es2 or es3");
            }
            // Pairs each accepted spelling with its driver, compared with case. A new driver needs
            // a row here and a mention in the two messages and the help.
            static constexpr struct {
                const char* name;
                VideoDriverChoice driver;
            } kDrivers[] = {{"es3", VideoDriverChoice::kES3},
                            {"es2", VideoDriverChoice::kES2},
                            {"es1", VideoDriverChoice::kES1},
                            {"null", VideoDriverChoice::kNull}};
            bool known = false;
            for (const auto& driver : kDrivers) {
                if (std::strcmp(value, driver.name) == 0) {
                    options->driver = driver.driver;
                    known = true;
                }
            }
            if (!known) {
                return Refuse("--driver " + Quoted(value) +
                              ": the driver must be null, es1, es2 or es3");
            }
            ++i;
        } else if (strcasecmp(arg, "-functionalTest") == 0) {
            // The framework reads this switch in any case.
            options->appArgs.emplace_back(arg);
        } else if (std::strcmp(arg, "-startDataMacro") == 0 ||
                   std::strcmp(arg, "-startHomeMacro") == 0) {
            // The framework takes any argument starting with a dash for an
            // option, so a file name cannot start with one.
            if (value == nullptr || *value == '\0' || *value == '-') {
                return needs("a macro file (FILE)");
            }
            // The option and its file name go on as two separate entries, in the order in which
            // they were typed. The count of macros after the loop relies on finding the option as
            // an entry of its own.
            options->appArgs.emplace_back(arg);
            options->appArgs.emplace_back(value);
            ++i;
        } else {
            return Refuse("unknown argument " + Quoted(arg) + " (veld2 --help lists the options)");
        }
    }
    // Comparing each entry with the first is enough, for if all match it they match one another.
    // With --level --arena --city the first two share a group, and the message names --level and
    // --city.
    for (const auto& [run, option] : chosenRuns) {
        if (run != chosenRuns.front().first) {
            return Refuse(chosenRuns.front().second + " and " + option +
                          " choose two different runs: give one of them");
        }
    }
    // Each match adds one, since a true comparison counts as 1. A macro's file name cannot be
    // miscounted as an option, because names with a leading dash were refused in the loop.
    int macros = 0;
    for (const std::string& arg : options->appArgs) {
        macros += arg == "-startDataMacro" || arg == "-startHomeMacro";
    }
    // This also refuses the same macro option given twice, even with the same file.
    if (macros > 1) {
        return Refuse("-startDataMacro, -startHomeMacro: a run plays one macro");
    }
    // Every picture is written as PNG: a name that asks for another format
    // would get a PNG under a misleading name.
    std::vector<std::pair<const char*, std::string>> pictures = {
        {"--screenshot", options->screenshot}, {"--strip-png", options->stripPng},
        {"--fog-png", options->fogPng}, {"--ring-png", options->ringPng}};
    for (const ProgramOptions::FrameShot& shot : options->frameShots) {
        pictures.emplace_back("--screenshot-at", shot.png);
    }
    for (const auto& [option, path] : pictures) {
        // The last dot counts as the start of an ending only when it lies behind the last slash.
        // In "out.d/shot" the dot is at 3 and the slash at 5, so the name has no ending and
        // passes, while "shot.jpg" is refused. Upper case, as in ".PNG", is accepted, and options
        // that were not given have an empty path without a dot.
        const size_t slash = path.find_last_of('/');
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
            strcasecmp(path.c_str() + dot, ".png") != 0) {
            return Refuse(std::string(option) + " " + Quoted(path.c_str()) +
                          ": pictures are written as PNG, so the name must end in .png");
        }
    }
    // Nothing chosen to show: the game itself.
    const bool chosen = options->crates || options->city || options->level || options->boot ||
                        options->popups || options->gui || options->promotion ||
                        options->serverSession || options->leaderboard;
    // The game is the boot with a server session plus the game flag, which sets it apart from an
    // explicit --boot --server-session. A new run has to be added to the test above, or choosing
    // it would start the game as well.
    if (!chosen) {
        options->game = true;
        options->boot = true;
        options->serverSession = true;
    }
    // The two tests differ exactly when one option was given without the other. Both given or
    // neither given passes.
    if (options->stripPng.empty() != options->stripFrames.empty()) {
        return Refuse("--strip-png and --strip-frames go together");
    }
    // A picture of a run that does not play would silently never be written.
    if (!options->fogPng.empty() && !options->level) {
        return Refuse("--fog-png goes with --level (or a run that loads the level)");
    }
    if (!options->ringPng.empty() && !options->enemyFight) {
        return Refuse("--ring-png goes with --enemy-fight (or --trails)");
    }
    // ParseFrameList guarantees increasing frames, so the last is the largest and checking it
    // covers the whole list. The empty test protects the call to back().
    if (!options->stripFrames.empty() && options->stripFrames.back() > options->frames) {
        return Refuse("--strip-frames: frame " + std::to_string(options->stripFrames.back()) +
                      " lies past the run's " + std::to_string(options->frames) + " frames");
    }
    // A frame counted from a notification lies past the run's end as well
    // when it is larger than the run.
    const auto pastTheEnd = [options](const char* option, int64_t frame) {
        return Refuse(std::string(option) + ": frame " + std::to_string(frame) +
                      " lies past the run's " + std::to_string(options->frames) + " frames");
    };
    // Here every shot is checked, since shots counted from different moments may come in any order
    // and the last need not be the largest.
    for (const ProgramOptions::FrameShot& shot : options->frameShots) {
        if (shot.frame > options->frames) {
            return pastTheEnd("--screenshot-at", shot.frame);
        }
    }
    for (const ProgramOptions::OpenedUrl& opened : options->openedUrls) {
        if (opened.frame > options->frames) {
            return pastTheEnd("--open-url", opened.frame);
        }
    }
    if (options->backgroundFrame > options->frames) {
        return pastTheEnd("--background-at", options->backgroundFrame);
    }
    // Reached only when no check has refused the command line, so the options are complete, with
    // the default game's flags filled in where they apply.
    return {};
}

// Hands out the constant text itself, which lives as long as the program, so the caller must not
// free it.
const char* UsageText() {
    return kUsage;
}

}  // namespace veld2
