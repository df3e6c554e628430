/*
 * Feeds short argument lists to the command-line parser and checks the outcome, the parsed fields
 * and the exact text of refusals. A small helper puts the program name in front and calls the
 * parser; each parse gets a fresh ProgramOptions, so that a field left alone still shows its
 * default. Accepted lines and a few refusals have tests of their own, further refusals run as a
 * table of cases through one parameterised test, and last the help text is searched for its option
 * lines.
 */
#include "program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veld2 {
namespace {

// The list is taken by value because the program name is inserted at its front: the parser reads
// from index 1, so without the insert the first argument would be skipped. The array has no
// closing null pointer; its end is known only by the count passed along.
ParseResult Parse(std::vector<const char*> args, ProgramOptions* options) {
    args.insert(args.begin(), "veld2");
    return ParseProgramOptions(static_cast<int>(args.size()), args.data(), options);
}

TEST(ProgramOptions, DefaultsWithoutArguments) {
    ProgramOptions options;
    EXPECT_EQ(Parse({}, &options).outcome, ParseOutcome::kRun);
    EXPECT_EQ(options.frames, 300);
    EXPECT_EQ(options.updateMode, 1);
    EXPECT_EQ(options.driver, VideoDriverChoice::kES3);
    EXPECT_TRUE(options.sandbox.empty());
    EXPECT_TRUE(options.screenshot.empty());
    EXPECT_FALSE(options.verbose);
    EXPECT_FALSE(options.overlay);
    EXPECT_FALSE(options.physicsDebug);
    EXPECT_FALSE(options.navMeshDebug);
    EXPECT_FALSE(options.gui);
    // Zero and -1 lie outside what the options accept (1 to 100, and 0 to 99), so each can stand
    // for an option not given. Chapter 0 is a valid choice, which is why 0 cannot be the default
    // there.
    EXPECT_EQ(options.fixedFrameMs, 0);
    EXPECT_EQ(options.chapter, -1);
    EXPECT_EQ(options.appArgs, std::vector<std::string>{"veld2"});
}

// Without a run chosen the program starts the game: the boot with the server
// session. Options that only shape a run (frames, driver, a macro, the
// overlay) choose none; every run's own option keeps the game out.
TEST(ProgramOptions, TheGameIsTheRunWhenNoneIsChosen) {
    // The empty list is the plain start. The others combine settings, and the framework's macro
    // and a screenshot, to show that they leave the choice of the game alone.
    const std::vector<std::vector<const char*>> game = {
        {},
        {"--frames", "3", "--mode", "2", "--driver", "null", "--verbose"},
        {"--overlay", "--compose", "--tips-seen", "--chapter", "1", "--fixed-frame", "33"},
        {"-functionalTest", "-startDataMacro", "boot.macro", "--screenshot-at", "2:a.png"}};
    for (const std::vector<const char*>& args : game) {
        ProgramOptions options;
        ASSERT_EQ(Parse(args, &options).outcome, ParseOutcome::kRun);
        // The count is printed rather than the first argument, since the first list has none.
        EXPECT_TRUE(options.game) << args.size() << " arguments";
        // These two fields come with the game although neither option was given.
        EXPECT_TRUE(options.boot);
        EXPECT_TRUE(options.serverSession);
        EXPECT_FALSE(options.crates);
        EXPECT_FALSE(options.level);
    }
    // Each list holds a single option that names a run. --boot and --server-session are among
    // them: asking for one by name is a run of its own and leaves the game flag off, though the
    // game itself also sets those fields.
    const std::vector<std::vector<const char*>> runs = {
        {"--crates"},  {"--city"},   {"--level"},  {"--enemy-fight"}, {"--boss-fight"},
        {"--traffic"}, {"--chase"},  {"--trails"}, {"--effects"},     {"--hud-panels"},
        {"--arena"},   {"--boot"},   {"--popups"}, {"--gui"},         {"--promotion"},
        {"--store"},   {"--social"}, {"--leaderboard"}, {"--server-session"},
        {"--demo-results"}};
    for (const std::vector<const char*>& args : runs) {
        ProgramOptions options;
        ASSERT_EQ(Parse(args, &options).outcome, ParseOutcome::kRun);
        EXPECT_FALSE(options.game) << args[0];
    }
    // A setting beside the run's option does not bring the game back: the fields the game would
    // set stay false.
    ProgramOptions crates;
    ASSERT_EQ(Parse({"--crates", "--frames", "3"}, &crates).outcome, ParseOutcome::kRun);
    EXPECT_TRUE(crates.crates);
    EXPECT_FALSE(crates.boot);
    EXPECT_FALSE(crates.serverSession);
}

TEST(ProgramOptions, EveryOptionAndTheFrameworkOnesInOrder) {
    ProgramOptions options;
    // Values at the upper end of their ranges are taken: 1000000000 frames, mode 4 and a frame
    // time of 100. --frames comes twice, and its later value, 2, replaces the first.
    const ParseResult result = Parse({"--sandbox",
                                      "box",
                                      "--frames",
                                      "1000000000",
                                      "--mode",
                                      "4",
                                      "--screenshot",
                                      "a.png",
                                      "--driver",
                                      "null",
                                      "-FunctionalTEST",
                                      "--verbose",
                                      "-startHomeMacro",
                                      "h.macro",
                                      "--overlay",
                                      "--frames",
                                      "2",
                                      "--level",
                                      "--fog-png",
                                      "fog.png",
                                      "--fixed-frame",
                                      "100",
                                      "--chapter",
                                      "1",
                                      "--physics-debug",
                                      "--navmesh-debug",
                                      "--enemy-fight"},
                                     &options);
    // The assertion stops the test here and prints the parser's own error, so the field checks
    // below never run on a refused line.
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(options.sandbox, "box");
    EXPECT_EQ(options.frames, 2);  // the last one given
    EXPECT_EQ(options.updateMode, 4);
    EXPECT_EQ(options.screenshot, "a.png");
    EXPECT_EQ(options.driver, VideoDriverChoice::kNull);
    EXPECT_TRUE(options.verbose);
    EXPECT_TRUE(options.overlay);
    EXPECT_TRUE(options.level);
    EXPECT_EQ(options.fogPng, "fog.png");
    EXPECT_EQ(options.fixedFrameMs, 100);
    EXPECT_EQ(options.chapter, 1);
    EXPECT_TRUE(options.physicsDebug);
    EXPECT_TRUE(options.navMeshDebug);
    // --level and --enemy-fight may stand together, unlike --boot and --level, which are refused
    // as two different runs.
    EXPECT_TRUE(options.enemyFight);  // a run of the level's, with it
    // Only the program name and the single-dash options remain, in the order given. The option's
    // odd capitals are accepted and kept as typed, and the macro's file follows its option as a
    // separate argument.
    EXPECT_EQ(options.appArgs,
              (std::vector<std::string>{"veld2", "-FunctionalTEST", "-startHomeMacro", "h.macro"}));
}

// --level is not given, yet its field is set, because the fight implies it. The ring picture
// depends on the fight itself: with --level alone the parser refuses it, as the refusal cases
// show.
TEST(ProgramOptions, TheEnemyFightLoadsTheLevel) {
    ProgramOptions options;
    const ParseResult result = Parse({"--enemy-fight", "--ring-png", "rings.png"}, &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_TRUE(options.enemyFight);
    EXPECT_TRUE(options.level);
    EXPECT_EQ(options.ringPng, "rings.png");
    EXPECT_TRUE(options.fogPng.empty());
}

// The implication reaches only so far: the boss fight sets the level's field but not that of the
// enemy fight.
TEST(ProgramOptions, TheBossFightLoadsTheLevel) {
    ProgramOptions options;
    const ParseResult result = Parse({"--boss-fight"}, &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_TRUE(options.bossFight);
    EXPECT_TRUE(options.level);
    EXPECT_FALSE(options.enemyFight);
}

// The fields form a chain: --chase sets the traffic field as well as its own, and both runs set
// the level's. It does not run backwards, so --traffic alone leaves the chase off.
TEST(ProgramOptions, TheTrafficRunLoadsTheLevel) {
    ProgramOptions options;
    const ParseResult result = Parse({"--traffic"}, &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_TRUE(options.traffic);
    EXPECT_TRUE(options.level);
    EXPECT_FALSE(options.bossFight);
    EXPECT_FALSE(options.chase);
    ProgramOptions chase;
    ASSERT_EQ(Parse({"--chase"}, &chase).outcome, ParseOutcome::kRun);
    EXPECT_TRUE(chase.chase);
    EXPECT_TRUE(chase.traffic);
    EXPECT_TRUE(chase.level);
}

// The frame count has to be raised: with the default of 300 these frames would lie past the end of
// the run. The last picture falls on frame 950 of 950, so the limit itself is allowed.
TEST(ProgramOptions, AStripTakesItsFramesInOrder) {
    ProgramOptions options;
    const ParseResult result =
        Parse({"--frames", "950", "--strip-png", "strip.png", "--strip-frames", "926,934,942,950"},
              &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(options.stripPng, "strip.png");
    EXPECT_EQ(options.stripFrames, (std::vector<int64_t>{926, 934, 942, 950}));
}

// Each --screenshot-at adds a frame: one run writes the pictures of several
// moments, the file name kept whole after the first colon.
TEST(ProgramOptions, FrameShotsAddUpInOrder) {
    // In 61:a:b.png the text before the first colon is 61, the frame, and the rest, a:b.png, is
    // the file, so a later colon belongs to the name. Frame 535 equals the frame count and is
    // still inside the run.
    ProgramOptions options;
    const ParseResult result =
        Parse({"--frames", "535", "--screenshot-at", "60:walk.png", "--screenshot-at", "61:a:b.png",
               "--screenshot-at", "535:/tmp/last.png"},
              &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    // The size is asserted before the elements are read, as an index past the end of the vector
    // would be undefined behaviour.
    ASSERT_EQ(options.frameShots.size(), 3u);
    EXPECT_EQ(options.frameShots[0].frame, 60);
    EXPECT_EQ(options.frameShots[0].png, "walk.png");
    EXPECT_EQ(options.frameShots[1].frame, 61);
    EXPECT_EQ(options.frameShots[1].png, "a:b.png");
    EXPECT_EQ(options.frameShots[2].frame, 535);
    EXPECT_EQ(options.frameShots[2].png, "/tmp/last.png");
}

// A frame counted from a notification keeps the notification's name; frames
// counted from different moments may come in any order, those counted from
// the same one increase.
TEST(ProgramOptions, FrameShotsMayCountFromANotification) {
    // The frames 30, 20, 90 and 1 do not increase as a whole, but they pass because order is kept
    // for each starting point: only 30 and 90 share boot.settled. For boot.settled+90:a+b:c.png
    // the part before the first colon gives the name and 90; the plus in a+b:c.png stays in the
    // file's name.
    ProgramOptions options;
    const ParseResult result = Parse({"--frames", "400", "--screenshot-at", "boot.settled+30:m.png",
                                      "--screenshot-at", "20:splash.png", "--screenshot-at",
                                      "boot.settled+90:a+b:c.png", "--screenshot-at",
                                      "session.profile+1:p.png"},
                                     &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    ASSERT_EQ(options.frameShots.size(), 4u);
    EXPECT_EQ(options.frameShots[0].after, "boot.settled");
    EXPECT_EQ(options.frameShots[0].frame, 30);
    EXPECT_EQ(options.frameShots[1].after, "");
    EXPECT_EQ(options.frameShots[1].frame, 20);
    EXPECT_EQ(options.frameShots[2].frame, 90);
    EXPECT_EQ(options.frameShots[2].png, "a+b:c.png");
    EXPECT_EQ(options.frameShots[3].after, "session.profile");
    EXPECT_EQ(options.frameShots[3].frame, 1);
}

// A URL handed to the game at a frame, or counted from a notification; the
// URL is kept whole after the first colon, in the order given.
TEST(ProgramOptions, OpenedUrlsKeepTheirMomentAndTheWholeUrl) {
    // The first URL holds a colon, a question mark and a hash of its own. Splitting at the last
    // colon instead of the first would cut it to //authorize?a=1#b and spoil the moment before it.
    ProgramOptions options;
    const ParseResult result =
        Parse({"--open-url", "session.settled+5:fb123://authorize?a=1#b", "--open-url",
               "2:weibo-stub://auth"},
              &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    ASSERT_EQ(options.openedUrls.size(), 2u);
    EXPECT_EQ(options.openedUrls[0].after, "session.settled");
    EXPECT_EQ(options.openedUrls[0].frame, 5);
    EXPECT_EQ(options.openedUrls[0].url, "fb123://authorize?a=1#b");
    EXPECT_EQ(options.openedUrls[1].after, "");
    EXPECT_EQ(options.openedUrls[1].frame, 2);
    EXPECT_EQ(options.openedUrls[1].url, "weibo-stub://auth");
}

// The moment the system sends the application to the background: a frame,
// or one counted from a notification; anything else, or a frame past the
// run, is refused.
TEST(ProgramOptions, BackgroundAtTakesAMomentWithinTheRun) {
    ProgramOptions options;
    ParseResult result = Parse({"--background-at", "report.idle_end+1"}, &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(options.backgroundAfter, "report.idle_end");
    EXPECT_EQ(options.backgroundFrame, 1);
    ProgramOptions plain;
    result = Parse({"--background-at", "40"}, &plain);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(plain.backgroundAfter, "");
    EXPECT_EQ(plain.backgroundFrame, 40);
    // In turn: no text, a frame below 1, a word without a frame, an empty name before the plus, a
    // space inside a name, and a part after a colon, which this option does not take.
    for (const char* value : {"", "0", "x", "+3", "a b+3", "5:x"}) {
        ProgramOptions refused;
        result = Parse({"--background-at", value}, &refused);
        EXPECT_EQ(result.outcome, ParseOutcome::kError) << value;
    }
    ProgramOptions late;
    // One frame past the end is already too late: 11 against 10. The message then gives the two
    // numbers instead of quoting the argument.
    result = Parse({"--frames", "10", "--background-at", "11"}, &late);
    EXPECT_EQ(result.outcome, ParseOutcome::kError);
    EXPECT_EQ(result.error, "--background-at: frame 11 lies past the run's 10 frames");
}

// The end counted from a notification; a plain frame (that is --frames)
// or a moment without its notification is refused.
TEST(ProgramOptions, EndAtTakesANotificationAndAFrame) {
    // Both a name and a frame are needed here, in contrast to --background-at, where a plain 40 is
    // enough.
    ProgramOptions options;
    ParseResult result = Parse({"--end-at", "daily.reward+60"}, &options);
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(options.endAfter, "daily.reward");
    EXPECT_EQ(options.endFrame, 60);
    // 60 has no name and +60 an empty one; daily.reward+0 is below the first frame. In a:b+1 the
    // colon is not a character a name may hold, and x+1:y carries a part after the frame, which
    // belongs to the form of --screenshot-at.
    for (const char* value : {"", "60", "+60", "daily.reward+0", "a:b+1", "x+1:y"}) {
        ProgramOptions refused;
        result = Parse({"--end-at", value}, &refused);
        EXPECT_EQ(result.outcome, ParseOutcome::kError) << value;
    }
}

// A strip needs 2 to 8 frames, each a whole number, strictly increasing.
TEST(ProgramOptions, AStripRefusesABadFrameList) {
    // In turn: one frame where two are needed, an equal pair, a falling pair, a frame below 1, an
    // empty place between commas, one after the last comma, nine frames against a limit of eight,
    // and a leading space.
    for (const char* list :
         {"5", "5,5", "7,3", "0,3", "1,,2", "1,2,", "1,2,3,4,5,6,7,8,9", " 1,2"}) {
        ProgramOptions options;
        const ParseResult result =
            Parse({"--strip-png", "s.png", "--strip-frames", list}, &options);
        EXPECT_EQ(result.outcome, ParseOutcome::kError) << list;
        // The list is quoted as typed, with its space or stray comma, and the same sentence
        // answers each of these faults.
        EXPECT_EQ(result.error, "--strip-frames \"" + std::string(list) +
                                    "\": the frames must be 2 to 8 whole numbers from 1 to "
                                    "1000000000, increasing, separated by commas");
    }
}

TEST(ProgramOptions, APictureNamedPngInAnyCaseOrWithoutAFormatIsTaken) {
    // A.PNG shows that case does not matter. In shots.d/a the dot belongs to the folder, so the
    // name has no format and is taken like the plain a; looking for the last dot in the whole path
    // would read d/a as a format and refuse it.
    for (const char* name : {"a.png", "A.PNG", "shots.d/a", "a"}) {
        ProgramOptions options;
        EXPECT_EQ(Parse({"--screenshot", name}, &options).outcome, ParseOutcome::kRun) << name;
    }
}

TEST(ProgramOptions, HelpWinsWhereverItStands) {
    // --bogus alone would be refused as an unknown argument. Here it follows the help, and the
    // help still decides the outcome.
    for (const char* help : {"--help", "-h"}) {
        ProgramOptions options;
        EXPECT_EQ(Parse({"--frames", "3", help, "--bogus"}, &options).outcome, ParseOutcome::kHelp);
    }
}

// Every refusal names the argument at fault and, for a value, what is allowed.
struct RefusalCase {
    std::vector<const char*> args;
    // A borrowed pointer: the text must outlive the tests, as a literal does or a string constant
    // of this namespace.
    const char* error;
};

// A notification's name one longer than an event carries.
const std::string kLongNameShot = std::string(240, 'n') + "+5:a.png";
// Built from the constant above, so it must stay below it: within one file, such constants are
// initialised in the order they are defined.
const std::string kLongNameRefusal = "--screenshot-at \"" + kLongNameShot +
                                     "\": a notification's name is 1 to 239 letters, digits, "
                                     "dots, dashes or underscores, as NAME+N:FILE";

class ProgramOptionsRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Runs once for each case in the table. The whole message is compared, not a part, so a change of
// wording in the parser needs the same change in the table.
TEST_P(ProgramOptionsRefusal, NamesTheArgumentAndTheRange) {
    ProgramOptions options;
    // The case's list is copied into Parse, so the inserted program name does not reach the stored
    // case.
    const ParseResult result = Parse(GetParam().args, &options);
    EXPECT_EQ(result.outcome, ParseOutcome::kError);
    EXPECT_EQ(result.error, GetParam().error);
}

// Numbers are tried just outside their ranges, such as 0 and 1000000001 frames, or -1 and 100 for
// the chapter. A value may begin with a dash: --chapter takes -1 and refuses it by range, whereas
// -startHomeMacro followed by -functionalTest counts as lacking its file. The nine --screenshot-at
// options use rising frames so that only the limit of 8 can fail, while the first eight --open-url
// options all name frame 1, which is allowed. The long name's pointers come from constants that
// live as long as the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptionsRefusal,
    ::testing::Values(
        RefusalCase{{"--bogus"}, "unknown argument \"--bogus\" (veld2 --help lists the options)"},
        RefusalCase{{"-x"}, "unknown argument \"-x\" (veld2 --help lists the options)"},
        RefusalCase{{"h"}, "unknown argument \"h\" (veld2 --help lists the options)"},
        RefusalCase{{"--frames=3"},
                    "unknown argument \"--frames=3\" (veld2 --help lists the options)"},
        RefusalCase{{"--frames", "0"},
                    "--frames \"0\": the number of frames must be a whole number from 1 to "
                    "1000000000"},
        RefusalCase{{"--frames", "1000000001"},
                    "--frames \"1000000001\": the number of frames must be a whole number from "
                    "1 to 1000000000"},
        RefusalCase{{"--frames", "3x"},
                    "--frames \"3x\": the number of frames must be a whole number from 1 to "
                    "1000000000"},
        RefusalCase{{"--frames"}, "--frames needs a number of frames, 1 to 1000000000"},
        RefusalCase{{"--mode", "7"}, "--mode \"7\": the update mode must be 1, 2, 3 or 4"},
        RefusalCase{{"--mode", ""}, "--mode \"\": the update mode must be 1, 2, 3 or 4"},
        RefusalCase{{"--fixed-frame", "0"},
                    "--fixed-frame \"0\": the frame time must be a whole number of milliseconds "
                    "from 1 to 100"},
        RefusalCase{{"--fixed-frame", "101"},
                    "--fixed-frame \"101\": the frame time must be a whole number of "
                    "milliseconds from 1 to 100"},
        RefusalCase{{"--fixed-frame"},
                    "--fixed-frame needs a frame time in milliseconds, 1 to 100"},
        RefusalCase{{"--chapter", "-1"},
                    "--chapter \"-1\": the chapter must be a whole number from 0 to 99"},
        RefusalCase{{"--chapter", "100"},
                    "--chapter \"100\": the chapter must be a whole number from 0 to 99"},
        RefusalCase{{"--chapter"}, "--chapter needs a chapter, 0 to 99"},
        RefusalCase{{"--driver", "vulkan"},
                    "--driver \"vulkan\": the driver must be null, es1, es2 or es3"},
        RefusalCase{{"--driver"}, "--driver needs a driver: null, es1, es2 or es3"},
        RefusalCase{{"--sandbox"}, "--sandbox needs a folder (DIR)"},
        RefusalCase{{"--screenshot", ""}, "--screenshot needs a file name (FILE)"},
        RefusalCase{{"--level", "--fog-png"}, "--fog-png needs a PNG file (FILE)"},
        RefusalCase{{"--enemy-fight", "--ring-png", ""}, "--ring-png needs a PNG file (FILE)"},
        // Two runs, of which only one would play, or two macros.
        RefusalCase{{"--boot", "--level"},
                    "--boot and --level choose two different runs: give one of them"},
        RefusalCase{{"--city", "--crates"},
                    "--city and --crates choose two different runs: give one of them"},
        RefusalCase{{"--traffic", "--popups"},
                    "--traffic and --popups choose two different runs: give one of them"},
        RefusalCase{{"-startDataMacro", "a.macro", "-startHomeMacro", "b.macro"},
                    "-startDataMacro, -startHomeMacro: a run plays one macro"},
        RefusalCase{{"-startDataMacro", "a.macro", "-startDataMacro", "b.macro"},
                    "-startDataMacro, -startHomeMacro: a run plays one macro"},
        // A picture named for another format than the PNG it would be.
        RefusalCase{{"--screenshot", "x.jpg"},
                    "--screenshot \"x.jpg\": pictures are written as PNG, so the name must end "
                    "in .png"},
        RefusalCase{{"--screenshot-at", "5:shots.d/x.bmp"},
                    "--screenshot-at \"shots.d/x.bmp\": pictures are written as PNG, so the name "
                    "must end in .png"},
        RefusalCase{{"--strip-png", "s.gif", "--strip-frames", "1,2"},
                    "--strip-png \"s.gif\": pictures are written as PNG, so the name must end in "
                    ".png"},
        RefusalCase{{"--strip-png", "s.png"}, "--strip-png and --strip-frames go together"},
        RefusalCase{{"--strip-frames", "1,2"}, "--strip-png and --strip-frames go together"},
        // A picture without the run that draws it.
        RefusalCase{{"--fog-png", "fog.png"},
                    "--fog-png goes with --level (or a run that loads the level)"},
        RefusalCase{{"--city", "--fog-png", "fog.png"},
                    "--fog-png goes with --level (or a run that loads the level)"},
        RefusalCase{{"--ring-png", "rings.png"}, "--ring-png goes with --enemy-fight (or --trails)"},
        RefusalCase{{"--level", "--ring-png", "rings.png"},
                    "--ring-png goes with --enemy-fight (or --trails)"},
        RefusalCase{{"--strip-png", "s.png", "--strip-frames", "1,400"},
                    "--strip-frames: frame 400 lies past the run's 300 frames"},
        RefusalCase{{"--screenshot-at"}, "--screenshot-at needs a frame and a file (N:FILE)"},
        RefusalCase{{"--screenshot-at", "60"},
                    "--screenshot-at \"60\": give a frame from 1 to 1000000000 and a file, as "
                    "N:FILE"},
        RefusalCase{{"--screenshot-at", "60:"},
                    "--screenshot-at \"60:\": give a frame from 1 to 1000000000 and a file, as "
                    "N:FILE"},
        RefusalCase{{"--screenshot-at", "0:a.png"},
                    "--screenshot-at \"0:a.png\": give a frame from 1 to 1000000000 and a file, "
                    "as N:FILE"},
        RefusalCase{{"--screenshot-at", "x:a.png"},
                    "--screenshot-at \"x:a.png\": give a frame from 1 to 1000000000 and a file, "
                    "as N:FILE"},
        RefusalCase{{"--screenshot-at", "9:a.png", "--screenshot-at", "9:b.png"},
                    "--screenshot-at \"9:b.png\": the frames must increase from one "
                    "--screenshot-at to the next"},
        RefusalCase{{"--screenshot-at", "1:a", "--screenshot-at", "2:a", "--screenshot-at", "3:a",
                     "--screenshot-at", "4:a", "--screenshot-at", "5:a", "--screenshot-at", "6:a",
                     "--screenshot-at", "7:a", "--screenshot-at", "8:a", "--screenshot-at", "9:a"},
                    "--screenshot-at \"9:a\": at most 8 frames"},
        RefusalCase{{"--screenshot-at", "301:a.png"},
                    "--screenshot-at: frame 301 lies past the run's 300 frames"},
        RefusalCase{{"--screenshot-at", "boot.settled+301:a.png"},
                    "--screenshot-at: frame 301 lies past the run's 300 frames"},
        RefusalCase{{"--screenshot-at", "a+9:a.png", "--screenshot-at", "a+9:b.png"},
                    "--screenshot-at \"a+9:b.png\": the frames must increase from one "
                    "--screenshot-at to the next"},
        RefusalCase{{"--screenshot-at", "boot.settled+0:a.png"},
                    "--screenshot-at \"boot.settled+0:a.png\": give a frame from 1 to 1000000000 "
                    "and a file, as N:FILE"},
        RefusalCase{{"--screenshot-at", "+5:a.png"},
                    "--screenshot-at \"+5:a.png\": a notification's name is 1 to 239 letters, "
                    "digits, dots, dashes or underscores, as NAME+N:FILE"},
        RefusalCase{{"--screenshot-at", "a/b+5:a.png"},
                    "--screenshot-at \"a/b+5:a.png\": a notification's name is 1 to 239 letters, "
                    "digits, dots, dashes or underscores, as NAME+N:FILE"},
        RefusalCase{{"--screenshot-at", kLongNameShot.c_str()}, kLongNameRefusal.c_str()},
        RefusalCase{{"--open-url"}, "--open-url needs a frame and a URL (N:URL)"},
        RefusalCase{{"--open-url", "fb1://x"},
                    "--open-url \"fb1://x\": give a frame from 1 to 1000000000 and a URL, as "
                    "N:URL"},
        RefusalCase{{"--open-url", "a b+3:fb1://x"},
                    "--open-url \"a b+3:fb1://x\": a notification's name is 1 to 239 letters, "
                    "digits, dots, dashes or underscores, as NAME+N:URL"},
        RefusalCase{{"--open-url", "301:fb1://x"},
                    "--open-url: frame 301 lies past the run's 300 frames"},
        RefusalCase{{"--open-url", "1:a", "--open-url", "1:a", "--open-url", "1:a", "--open-url",
                     "1:a", "--open-url", "1:a", "--open-url", "1:a", "--open-url", "1:a",
                     "--open-url", "1:a", "--open-url", "2:a"},
                    "--open-url \"2:a\": at most 8 URLs"},
        RefusalCase{{"-startDataMacro"}, "-startDataMacro needs a macro file (FILE)"},
        RefusalCase{{"-startHomeMacro", "-functionalTest"},
                    "-startHomeMacro needs a macro file (FILE)"}));

TEST(ProgramOptions, UsageListsEveryOption) {
    const std::string usage = UsageText();
    // Each entry holds the option with its value's form, as the help prints it. An option is
    // looked for only if it stands in this list, so a new one needs an entry here to be covered.
    for (const char* option : {"--sandbox DIR",
                               "--frames N",
                               "--mode 1..4",
                               "--screenshot FILE",
                               "--screenshot-at [NAME+]N:FILE",
                               "--driver null|es1|es2|es3",
                               "--overlay",
                               "--level",
                               "--fog-png FILE",
                               "--enemy-fight",
                               "--ring-png FILE",
                               "--boss-fight",
                               "--strip-png FILE",
                               "--fixed-frame MS",
                               "--verbose",
                               "-h, --help",
                               "--physics-debug",
                               "--navmesh-debug",
                               "--gui",
                               "--crates",
                               "-functionalTest",
                               "-startDataMacro FILE",
                               "-startHomeMacro FILE"}) {
        // The newline and two spaces tie the match to the start of an option's own line, so a
        // mention inside another option's description does not count. They also mean that no
        // option can stand on the very first line of the help, which belongs to the usage line.
        EXPECT_NE(usage.find("\n  " + std::string(option)), std::string::npos) << option;
    }
    // Without the closing newline, a terminal's prompt would follow directly on the last line.
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace veld2
