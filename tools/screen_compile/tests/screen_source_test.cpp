// The screen compiler on the demo's screens, run by the game's own movie
// holder: clips, frames and labels, text fields, hit zones, buttons that
// talk through their native, panels that report their fades, and root
// functions; and its refusals, each naming the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "platform/image.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/display/as_environment.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/builtin_registry.h"

namespace {

// The opener, the trace sink and RecordCall are plain callbacks that capture nothing, so what they
// read and write lives here at file scope. Load fills gMovie and gMovieName and empties gCalls and
// gTraces; the tests then compare the two lists exactly, so order and repeats count.
std::vector<std::string> gCalls;
std::vector<std::string> gTraces;
std::vector<uint8_t> gMovie;
std::string gMovieName;

std::string ReadScreen(const char* name) {
    std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stands in for both script natives and keeps one line per call, its arguments joined by single
// spaces. An argument that is not a string is written as "?", so an expected line such as "stop 3"
// also shows that the number reached the native as text.
void RecordCall(swf::FunctionCall& call) {
    std::string line;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const swf::ASValue& value = call.arg(i);
        line += (i > 0 ? " " : "") + std::string(value.isString() ? value.getString() : "?");
    }
    gCalls.push_back(line);
}

// A folder standing for the build's pictures, with a picture of each name the
// screens take from there; one per process, since the suites of this program
// run beside each other and would write the same files at once.
std::string BuildPictureFolder() {
    // TMPDIR, when set, takes precedence over the library's own choice of temporary folder. The
    // process id in the name gives the same path on each call within one run, which lets tests
    // call this again just to rebuild an expected path.
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
                                         ("screen_compile_pictures_" + std::to_string(getpid()));
    // An existing folder is no error here, so repeated calls reuse it and write the same pictures
    // over themselves. Files that tests add to the folder, such as Part.screen, stay in it.
    std::filesystem::create_directories(folder);
    platform::Image picture;
    picture.width = 4;
    picture.height = 2;
    // Four bytes for each of the 4 x 2 pixels, 32 in all, every one 0xff: an opaque white picture.
    // BitmapFacesStretchTheirPictureByItsOwnSize depends on the 4 x 2 size for its expected scale.
    picture.rgba.assign(4 * 2 * 4, 0xff);
    for (const char* name :
         {"NA_duruduver2logo.png", "NA_LoadingLogo.png", "NA_Map.png", "NA_FineWords.png",
          "NA_Praise_0.png", "NA_Praise_1.png", "NA_Praise_2.png", "NA_Praise_3.png",
          "NA_LeaderBoard_bg.png", "NA_Skill_bg.png", "NA_FBhead.png"}) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function returns a string. A failed write is reported and the remaining pictures are
        // still written.
        EXPECT_TRUE(platform::WritePng((folder / name).string(), picture));
    }
    return folder.string();
}

// Compiles a screen source in memory and plays the result through CSwfMovie, so the tests see a
// screen as the player runs it. A test calls Load first, then reaches clips with At, sends fingers
// with Touch and root functions with Call, and reads the outcome from the clips or from the
// recorded lists. The callbacks Load installs are process-wide, which is why TearDown takes them
// out again.
class ScreenCompile : public ::testing::Test {
protected:
    // Compiles the source, publishes its bytes to the opener, installs the callbacks and lastly
    // loads the movie. A fatal assertion in here leaves Load but not the test that called it, so
    // later checks of that test still run and may fail as a consequence. To load a second screen
    // in one test, unload the first before calling this again.
    void Load(const char* screenFile, int32_t width, int32_t height,
              const std::string& deviceClass = {}) {
        kqtools::ScreenMovie screen;
        kqtools::Bytes bytes;
        std::string error;
        // The screens' own folder is searched first and the generated pictures after it, so a
        // bitmap line whose file is not among the sources, such as NA_LoadingLogo.png, resolves to
        // a white 4 x 2 picture.
        ASSERT_TRUE(kqtools::compileScreenSource(ReadScreen(screenFile), KQ_SCREEN_SOURCE_DIR,
                                                 screen, bytes, error, {BuildPictureFolder()},
                                                 deviceClass))
            << error;
        // Kept for the tests that check which picture file a bitmap was taken from, something the
        // running movie does not tell them.
        mMovieSource = screen.movieSource;
        gMovie.assign(bytes.begin(), bytes.end());
        // The holder is asked below for "menus/Iphone5_Msg.swf", yet the opener answers to
        // "Iphone5_Msg.xxx" alone. A successful load therefore also shows that the holder drops
        // the folder and swaps the extension before opening.
        gMovieName = screen.name + ".xxx";
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                // Any other name gets null, so a movie that asks for a further file does not
                // receive this one's bytes by mistake.
                return gMovieName == path ? swf::openMemoryFile(gMovie) : nullptr;
            },
            nullptr);
        // The environment's lambda captures nothing, so the size goes through static members. They
        // have to be set before movie.Load, since the holder may ask for the size from then on.
        // The tests pass the stage's own size, which lets touch points be written in stage pixels.
        sWidth = width;
        sHeight = height;
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = sWidth;
            h = sHeight;
        };
        // A fixed frame time makes the number of updates decide how far a timeline gets, not the
        // clock of the machine; the loops of 4 or 20 updates further down count on it.
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        CSwfHost::SetTraceSink([](const char* line, void*) { gTraces.push_back(line); }, nullptr);
        // Both names lead to the same recorder, so calls through either land in one list in the
        // order they were made. They are registered before the movie loads, so that scripts
        // running at its start find them.
        swf::registerNativeFunction("FScommand", RecordCall);
        swf::registerNativeFunction("MsgFSCommand", RecordCall);
        // Emptied before the movie loads and not after, so that calls made while it starts are
        // kept. It also means that a second Load in the same test begins with empty lists.
        gCalls.clear();
        gTraces.clear();
        ASSERT_TRUE(movie.Load(("menus/" + screen.name + ".swf").c_str()));
    }
    // Runs after a failed Load too, and after tests that have already unloaded their movie, so
    // Unload has to bear being called with nothing loaded. The movie goes first, while the
    // environment and the callbacks it may still use are in place.
    void TearDown() override {
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        CSwfHost::SetTraceSink(nullptr, nullptr);
    }
    // Reports a missing clip with its path but lets the test go on, returning the invalid handle.
    // Tests that only want to know that a clip exists call it and ignore the result.
    swf::CharacterHandle At(const char* path) {
        swf::CharacterHandle clip = movie.FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    // Sends one phase of a touch and runs one update, so a began and an ended cost two updates in
    // total. The id stays 1 throughout, which makes consecutive calls phases of the same finger.
    void Touch(uint16_t type, int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = 1;
        event.position = kqf::PackPosition(x, y);
        movie.HandleInput(event);
        movie.Update();
    }
    // Invokes a function on the movie's root and then releases the result and the arguments. The
    // arguments are released after the call because the function reads them while it runs. The
    // vector is taken by value, and the tests do not use theirs again once they have handed it
    // over.
    void Call(const char* function, std::vector<swf::ASValue> args) {
        swf::CharacterHandle root = movie.GetPlayer()->getRootHandle();
        swf::ASValue result = root.invokeMethod(swf::SwfString(function), args.data(),
                                                static_cast<int32_t>(args.size()));
        result.dropRefs();
        for (swf::ASValue& arg : args) {
            arg.dropRefs();
        }
    }

    static inline int32_t sWidth = 0;
    static inline int32_t sHeight = 0;
    CSwfMovie movie;
    std::string mMovieSource;
};

// Frames count from zero: the panel's five are 0 to 4, with "show" at 1 and "hide" at 3, which
// leaves two frames for each fade. The button rests on frame 0 and has "point" and "disabled" on
// the two after it.
TEST_F(ScreenCompile, TheTestScreenHasItsClipsFramesAndFields) {
    Load("Ui_Test.screen", 960, 640);
    // The class's stage.
    EXPECT_EQ(movie.GetPlayer()->getMovieWidth(), 960);
    EXPECT_EQ(movie.GetPlayer()->getMovieHeight(), 640);
    swf::CharacterHandle panel = At("Panel");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.getFrameCount(), 5);
    EXPECT_EQ(panel.getFrameOfLabel("show"), 1);
    EXPECT_EQ(panel.getFrameOfLabel("hide"), 3);
    swf::CharacterHandle button = At("Panel.btnGo");
    EXPECT_EQ(button.getFrameCount(), 3);
    EXPECT_EQ(button.getFrameOfLabel("point"), 1);
    EXPECT_EQ(button.getFrameOfLabel("disabled"), 2);
    EXPECT_EQ(button.getCurrentFrame(), 0);
    swf::Rect zone;
    // World bounds are taken after the placements of the parent clips, so the size compared is the
    // one on the stage. The tolerance of one pixel leaves room for rounding.
    At("Panel.btnGo.hitzone").getWorldBounds(zone);
    EXPECT_NEAR(zone.xMax - zone.xMin, 160, 1);
    EXPECT_NEAR(zone.yMax - zone.yMin, 60, 1);
    EXPECT_STREQ(At("Panel.AUTOSIZE_Count").getText().c_str(), "0");
    EXPECT_TRUE(At("Panel.STR_UI_UI_Title").isValid());
}

// One source serves the three device classes: compiled for another class
// the movie has that class's name and stage, and the map, drawn over the
// whole width from the stage's middle, keeps its place on the new stage.
TEST_F(ScreenCompile, AScreenCompiledForAnotherClassTakesItsStageAndName) {
    struct Case {
        const char* deviceClass;
        int32_t width;
        int32_t height;
    };
    // The same Iphone5 source goes through all three classes, its own included, so the first round
    // shows that naming the source's own class keeps name and stage.
    for (const Case& c : {Case{"Iphone5", 1136, 640}, Case{"Iphone4", 960, 640},
                          Case{"Ipad", 1024, 768}}) {
        SCOPED_TRACE(c.deviceClass);
        Load("Iphone5_Igm.screen", c.width, c.height, c.deviceClass);
        // The class prefix is replaced, not added: for Iphone4 the result is "Iphone4_Igm", not
        // "Iphone4_Iphone5_Igm".
        EXPECT_EQ(gMovieName, std::string(c.deviceClass) + "_Igm.xxx");
        EXPECT_EQ(movie.GetPlayer()->getMovieWidth(), c.width);
        EXPECT_EQ(movie.GetPlayer()->getMovieHeight(), c.height);
        swf::Rect map;
        At("igm.map.Map_bg").getWorldBounds(map);
        EXPECT_NEAR(map.xMin, 0, 1);
        EXPECT_NEAR(map.xMax, c.width, 1);
        // The map is 1841 pixels high on a stage of 640. On the Ipad stage of 768 it grows by 768
        // / 640 = 1.2 to about 2209, while Iphone4, also 640 high, leaves it at 1841 although its
        // width shrinks from 1136 to 960.
        EXPECT_NEAR(map.yMax - map.yMin, 1841.0 * c.height / 640, 1);
        // The next round loads into the same holder, so this movie has to be let go first.
        movie.Unload();
    }
    kqtools::ScreenMovie screen;
    std::string error;
    // The stage is known from class=, but the name Shop has no class in front that could be
    // exchanged for Ipad, so the expansion is refused instead of inventing a name.
    EXPECT_FALSE(kqtools::expandScreenSource("screen name=Shop class=Iphone5\n", screen, error,
                                             ".", {}, "Ipad"));
    EXPECT_EQ(error, "a screen compiled for another class needs a name beginning Iphone5_");
    // Here the name could be exchanged and the requested class is at fault. Neither message names
    // a line, since both concern the class asked for by the caller.
    EXPECT_FALSE(kqtools::expandScreenSource("screen name=Iphone5_Shop\n", screen, error, ".",
                                             {}, "Android"));
    EXPECT_EQ(error, "the device class must be Iphone5, Iphone4 or Ipad");
}

TEST_F(ScreenCompile, ButtonsSendTheirCommandsOnPressAndRelease) {
    Load("Ui_Test.screen", 960, 640);
    // The panel starts hidden, so it has to be shown before its buttons are touched.
    At("Panel").setVisible(true);
    // The member is set from outside as the game would set it, and btnStop adds its value to the
    // command when pressed: 3 gives "_stop 3" and "stop 3".
    At("Panel.btnStop").setMember(swf::SwfString("level"), swf::ASValue::number(3));
    // btnGo lies at (40, 160), btnStop at (240, 160).
    Touch(kqf::IET_TOUCHPAD_BEGAN, 100, 180);
    Touch(kqf::IET_TOUCHPAD_ENDED, 100, 180);
    Touch(kqf::IET_TOUCHPAD_BEGAN, 300, 180);
    Touch(kqf::IET_TOUCHPAD_ENDED, 300, 180);
    // A press sends the command with an underscore in front and the release sends it plain. The
    // exact comparison also shows that neither button answers to the other's touch.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"_go fast", "go fast", "_stop 3", "stop 3"}));
}

// The options' controls editor: a control follows the finger from where it
// was taken to where it is let go, and stays on the stage however far the
// finger goes; the control beside it does not move.
TEST_F(ScreenCompile, DraggedControlsFollowTheFingerWithinTheStage) {
    Load("Iphone5_Option.screen", 1136, 640);
    At("Hud").setVisible(true);
    // The jump control stands at (816, 560); taken 10 pixels off its centre,
    // held a frame (where the drag takes its hold) and moved.
    Touch(kqf::IET_TOUCHPAD_BEGAN, 826, 560);
    movie.Update();
    // The way to the target does not matter, only where the finger ends. The grip of 10 pixels
    // right of the centre is kept all along, so a finger at (510, 300) puts the control at (500,
    // 300).
    Touch(kqf::IET_TOUCHPAD_MOVED, 700, 500);
    Touch(kqf::IET_TOUCHPAD_MOVED, 510, 300);
    Touch(kqf::IET_TOUCHPAD_ENDED, 510, 300);
    EXPECT_EQ(At("Hud.Ctrl_11").getPosition().x, 500.0f);
    EXPECT_EQ(At("Hud.Ctrl_11").getPosition().y, 300.0f);
    // Ctrl_13 stands in the same column, x = 816, and would show a drag that moved more than the
    // control taken.
    EXPECT_EQ(At("Hud.Ctrl_13").getPosition().x, 816.0f);
    // Let go, it no longer follows the finger.
    Touch(kqf::IET_TOUCHPAD_BEGAN, 100, 300);
    Touch(kqf::IET_TOUCHPAD_ENDED, 100, 300);
    EXPECT_EQ(At("Hud.Ctrl_11").getPosition().x, 500.0f);
    // Past the stage's corner it stops at the corner.
    Touch(kqf::IET_TOUCHPAD_BEGAN, 944, 432);
    movie.Update();
    // The first move stays inside the 1136 x 640 stage and the second goes well beyond it on both
    // axes. The position is held to the stage on each axis, which gives the corner (1136, 640)
    // exactly.
    Touch(kqf::IET_TOUCHPAD_MOVED, 1130, 635);
    Touch(kqf::IET_TOUCHPAD_MOVED, 1500, 900);
    Touch(kqf::IET_TOUCHPAD_ENDED, 1500, 900);
    EXPECT_EQ(At("Hud.Ctrl_16").getPosition().x, 1136.0f);
    EXPECT_EQ(At("Hud.Ctrl_16").getPosition().y, 640.0f);
}

// Plays both fades by label and counts what the panel reports at the end of them. Four updates are
// more than the two frames of a fade need, so the exact lists also show that a finished fade
// stops: after "show" the panel does not run on into "hide" at frame 3, which would add a
// "FadeOut".
TEST_F(ScreenCompile, PanelsReportTheEndOfTheirFades) {
    Load("Ui_Test.screen", 960, 640);
    swf::CharacterHandle panel = At("Panel");
    panel.setVisible(true);
    panel.gotoAndPlay("show");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"FadeIn"}));
    EXPECT_TRUE(panel.isVisible());
    panel.gotoAndPlay("hide");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"FadeIn", "FadeOut"}));
    // Nothing in the test hides the panel; it does so itself once its fade out has ended.
    EXPECT_FALSE(panel.isVisible());
    // A panel given an argument sends it with both fades.
    swf::CharacterHandle named = At("Named");
    named.setVisible(true);
    named.gotoAndPlay("show");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    named.gotoAndPlay("hide");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    // The list has been growing since Load, so the two calls of the first panel are still at its
    // front.
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"FadeIn", "FadeOut", "FadeIn Named", "FadeOut Named"}));
}

// Each call is traced with its name and arguments, whether or not the function has further work to
// do. QJ_SetCount also writes the number into a field of the panel.
TEST_F(ScreenCompile, RootFunctionsRunTheirBodiesAndRecordTheirCalls) {
    Load("Ui_Test.screen", 960, 640);
    Call("QJ_SetCount", {swf::ASValue::number(7)});
    // One argument fewer than QJ_Ping takes: the third arrives as undefined and is traced so,
    // rather than the call failing.
    Call("QJ_Ping", {swf::ASValue::number(1), swf::ASValue::string("two")});
    // Values made empty and set afterwards, one of each kind, to see how a boolean, a fraction and
    // a string are written in a trace.
    std::vector<swf::ASValue> flags(3);
    flags[0].setBool(true);
    flags[1].setNumber(2.5);
    flags[2].setString("x");
    Call("QJ_Ping", flags);
    EXPECT_EQ(gTraces, (std::vector<std::string>{"QJ_SetCount(7)", "QJ_Ping(1, two, undefined)",
                                                 "QJ_Ping(true, 2.5, x)"}));
    EXPECT_STREQ(At("Panel.AUTOSIZE_Count").getText().c_str(), "7");
}

// The picker keeps the date handed to it and its Set button sends that date back. The parts are
// joined without leading zeros, so 1990, 7, 15 reads "1990-7-15" in the field as well as in the
// command.
TEST_F(ScreenCompile, TheBirthDateScreenStartsItsPickerAndReportsThePickedDate) {
    Load("Iphone5_BrithDate.screen", 1136, 640);
    EXPECT_EQ(movie.GetFileName(), "Iphone5_BrithDate.xxx");
    EXPECT_TRUE(At("BrithDate.BAR").isVisible());
    EXPECT_FALSE(At("BrithDate.PlayNow").isVisible());
    EXPECT_FALSE(At("BrithDate.Help").isVisible());
    Call("QJ_Birth_setDate",
         {swf::ASValue::number(1990), swf::ASValue::number(7), swf::ASValue::number(15)});
    EXPECT_STREQ(At("BrithDate.BAR.date_txt").getText().c_str(), "1990-7-15");
    // The bar lies at (268, 150): Set at (478, 310), OK at (288, 410), help
    // at (668, 410).
    for (const auto& [x, y] : {std::pair{560, 330}, {370, 430}, {750, 430}}) {
        Touch(kqf::IET_TOUCHPAD_BEGAN, static_cast<int16_t>(x), static_cast<int16_t>(y));
        Touch(kqf::IET_TOUCHPAD_ENDED, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"_SetBirthDay 1990-7-15", "SetBirthDay 1990-7-15",
                                        "_btnOkRPressed BrithDate", "btnOkRPressed BrithDate",
                                        "_btnHelpPressed BrithDate", "btnHelpPressed BrithDate"}));
    // The bar is hidden before the help panel is shown, so the touch meets only the panel meant
    // for it. Its OK button sends btnOkPressed with Help, distinct from the bar's btnOkRPressed
    // with BrithDate.
    At("BrithDate.BAR").setVisible(false);
    At("BrithDate.Help").setVisible(true);
    gCalls.clear();
    Touch(kqf::IET_TOUCHPAD_BEGAN, 560, 430);
    Touch(kqf::IET_TOUCHPAD_ENDED, 560, 430);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"_btnOkPressed Help", "btnOkPressed Help"}));
}

// The region panel starts hidden and is shown by hand before the touches. Its two choices send the
// same command and differ only in the argument, China at x = 400 and World at x = 700.
TEST_F(ScreenCompile, TheLoadingScreenShowsThePercentageAndReportsTheRegionChosen) {
    Load("Iphone5_Loading.screen", 1136, 640);
    EXPECT_EQ(movie.GetFileName(), "Iphone5_Loading.xxx");
    EXPECT_STREQ(At("Loading.Loading._txt").getText().c_str(), "0 %");
    EXPECT_FALSE(At("SelectServer").isVisible());
    At("SelectServer").setVisible(true);
    for (int16_t x : {400, 700}) {
        Touch(kqf::IET_TOUCHPAD_BEGAN, x, 320);
        Touch(kqf::IET_TOUCHPAD_ENDED, x, 320);
    }
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"_server_Selected China", "server_Selected China",
                                        "_server_Selected World", "server_Selected World"}));
    // The logo the screens replace per language is the build's picture.
    EXPECT_NE(mMovieSource.find("name=\"NA_LoadingLogo.png\"/>"), std::string::npos);
    // The logo is not among the screen sources, so the movie source names it by its full path in
    // the picture folder. Calling BuildPictureFolder again gives the same path, because the
    // process is the same.
    EXPECT_NE(mMovieSource.find(BuildPictureFolder() + "/NA_LoadingLogo.png\""), std::string::npos);
}

// Checks the popups in three steps: the clips are there, the dialogs start hidden, and the root
// functions change the clips they should. Clips are looked up directly in the loop, so one missing
// path is reported and the rest are still tried.
TEST_F(ScreenCompile, ThePopupScreenHasEveryClipThePopupsUse) {
    Load("Iphone5_Msg.screen", 1136, 640);
    EXPECT_EQ(movie.GetFileName(), "Iphone5_Msg.xxx");
    EXPECT_EQ(movie.GetPlayer()->getMovieWidth(), 1136);
    // The dots walk from clip to child, so a path also fixes the nesting: a field found under
    // another parent would fail here. Names such as STR_UI_UI_Button_OK are the field's own
    // instance name, not its text.
    const char* paths[] = {
        "TrophyTips",
        "LogIn",
        "LogIn.black",
        "LogIn.Info_pop._txt",
        "ConflictPop_1",
        "ConflictPop_1.bar1.btn1.txt._txt",
        "ConflictPop_1.bar2.btn1.txt._txt",
        "ConflictPop_1.bar1.txt_title",
        "ConflictPop_1.bar2.txt_title",
        "ConflictPop_1.bar1.txt_Mission",
        "ConflictPop_1.bar1.txt_TarrowCoin",
        "ConflictPop_1.bar1.txt_TrophyPoint",
        "ConflictPop_1.bar2.txt_Mission",
        "ConflictPop_1.bar2.txt_TarrowCoin",
        "ConflictPop_1.bar2.txt_TrophyPoint",
        "Warning_0",
        "Warning_0.Warning.btnCustM.txt.STR_UI_UI_Button_OK",
        "Warning_0.Warning.title.STR_UI_UI_UpdateTips_Title",
        "Warning_0.Warning.STR_UI_UI_Update1_Details",
        "Age_Gating_Pop",
        "Age_Gating_Pop.Age_Gating_Content.btnAccept.txt.STR_UI_UI_Button_Accept",
        "Age_Gating_Pop.Age_Gating_Content.title.STR_UI_UI_Disclaimer_Title",
        "Age_Gating_Pop.Age_Gating_Content.STR_UI_UI_Disclaimer_Details",
        "Age_Gating_Pop.Age_Gating_Content.btnTerm.txt.STR_UI_UI_Button_TERMS_OF_USE",
        "Age_Gating_Pop.Age_Gating_Content.btnEndUser.txt.STR_UI_UI_Button_END_USER_LICENSE",
        "Age_Gating_Pop.Age_Gating_Content.btnPrivacy.txt.STR_UI_UI_Button_PRIVACY_POLICY",
        "ConfirmBoxSYS",
        "ConfirmBoxSYS.black",
        "ConfirmBoxSYS.Mask",
        "ConfirmBoxSYS.bar._txt",
        "ConfirmBoxSYS.bar.btn2.txt._txt",
        "ConfirmBoxYNL",
        "ConfirmBoxYNL.black",
        "ConfirmBoxYNL.Mask",
        "ConfirmBoxYNL.bar._txt",
        "ConfirmBoxYNL.bar.btn0.txt._txt",
        "ConfirmBoxYNL.bar.btn1.txt._txt",
        "ConfirmBoxYNL.bar.btn2.txt._txt",
        "Waiting",
        "Waiting.Mask",
        "Waiting.STR_UI_UI_Loading",
        "PopTxt",
        "PopTxt.black",
        "PopTxt.Mask",
        "PopTxt.bar._txt",
        "Saving",
        "Saving.SavingBar.Saving_txt.STR_UI_UI_Saving",
        "DuruduVer_Pop"};
    for (const char* path : paths) {
        EXPECT_TRUE(movie.FindCharacter(path).isValid()) << path;
    }
    // Every dialog starts hidden.
    for (const char* path : {"TrophyTips", "LogIn", "ConflictPop_1", "Warning_0", "Age_Gating_Pop",
                             "ConfirmBoxSYS", "ConfirmBoxYNL", "Waiting", "PopTxt", "Saving"}) {
        EXPECT_FALSE(movie.FindCharacter(path).isVisible()) << path;
    }
    // The plain functions and those ending in _SYS serve two separate boxes: the checks below look
    // for the first pair's effect in ConfirmBoxYNL and for the second's in ConfirmBoxSYS.
    for (const char* function : {"QJ_SetBtnStye", "QJ_SetBtnStye_SYS"}) {
        Call(function, {swf::ASValue::number(1), swf::ASValue::number(1)});
    }
    for (const char* function : {"QJ_SetBtnsNum", "QJ_SetBtnsNum_SYS"}) {
        Call(function, {swf::ASValue::number(2)});
    }
    Call("SyncTrophyData",
         {swf::ASValue::number(0), swf::ASValue::string("Name"), swf::ASValue::string("Text")});
    EXPECT_EQ(gTraces, (std::vector<std::string>{"QJ_SetBtnStye(1, 1)", "QJ_SetBtnStye_SYS(1, 1)",
                                                 "QJ_SetBtnsNum(2)", "QJ_SetBtnsNum_SYS(2)",
                                                 "SyncTrophyData(0, Name, Text)"}));
    EXPECT_EQ(movie.FindCharacter("ConfirmBoxYNL.bar.btn1").getCurrentFrame(), 1);
    // Buttons are numbered from zero, so a count of 2 leaves btn1 showing and hides btn2.
    EXPECT_TRUE(movie.FindCharacter("ConfirmBoxSYS.bar.btn1").isVisible());
    EXPECT_FALSE(movie.FindCharacter("ConfirmBoxSYS.bar.btn2").isVisible());
    EXPECT_STREQ(movie.FindCharacter("TrophyTips.txt_name").getText().c_str(), "Name");
    // After a call with 0 as its first argument the field reads "Tier 1": the value counts from
    // zero and the text from one.
    EXPECT_STREQ(movie.FindCharacter("TrophyTips.txt_tier").getText().c_str(), "Tier 1");
}

TEST_F(ScreenCompile, TheHudScreenTellsTheGameOnceThatItHasScaled) {
    Load("Iphone5_Ingame.screen", 1136, 640);
    // Two updates, though the list may hold one entry: the second would reveal a script that
    // reports on each frame instead of once.
    movie.Update();
    movie.Update();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"allHudScaled"}));
    // Ten frames for a digit clip, which are indices 0 to 9.
    EXPECT_EQ(At("timebar.score_5").getFrameCount(), 10);
    EXPECT_TRUE(At("MiniMap.map.MiniMap.TargetMinor42_9").isValid());
    EXPECT_EQ(At("Rbt.Counter.Rbt_Counter.broken").getFrameOfLabel("show"), 1);
    swf::Rect zone;
    At("Rbt.attack.hitzone").getWorldBounds(zone);
    EXPECT_NEAR(zone.xMin, 884, 1);
    EXPECT_NEAR(zone.yMax, 620, 1);
}

// The lists the pause menu opens draw what the game hands their root
// functions: a row for each entry given, hidden again when the list is
// emptied or when a row has no trophy; the trophy list asks for its first
// category's rows by itself as it opens.
TEST_F(ScreenCompile, TheCollectiblesAndTrophyListsDrawTheRowsTheyAreGiven) {
    Load("Iphone5_Collectibles.screen", 1136, 640);
    Call("QJ_HideAllItem", {});
    // The values go by position: the row's number, two texts, the icon, then the two counts that
    // become "2 / 3", then a flag. The last is made empty and set to false below it.
    std::vector<swf::ASValue> row = {swf::ASValue::number(1),      swf::ASValue::string("Crates"),
                                     swf::ASValue::string("Box"),  swf::ASValue::string("icon"),
                                     swf::ASValue::number(2),      swf::ASValue::number(3),
                                     swf::ASValue()};
    row[6].setBool(false);
    Call("QJ_UpdateItemData", row);
    // The third and fourth values drive the arrows: false hides btnUp and true shows btnDown.
    // Item_0, which was given no data, stays hidden from QJ_HideAllItem.
    std::vector<swf::ASValue> end(4);
    end[0].setNumber(0);
    end[1].setNumber(9);
    end[2].setBool(false);
    end[3].setBool(true);
    Call("QJ_UpdateLBItemEnd", end);
    EXPECT_FALSE(At("Collectibles.Item_0").isVisible());
    EXPECT_TRUE(At("Collectibles.Item_1").isVisible());
    EXPECT_STREQ(At("Collectibles.Item_1.txt_name").getText().c_str(), "Crates");
    EXPECT_STREQ(At("Collectibles.Item_1.txt_count").getText().c_str(), "2 / 3");
    EXPECT_TRUE(At("Collectibles.Item_1.mark").isVisible());
    EXPECT_FALSE(At("Collectibles.btnUp").isVisible());
    EXPECT_TRUE(At("Collectibles.btnDown").isVisible());
    // After the icon, the title and an empty value come pairs of name and amount, one pair to a
    // reward line: "Cash" and "1,500" make "Cash x1,500", and the third pair makes "Shard_Red x2".
    // The amounts are strings, which keeps the comma as written.
    Call("QJ_ShowRewardBox",
         {swf::ASValue::string("icon"), swf::ASValue::string("Lanterns"), swf::ASValue(),
          swf::ASValue::string("Cash"), swf::ASValue::string("1,500"),
          swf::ASValue::string("Battery"), swf::ASValue::string("1"),
          swf::ASValue::string("Shard_Red"), swf::ASValue::string("2")});
    EXPECT_TRUE(At("Collectibles.Reward").isVisible());
    EXPECT_STREQ(At("Collectibles.Reward.txt_title").getText().c_str(), "Lanterns");
    EXPECT_STREQ(At("Collectibles.Reward.txt_reward1").getText().c_str(), "Cash x1,500");
    EXPECT_STREQ(At("Collectibles.Reward.txt_reward3").getText().c_str(), "Shard_Red x2");
    Call("QJ_HideRewardBox", {});
    Call("QJ_HideAllItem", {});
    EXPECT_FALSE(At("Collectibles.Reward").isVisible());
    EXPECT_FALSE(At("Collectibles.Item_1").isVisible());
    // The holder takes one movie at a time. The Load that follows empties the recorded calls as
    // well, so the exact list expected next holds the trophy screen's calls alone.
    movie.Unload();

    Load("Iphone5_Trophy.screen", 1136, 640);
    movie.Update();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"SyncTrophyItemData 0_0_5"}));
    // Hands over one row, with 14 as the first value throughout. The name decides whether the row
    // shows, an empty one hiding it, and the state becomes the first number of "2 / 3".
    const auto bar = [&](int index, const char* name, int state) {
        Call("SyncItemBarData", {swf::ASValue::number(14), swf::ASValue::number(index),
                                 swf::ASValue::string(name), swf::ASValue::number(state)});
    };
    bar(0, "Swinger", 2);
    bar(1, "", 0);
    EXPECT_TRUE(At("Trophy.row0").isVisible());
    EXPECT_STREQ(At("Trophy.row0.txt_name").getText().c_str(), "Swinger");
    EXPECT_STREQ(At("Trophy.row0.txt_state").getText().c_str(), "2 / 3");
    EXPECT_FALSE(At("Trophy.row1").isVisible());
    // Row 0 is visible by now, so this tests hiding a row in use; row 1 above was given an empty
    // name before it had shown anything.
    bar(0, "", 0);
    EXPECT_FALSE(At("Trophy.row0").isVisible());
    // Seven undefined values of which three are filled in. Index 3 comes out as "Coins: 200" and
    // index 5 as the description; the function has to cope with the others being undefined.
    std::vector<swf::ASValue> award(7);
    award[3].setNumber(200);
    award[4].setNumber(20);
    award[5].setString("Run 50 metres");
    Call("SyncRewardData", award);
    EXPECT_TRUE(At("Trophy.award").isVisible());
    EXPECT_STREQ(At("Trophy.award.txt_desc").getText().c_str(), "Run 50 metres");
    EXPECT_STREQ(At("Trophy.award.txt_reward").getText().c_str(), "Coins: 200");
}

// The loading movie places the logo the game swaps per language; the HUD's
// praise bar shows a picture on each of its frames and hides itself at the
// end of its timeline, so that the rating panel goes away with it.
TEST_F(ScreenCompile, TheLoadingLogoIsPlacedAndThePraiseBarHidesAtItsEnd) {
    Load("Iphone5_Loading.screen", 1136, 640);
    swf::Rect logo;
    At("Loading.Logo").getWorldBounds(logo);
    // From 440 with a width of 256 the logo reaches 696, so its middle is 568, half of the 1136
    // stage. The generated logo picture is only 4 x 2 pixels, so the 256 x 96 comes from the
    // screen source.
    EXPECT_NEAR(logo.xMin, 440, 1);
    EXPECT_NEAR(logo.xMax - logo.xMin, 256, 1);
    EXPECT_NEAR(logo.yMax - logo.yMin, 96, 1);
    movie.Unload();

    Load("Iphone5_Ingame.screen", 1136, 640);
    At("Rate_All").setVisible(true);
    swf::CharacterHandle bar = At("Rate_All.RateBar");
    EXPECT_EQ(At("Rate_All.RateBar.Ratebg").getFrameCount(), 4);
    swf::Rect praise;
    At("Rate_All.RateBar.Ratebg").getWorldBounds(praise);
    EXPECT_NEAR(praise.xMax - praise.xMin, 400, 1);
    bar.setVisible(true);
    bar.gotoAndPlay("show");
    // Checked in two halves: after 20 updates the bar must still show, and only in the next 20 may
    // it hide. A single check at the end would also pass for a bar that vanished at once.
    for (int32_t i = 0; i < 20; ++i) {
        movie.Update();
    }
    EXPECT_TRUE(bar.isVisible());
    for (int32_t i = 0; i < 20; ++i) {
        movie.Update();
    }
    EXPECT_FALSE(bar.isVisible());
    // Hiding does not rewind the bar; it rests on frame 29, the last of 30 when counted from zero.
    EXPECT_EQ(bar.getCurrentFrame(), 29);
    kqtools::ScreenMovie screen;
    std::string error;
    // A hide line has to say on which frame it acts, even though the clip's path is good. The
    // fault is on the third line, which shows that lines are counted from one with the screen line
    // included.
    EXPECT_FALSE(kqtools::expandScreenSource("screen name=S\nclip path=A frames=3\nhide path=A\n",
                                             screen, error, ".", {}, {}));
    EXPECT_EQ(error, "line 3: hide needs frame=");
}

// Each source holds one fault, and its message is compared whole, so changing a wording in the
// expander means changing it here. Two messages carry no line number, the missing screen line and
// the function without an end: these are known only once the text has been read, not on some line
// of it.
TEST(ScreenSource, RefusesFaultsNamingTheLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"clip path=A\n", "no screen line"},
        {"screen name=S\nwidget path=A\n", "line 2: unknown keyword widget"},
        {"screen name=S\nclip path=A..B\n", "line 2: bad path \"A..B\""},
        {"screen name=S\nclip path=A frames=0\n",
         "line 2: frames= must be an integer from 1 to 4000"},
        {"screen name=S\ntext path=A.t\nclip path=A.t.u\n",
         "line 3: a text field has no children: \"A.t.u\""},
        {"screen name=S\ntext path=A value=\"open\n", "line 2: unterminated quoted value of value"},
        {"screen name=S\nfunction name=F begin\nPush 1\n", "function F has no end"},
        {"screen name=S\nfunction name=F\n", "line 2: function needs record, begin or both"},
        {"screen name=S class=Android\n", "line 1: class= must be Iphone5, Iphone4 or Ipad"},
        {"screen name=S\nbitmap name=b file=../x.png\n",
         "line 2: bitmap needs name= and file= (a file beside the source)"},
        {"screen name=S\nclip path=A color=12345\n", "line 2: color= must be RRGGBB or RRGGBBAA"},
        {"screen name=S\nsend arg=\"x\"\n", "line 2: send needs command="},
        {"screen name=S\nbitmap name=.png file=x.png\n",
         "line 2: bitmap needs name= and file= (a file beside the source)"},
        {"screen name=S\nface path=A frame=1 w=4 h=4 bitmap=b\n",
         "line 2: face bitmap= names no bitmap above"},
        {"screen name=S\nbitmap name=b file=b.png\nface path=A frame=1 w=4 h=4 bitmap=b\n",
         "line 2: bitmap b: no picture b.png beside the source or in the picture folders"},
        {"screen name=S\nbitmap name=b file=b.png w=4 h=4\n",
         "line 2: bitmap takes its size from its picture: no w= or h="},
        {"screen name=S\nface path=A frame=1 w=4 h=4\n", "line 2: face needs color= or bitmap="},
        {"screen name=S\nclip path=A\nbutton path=A command=Tap at=B\n",
         "line 3: at= names no clip above"},
        {"screen name=S\ntext path=A.t w=4 h=4\nbutton path=A command=Tap at=A.t\n",
         "line 3: at= names no clip above"},
    };
    for (const Case& c : cases) {
        kqtools::ScreenMovie screen;
        std::string error;
        // No folders are given, so pictures are looked for in the working directory alone. The
        // case of the missing b.png relies on there being no such file where the test runs.
        EXPECT_FALSE(kqtools::expandScreenSource(c.source, screen, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
    // A body that does not assemble is swf_compile's error, not a movie.
    kqtools::ScreenMovie screen;
    kqtools::Bytes movie;
    std::string error;
    // The expander passes the function's body on without judging its instructions. The message is
    // the assembler's, so the test asks only that there is one.
    EXPECT_FALSE(kqtools::compileScreenSource(
        "screen name=S\nfunction name=F begin\nNoSuchOp\nend\n", ".", screen, movie, error));
    EXPECT_FALSE(error.empty());
}

TEST(ScreenSource, PicturesMissingBesideTheSourceComeFromThePictureFolders) {
    const std::string source = "screen name=S\nbitmap name=crate file=crate.png\n";
    // Empty in the sense that matters here: the folder has the generated pictures but no
    // crate.png. The path below it, "none", is not created, so a picture folder that does not
    // exist must be passed over and not end the search.
    const std::string empty = BuildPictureFolder();
    const std::string nowhere = empty + "/none";
    kqtools::ScreenMovie screen;
    kqtools::Bytes movie;
    std::string error;
    // Not beside the source and no folder has it: the compile names the picture.
    EXPECT_FALSE(kqtools::compileScreenSource(source, empty, screen, movie, error, {nowhere}));
    EXPECT_NE(error.find("crate.png"), std::string::npos) << error;
    // The first folder that has it gives it.
    error.clear();
    ASSERT_TRUE(kqtools::compileScreenSource(source, empty, screen, movie, error,
                                             {nowhere, KQ_DEMO_CONTENT_DIR}))
        << error;
    // A picture taken from a picture folder is written with its absolute path, while one beside
    // the source keeps the plain name given in the screen source, as the last check shows.
    const std::string absolute =
        (std::filesystem::absolute(KQ_DEMO_CONTENT_DIR) / "crate.png").string();
    EXPECT_NE(screen.movieSource.find("png=\"" + absolute + "\""), std::string::npos);
    // One beside the source wins over the folders.
    ASSERT_TRUE(
        kqtools::compileScreenSource(source, KQ_DEMO_CONTENT_DIR, screen, movie, error, {empty}))
        << error;
    EXPECT_NE(screen.movieSource.find("png=\"crate.png\""), std::string::npos);
}

// A part the build writes (the leaderboard's reward names) is included
// from the picture folders when it is not beside the source; its faults name
// the part and its line, and a part includes no other.
TEST(ScreenSource, IncludedPartsComeFromBesideTheSourceOrThePictureFolders) {
    const std::string folder = BuildPictureFolder();
    const std::filesystem::path part = std::filesystem::path(folder) / "Part.screen";
    {
        // The stream is a temporary that is closed at the end of the statement, so the text is on
        // disk before the expander opens the file. The same goes for the two parts below.
        std::ofstream(part) << "# a part\nclip path=Names hidden\n"
                               "text path=Names.Cash.id w=30 h=10 value=\"STR_SHOP_SHOP_Coins\"\n";
    }
    {
        std::ofstream(std::filesystem::path(folder) / "Bad.screen")
            << "clip path=A\nwidget path=B\n";
        std::ofstream(std::filesystem::path(folder) / "Nested.screen")
            << "include file=Part.screen\n";
    }
    kqtools::ScreenMovie screen;
    std::string error;
    // The base folder has no Part.screen, so it comes from the picture folder. The line after the
    // include puts a clip under Names, which exists only in the part: an included clip can be
    // built on like one written in place.
    ASSERT_TRUE(kqtools::expandScreenSource(
        "screen name=S\ninclude file=Part.screen\nclip path=Names.After\n", screen, error,
        KQ_DEMO_CONTENT_DIR, {folder}))
        << error;
    EXPECT_NE(screen.movieSource.find("name=\"Names\""), std::string::npos);
    EXPECT_NE(screen.movieSource.find("STR_SHOP_SHOP_Coins"), std::string::npos);
    EXPECT_NE(screen.movieSource.find("name=\"After\""), std::string::npos);
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"screen name=S\ninclude file=None.screen\n",
         "line 2: no file None.screen to include beside the source or in the picture folders"},
        {"screen name=S\ninclude file=../Part.screen\n",
         "line 2: include file= is a name beside the source or in a picture folder"},
        {"screen name=S\ninclude\n", "line 2: include needs file= alone"},
        {"screen name=S\ninclude file=Bad.screen\n", "Bad.screen: line 2: unknown keyword widget"},
        {"screen name=S\ninclude file=Nested.screen\n",
         "Nested.screen: line 1: an included file includes no other"},
    };
    // The error string is used again from case to case without being cleared, so the exact
    // comparison also needs a new message to replace the old one instead of being added to it.
    for (const Case& c : cases) {
        EXPECT_FALSE(
            kqtools::expandScreenSource(c.source, screen, error, KQ_DEMO_CONTENT_DIR, {folder}))
            << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(ScreenSource, ExportsBitmapsUnderTheirNames) {
    kqtools::ScreenMovie screen;
    kqtools::Bytes movie;
    std::string error;
    ASSERT_TRUE(kqtools::compileScreenSource("screen name=S\nbitmap name=crate file=crate.png\n",
                                             KQ_DEMO_CONTENT_DIR, screen, movie, error))
        << error;
    // The name exported is the one from name=, without the file's extension. The id belongs to the
    // bitmap itself; it is the number a fill refers to in the next test.
    EXPECT_NE(screen.movieSource.find("<asset id=\"2\" name=\"crate\"/>"), std::string::npos);
    EXPECT_NE(screen.movieSource.find("png=\"crate.png\""), std::string::npos);
}

// A face drawing an exported bitmap stretches the picture's own texels over
// the face: a 4 x 2 picture over 64 x 16 pixels is 16 pixels a texel across,
// 8 down, and the crate of 32 x 32 over the same face 2 across, half down.
TEST(ScreenSource, BitmapFacesStretchTheirPictureByItsOwnSize) {
    const std::string folder = BuildPictureFolder();
    struct Case {
        const char* file;
        const char* base;
        const char* scale;
    };
    // The scale is written in twips, 20 to a pixel, for each texel. For the 4 x 2 picture 64 / 4 =
    // 16 pixels give 320 across and 16 / 2 = 8 give 160 down; for the 32 x 32 crate 2 gives 40 and
    // a half gives 10.
    const Case cases[] = {
        {"NA_Map.png", nullptr, "320 160"},
        {"crate.png", KQ_DEMO_CONTENT_DIR, "40 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        kqtools::ScreenMovie screen;
        kqtools::Bytes movie;
        std::string error;
        ASSERT_TRUE(kqtools::compileScreenSource(
            std::string("screen name=S\nbitmap name=pic file=") + c.file +
                "\nface path=A frame=1 x=-32 y=-8 w=64 h=16 bitmap=pic\n",
            c.base != nullptr ? c.base : folder, screen, movie, error, {folder}))
            << error;
        EXPECT_NE(screen.movieSource.find(
                      std::string("<fill type=\"bitmap\" kind=\"0x41\" bitmap=\"2\" scale=\"") +
                      c.scale + "\"/>"),
                  std::string::npos)
            << screen.movieSource;
        // The picture starts at the face's top left corner, x=-32 and y=-8. Unlike the scale, this
        // is in pixels; without it the picture would begin at the clip's origin, in the middle of
        // the face.
        EXPECT_NE(screen.movieSource.find("<matrix translate=\"-32 -8\"/>"), std::string::npos);
    }
}

// A picture that is there but is no PNG, or whose header gives a size no
// bitmap can have, is refused naming the file, before any face uses it; one
// whose pixels are damaged behind a good header is refused by the movie
// compiler. Each file is written here byte by byte.
TEST(ScreenSource, BrokenPicturesAreRefusedNamingTheirFile) {
    const std::string folder = BuildPictureFolder();
    // The eight bytes that open every PNG file. Short.png consists of nothing else, so its start
    // is right and only its length is at fault.
    const std::string png = "\x89PNG\r\n\x1a\n";
    const auto header = [&](uint32_t w, uint32_t h) {
        // The length is given because the literal begins with zero bytes, at which a plain
        // conversion to a string would stop. The eight bytes are the size of the header's data,
        // 13, and the chunk's type.
        std::string out = png + std::string("\0\0\0\x0dIHDR", 8);
        for (uint32_t v : {w, h}) {
            // PNG stores its numbers with the highest byte first: a width of 4 becomes 0, 0, 0, 4.
            for (int shift = 24; shift >= 0; shift -= 8) {
                out += static_cast<char>((v >> shift) & 0xff);
            }
        }
        // The last five bytes of the header: 8 bits a channel, colour with alpha, and three zeros.
        // With the two sizes this makes the 13 announced. No checksum and no pixel data follow, so
        // the file ends after 29 bytes with a header that can be read.
        return out + std::string("\x08\x06\0\0\0", 5);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // null: refused by the movie compiler
    };
    // Both ends of the size range are tried. 0x80000000 does not fit a signed 32-bit number, and
    // the message has to give it as 2147483648, not as a negative size. The text file is long
    // enough to be judged by its content, so its message says nothing of being too short.
    const Case cases[] = {
        {"text.png", "not a picture at all, just text", " is not a PNG picture"},
        {"short.png", png, " is not a PNG picture (too short)"},
        {"empty.png", "", " is not a PNG picture (too short)"},
        {"zero.png", header(0, 4), " is 0 x 4 pixels (each side 1 to 16384)"},
        {"huge.png", header(0x80000000u, 4), " is 2147483648 x 4 pixels (each side 1 to 16384)"},
        {"cut.png", header(4, 4), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        // Binary mode keeps the line ends inside the signature as they are on platforms that would
        // otherwise translate them.
        std::ofstream(path, std::ios::binary) << c.bytes;
        kqtools::ScreenMovie screen;
        kqtools::Bytes movie;
        std::string error;
        EXPECT_FALSE(kqtools::compileScreenSource(
            std::string("screen name=S\nbitmap name=b file=") + c.name + "\n", folder, screen,
            movie, error));
        // Faults found while expanding give the line, the bitmap and the full path. For cut.png
        // the size of 4 x 4 passes and the movie compiler refuses the file later, so only the
        // file's name is required in its message.
        if (c.says != nullptr) {
            EXPECT_EQ(error, std::string("line 2: bitmap b: ") + path + c.says);
        } else {
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
        }
    }
}

}  // namespace

// The main menu's screen: the clips the menu and its movie holder bind, the
// panel's fades naming it, and the buttons' commands with the argument the
// menu tells them apart by.
TEST_F(ScreenCompile, TheMainMenuScreenHasTheMenusClipsAndCommands) {
    Load("Iphone5_MainMenu.screen", 1136, 640);
    for (const char* path : {"mainmenu",
                             "mainmenu.Events",
                             "mainmenu.btnPlay",
                             "mainmenu.btnmainmenu",
                             "mainmenu.btnMe",
                             "mainmenu.btnMe.Icon_1",
                             "mainmenu.btnMe.Icon_1._txt",
                             "mainmenu.TIpstxt",
                             "mainmenu.TipsBG",
                             "mainmenu.btnKQ",
                             "mainmenu.txt_Chapter.txt_chapter",
                             "mainmenu.Events.btnEvents.Goals_txt._txt",
                             "mainmenu.Events.btnShop.Goals_txt._txt",
                             "mainmenu.Events.btnEvents.txt.STR_UI_UI_Button_Event",
                             "mainmenu.Events.btnShop.txt.STR_UI_UI_Button_Shop",
                             "mainmenu.Events.btnShop.sale",
                             "mainmenu.Events.btnFriends",
                             "Language",
                             "Daily_Awards",
                             "Daily_Awards.Awards_Round",
                             "MainmenuPop",
                             "Info",
                             "Tarrow_man_pop",
                             "Tarrow_man_pop.Gift.btnNews.Icon_1",
                             "Tarrow_man_pop.Gift.btnNews.Icon_1._txt"}) {
        // The lookup is the whole check: At reports a missing clip by its path and the loop goes
        // on to the next.
        At(path);
    }
    EXPECT_FALSE(At("Language").isVisible());
    EXPECT_FALSE(At("mainmenu").isVisible());

    swf::CharacterHandle panel = At("mainmenu");
    panel.setVisible(true);
    // The fade in is played to its end before the touch, so that "FadeIn mainmenu" comes ahead of
    // the play button's commands in the recorded order.
    panel.gotoAndPlay("show");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    Touch(kqf::IET_TOUCHPAD_BEGAN, 568, 300);
    Touch(kqf::IET_TOUCHPAD_ENDED, 568, 300);
    panel.gotoAndPlay("hide");
    for (int32_t i = 0; i < 4; ++i) {
        movie.Update();
    }
    // The language panel is opened after the menu has faded out and hidden itself, so the touch at
    // (438, 275) does not reach a menu button.
    At("Language").setVisible(true);
    Touch(kqf::IET_TOUCHPAD_BEGAN, 438, 275);
    Touch(kqf::IET_TOUCHPAD_ENDED, 438, 275);
    // One list for the whole visit: panel fades carry the panel's name, the play button does too,
    // and the language button carries the language code instead.
    EXPECT_EQ(gCalls, (std::vector<std::string>{
                          "FadeIn mainmenu", "_btnPlayPressed mainmenu", "btnPlayPressed mainmenu",
                          "FadeOut mainmenu", "_languageBtnPressed en", "languageBtnPressed en"}));
    // The title logo the menu replaces per language is the build's picture.
    EXPECT_NE(mMovieSource.find("name=\"NA_duruduver2logo.png\"/>"), std::string::npos);
    EXPECT_NE(mMovieSource.find(BuildPictureFolder() + "/NA_duruduver2logo.png\""),
              std::string::npos);
}

// The daily-goals screen: a bar of 101 frames, four reward icons with their
// parts and the claim button's three states.
TEST_F(ScreenCompile, TheDailyGoalsScreenHasTheBarIconsAndButtonItsHolderParks) {
    Load("Iphone5_DailyGoals.screen", 1136, 640);
    swf::CharacterHandle bar = At("Daily_Goals.Progress");
    // The bar has one frame for each percent from 0 to 100, so frame 100 is the last of the 101
    // and a shorter timeline could not park there.
    bar.gotoAndStop(100);
    EXPECT_EQ(bar.getCurrentFrame(), 100);
    // The first and the last of the four icons stand for the row. The strings are copies, so that
    // the child paths can be built by adding to them.
    for (const std::string icon :
         {"Daily_Goals.Progress.Progress_Icon_0", "Daily_Goals.Progress.Progress_Icon_3"}) {
        swf::CharacterHandle clip = At(icon.c_str());
        EXPECT_TRUE(clip.gotoAndStop("select"));
        EXPECT_EQ(clip.getCurrentFrame(), 1);
        At((icon + ".txt_numeral").c_str());
        At((icon + ".ItemIcon").c_str());
        At((icon + "._txt").c_str());
    }
    for (const char* path :
         {"Daily_Goals.Progress.Light", "Daily_Goals.Progress.Progress_Txt._txt",
          "Daily_Goals.Text_Bar.Duruduver_Icon", "Daily_Goals.Text_Bar.title.txt_Ends",
          "Daily_Goals.Text_Bar.title.txt_Murex", "Daily_Goals.txt.txt_Defeat"}) {
        At(path);
    }
    swf::CharacterHandle button = At("Daily_Goals.Button");
    // Goes to the last state and then back to frame 0. The button starts on frame 0, so checking
    // "red" first could not tell a jump that worked from none at all.
    EXPECT_TRUE(button.gotoAndStop("equip"));
    EXPECT_EQ(button.getCurrentFrame(), 2);
    EXPECT_TRUE(button.gotoAndStop("red"));
    EXPECT_EQ(button.getCurrentFrame(), 0);
    // The width is read the way a script would read it; anything above zero shows that the light
    // has something drawn in it and is not an empty clip.
    EXPECT_GT(At("Daily_Goals.Progress.Light").getMember(swf::SwfString("width")).toNumber(), 0.0);
}
