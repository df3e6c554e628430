// The asset configuration file, the layout arithmetic, the CRM action
// record and the display state's queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PopUpsLib/PopUpComponents.h"
#include "Utilities/log_dispatcher.h"
#include "support/temp_sandbox.h"

namespace {

using popups::ActionParse;
using popups::PopupAction;
using popups::PopupConfig;
using popups::PopupLayout;
using popups::PopupRect;

// Uses EXPECT because a fatal ASSERT is not allowed in a function that returns a value. After a
// failed parse the caller still gets a config, and its own checks go on.
PopupConfig Parsed(const char* text) {
    PopupConfig config;
    EXPECT_TRUE(popups::ParsePopupConfig(text, config)) << text;
    return config;
}

// All eleven layout keys as a fragment without outer braces, so that a test can put further keys
// beside it in one object.
constexpr const char* kFullLayout =
    R"("layout": {"left": 0.1, "leftOffset": 0, "right": 0.9, "rightOffset": 0, "top": 0,
        "topOffset": 20, "bottom": 1, "bottomOffset": -20, "aspectRatio": 0,
        "keepAspectRatioUsingWidth": false, "keepAspectRatioUsingHeight": false})";

// Repeated names are resolved the same way at both levels: the top-level "animated" is true and
// then false, so it ends false, and "dls1" goes from "first" to "last". The unknown key, with its
// nested values, has to be skipped without failing the parse.
TEST(PopupConfigFile, ReadsEveryKeyAndKeepsTheLastOfRepeatedNames) {
    const std::string text = std::string("{") + kFullLayout + R"(,
        "promoted_game": {"dls1": "first", "dls2": "two", "dls1": "last"},
        "promoted_gamespace": {"dls1": "space"},
        "animated": true, "is_banner": true, "animated": false,
        "dynamic_pricing": {"is_dynamic": true, "entry_id": ["e1", "e2", "e3"]},
        "tracking": {"type": "crm", "id": -7},
        "unknown": [1, 2, {"x": null}]})";
    const PopupConfig config = Parsed(text.c_str());
    EXPECT_FLOAT_EQ(config.layout.left, 0.1f);
    EXPECT_FLOAT_EQ(config.layout.topOffset, 20.0f);
    EXPECT_FLOAT_EQ(config.layout.bottomOffset, -20.0f);
    EXPECT_EQ(config.promoted_game.at("dls1"), "last");
    // Three pairs were given but two names, so the repeated one replaces its value and adds no
    // entry.
    EXPECT_EQ(config.promoted_game.size(), 2u);
    EXPECT_TRUE(config.has_promoted_game);
    EXPECT_EQ(config.promoted_gamespace.at("dls1"), "space");
    EXPECT_FALSE(config.animated);
    EXPECT_TRUE(config.is_banner);
    EXPECT_TRUE(config.is_dynamic);
    EXPECT_EQ(config.entry_ids, (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(config.tracking.type, "crm");
    EXPECT_EQ(config.tracking.id, -7);
}

// A missing or null value is not an error: the parse succeeds and the field keeps its default. A
// layout counts only as a whole, so one absent or null key among the eleven discards the other
// ten.
TEST(PopupConfigFile, PartialOrNullValuesKeepTheirDefaults) {
    struct Case {
        const char* text;
        PopupConfig expected;
    };
    PopupConfig oneEntry;
    // A bare string for "entry_id" becomes a list of one. "is_dynamic" is not in that text, so it
    // stays at its default.
    oneEntry.entry_ids = {"only"};
    PopupConfig spaceOnly;
    spaceOnly.promoted_gamespace = {{"k", "v"}};
    const Case cases[] = {
        {"{}", PopupConfig()},
        {"null", PopupConfig()},
        {R"({"layout": null, "tracking": null, "animated": null})", PopupConfig()},
        // Ten of the eleven layout keys, or one of them null: no layout.
        {R"({"layout": {"left": 0.1, "leftOffset": 0, "right": 0.9, "rightOffset": 0, "top": 0,
            "topOffset": 20, "bottom": 1, "bottomOffset": -20, "aspectRatio": 0,
            "keepAspectRatioUsingWidth": false}})",
         PopupConfig()},
        {R"({"layout": {"left": 0.1, "leftOffset": 0, "right": 0.9, "rightOffset": 0, "top": 0,
            "topOffset": 20, "bottom": 1, "bottomOffset": -20, "aspectRatio": null,
            "keepAspectRatioUsingWidth": false, "keepAspectRatioUsingHeight": false}})",
         PopupConfig()},
        {R"({"dynamic_pricing": {"entry_id": "only"}})", oneEntry},
        {R"({"promoted_gamespace": {"k": "v"}})", spaceOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.text), c.expected) << c.text;
}

// Separates two kinds of failure. Valid JSON of the wrong shape sets wrongType and resets the
// whole config, even if a single value is at fault; text that is not JSON fails with wrongType
// false. "tracking" needs both of its keys, and its id has to be an integer that fits: 4294967296
// is 2^32, one more than 32 bits can hold.
TEST(PopupConfigFile, WrongTypesAndBrokenTextGiveTheDefaults) {
    const char* const malformed[] = {
        "[1, 2]",
        R"({"animated": "yes"})",
        R"({"promoted_game": {"a": 1}})",
        R"({"promoted_game": ["a"]})",
        R"({"dynamic_pricing": {"entry_id": ["a", 2]}})",
        R"({"dynamic_pricing": {"is_dynamic": 1}})",
        R"({"tracking": {"type": "crm"}})",
        R"({"tracking": {"id": 3}})",
        R"({"tracking": {"type": "crm", "id": 4294967296}})",
        R"({"tracking": {"type": "crm", "id": 1.5}})",
        R"({"layout": {"left": "0.1", "leftOffset": 0, "right": 0.9, "rightOffset": 0, "top": 0,
            "topOffset": 20, "bottom": 1, "bottomOffset": -20, "aspectRatio": 0,
            "keepAspectRatioUsingWidth": false, "keepAspectRatioUsingHeight": false}})",
    };
    for (const char* text : malformed) {
        PopupConfig config;
        // Set to a value other than the default, so that the comparison below proves the parser
        // cleared the config and did not just leave it alone.
        config.animated = true;
        bool wrongType = false;
        EXPECT_FALSE(popups::ParsePopupConfig(text, config, &wrongType)) << text;
        EXPECT_TRUE(wrongType) << text;
        EXPECT_EQ(config, PopupConfig()) << text;
    }
    // A hundred thousand open brackets would exhaust the stack of a parser that recurses without a
    // depth limit; here they have to end as an ordinary parse failure.
    const std::string deep(100000, '[');
    for (const std::string& text : {std::string("{"), std::string("{\"a\": }"), std::string(),
                                    std::string("{} trailing"), deep}) {
        PopupConfig config;
        // Starts true, the opposite of the expected result, so the parser has to write the flag
        // itself. In the loop above it starts false for the same reason.
        bool wrongType = true;
        EXPECT_FALSE(popups::ParsePopupConfig(text, config, &wrongType));
        EXPECT_FALSE(wrongType);
    }
}

// Keeps each record as "level channel message", which lets a test compare whole lines, and accepts
// records of any level and channel.
struct LogCollector : icp::LogListener {
    std::vector<std::string> lines;
    void OnRecord(const icp::LogRecord& record) override {
        lines.push_back(std::to_string(record.level) + " " + record.channel + " " + record.message);
    }
    bool Accepts(const icp::LogRecord&) override { return true; }
};

// An absent file and a broken one both give the default config, but only the broken one is logged.
// The three folders share one collector, so the final count also covers the first two reads.
TEST(PopupConfigFile, ReadsTheFolderFileAndLogsOnlyWhatDoesNotParse) {
    const std::string root = platform::testing::MakeTempFolder("popup-config");
    auto log = std::make_shared<LogCollector>();
    icp::testing::SetLogDispatcherEnabled(true);
    icp::testing::AddLogListener("popup-config", log);
    EXPECT_EQ(popups::ReadPopupConfig(root + "/none"), PopupConfig());
    EXPECT_TRUE(log->lines.empty());
    std::filesystem::create_directories(root + "/good");
    std::ofstream(root + "/good/config.json") << R"({"is_banner": true})";
    EXPECT_TRUE(popups::ReadPopupConfig(root + "/good").is_banner);
    std::filesystem::create_directories(root + "/bad");
    std::ofstream(root + "/bad/config.json") << "{not json";
    EXPECT_EQ(popups::ReadPopupConfig(root + "/bad"), PopupConfig());
    // Fatal on purpose, since the next check indexes the first line. A count of exactly one also
    // shows that the good file logged nothing.
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0],
              "1 PopUpsLib Error at reading json from file " + root + "/bad/config.json");
    // The dispatcher outlives the test, so the listener is removed and logging turned off again
    // for the tests that follow.
    icp::testing::ResetLogDispatcher();
    icp::testing::SetLogDispatcherEnabled(false);
    std::filesystem::remove_all(root);
}

// Each edge is followed by its offset, left, right, top and bottom in turn, then the ratio and the
// two flags. The aggregate below relies on PopupLayout declaring its members in this same order.
PopupLayout Layout(float left, float leftOffset, float right, float rightOffset, float top,
                   float topOffset, float bottom, float bottomOffset, float aspect, bool byWidth,
                   bool byHeight) {
    return PopupLayout{left,   leftOffset,   right,  rightOffset, top,     topOffset,
                       bottom, bottomOffset, aspect, byWidth,     byHeight};
}

// An edge is its fraction of the screen plus its offset in pixels. The ratio is width divided by
// height; a flag keeps one side, derives the other from the ratio and centres the result on the
// original box, unless that would leave the screen.
TEST(PopupLayoutRect, ComputesEdgesAspectFitsAndFallbacks) {
    struct Case {
        const char* what;
        PopupLayout layout;
        int32_t w, h;
        PopupRect expected;
    };
    // In the first case left is 0.1 * 1024 = 102.4 and right 921.6, so the width is 819.2; top is
    // 20 and bottom 768 - 20 = 748, so the height is 728. With the height from the width, 500 / 2
    // = 250 around the centre 400 starts at 275. In the last case 800 high at 2:1 would need a
    // width of 1600, so the width stays at 1000 and the height becomes 500, starting at (800 -
    // 500) / 2 = 150.
    const Case cases[] = {
        {"fractions and offsets",
         Layout(0.1f, 0, 0.9f, 0, 0, 20, 1, -20, 0, false, false),
         1024,
         768,
         {102.4f, 20.0f, 819.2f, 728.0f}},
        {"aspect flag without a ratio",
         Layout(0, 0, 1, 0, 0, 0, 1, 0, 0, true, false),
         1024,
         768,
         {}},
        {"height from the width, same centre",
         Layout(0, 0, 0.5f, 0, 0, 0, 1, 0, 2, true, false),
         1000,
         800,
         {0, 275, 500, 250}},
        // 800 wide at 1:1 would end at 400 + 400 = 800 > 700: the height stays
        // and the width follows, centred on the screen.
        {"width fit when the height overflows",
         Layout(0, 0, 0.8f, 0, 0, 0, 1, 0, 1, true, false),
         1000,
         700,
         {150, 0, 700, 700}},
        {"the width flag wins",
         Layout(0, 0, 0.5f, 0, 0, 0, 1, 0, 2, true, true),
         1000,
         800,
         {0, 275, 500, 250}},
        {"width from the height",
         Layout(0, 0, 1, 0, 0.25f, 0, 0.75f, 0, 1, false, true),
         1000,
         800,
         {300, 200, 400, 400}},
        {"height fit when the width overflows",
         Layout(0, 0, 1, 0, 0, 0, 1, 0, 2, false, true),
         1000,
         800,
         {0, 150, 1000, 500}},
    };
    for (const Case& c : cases) {
        const PopupRect got = popups::ComputePopupRect(c.layout, c.w, c.h);
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_FLOAT_EQ(got.height, c.expected.height) << c.what;
    }
    // newY + newHeight = 700.9 truncates to 700: it still fits.
    const PopupRect edge = popups::ComputePopupRect(
        Layout(0, 0, 0.5f, 0, 0, 0.9f, 1, 0.9f, 500.0f / 700.0f, true, false), 1000, 700);
    // The box runs from 0.9 to 700.9, and 500 wide at a ratio of 500/700 gives a height of 700
    // around the same centre. The y range is therefore unchanged and ends 0.9 below the screen.
    EXPECT_FLOAT_EQ(edge.width, 500.0f);
    EXPECT_NEAR(edge.y + edge.height, 700.9f, 1e-3);
}

TEST(PopupLayoutRect, OnScreenChecksAndDefaultLayouts) {
    // A negative position passes, since the right and bottom edges at 95 are within the screen.
    EXPECT_TRUE(popups::IsRectOnScreen({-5, -5, 100, 100}, 1024, 768));
    // The far edge may touch the border but not cross it: 24 + 1000 = 1024 fits and 25 + 1000 =
    // 1025 does not. In the same way 1 + 768 = 769 is too low. Empty and negative sizes are
    // refused as well.
    EXPECT_TRUE(popups::IsRectOnScreen({24, 0, 1000, 768}, 1024, 768));
    EXPECT_FALSE(popups::IsRectOnScreen({25, 0, 1000, 768}, 1024, 768));
    EXPECT_FALSE(popups::IsRectOnScreen({0, 1, 1024, 768}, 1024, 768));
    EXPECT_FALSE(popups::IsRectOnScreen({}, 1024, 768));
    EXPECT_FALSE(popups::IsRectOnScreen({0, 0, -1, 10}, 1024, 768));

    // The two defaults take opposite quarters of the screen, so the resulting rectangle shows
    // which one was picked. On 100 by 50 they are the top left and bottom right boxes of 50 by 25.
    const PopupLayout normal = Layout(0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, false, false);
    const PopupLayout animated = Layout(0.5f, 0, 1, 0, 0.5f, 0, 1, 0, 0, false, false);
    PopupConfig config;
    EXPECT_EQ(popups::SelectPopupRect(config, 100, 50, normal, animated),
              (PopupRect{0, 0, 50, 25}));
    config.animated = true;
    EXPECT_EQ(popups::SelectPopupRect(config, 100, 50, normal, animated),
              (PopupRect{50, 25, 50, 25}));
    config.layout.right = 0.1f;  // one non-zero edge makes the file's layout count
    // The file's layout is used as it stands even though its height comes out as 0; neither
    // default fills the gap. Whether such a rectangle can be shown is for IsRectOnScreen to say.
    EXPECT_EQ(popups::SelectPopupRect(config, 100, 50, normal, animated), (PopupRect{0, 0, 10, 0}));

    // The game's default layouts from settings text: only whole layouts.
    constexpr const char* kWhole =
        R"({"left":0.1,"leftOffset":2,"right":0.9,"rightOffset":-2,"top":0,"topOffset":0,)"
        R"("bottom":1,"bottomOffset":0,"aspectRatio":1.5,"keepAspectRatioUsingWidth":true,)"
        R"("keepAspectRatioUsingHeight":false})";
    PopupLayout parsed = normal;
    ASSERT_TRUE(popups::ParsePopupLayout(kWhole, parsed));
    EXPECT_EQ(parsed, Layout(0.1f, 2, 0.9f, -2, 0, 0, 1, 0, 1.5f, true, false));
    for (const char* refused : {"", "[]", "{\"left\":0.1}", "{not json",
                                R"({"left":"a","leftOffset":2,"right":0.9,"rightOffset":-2,"top":0,)"
                                R"("topOffset":0,"bottom":1,"bottomOffset":0,"aspectRatio":1.5,)"
                                R"("keepAspectRatioUsingWidth":true,"keepAspectRatioUsingHeight":false})"}) {
        // Starts from a layout that is not the default, because a refused text has to leave the
        // output untouched. ParsePopupConfig differs here: it resets its output.
        PopupLayout kept = normal;
        EXPECT_FALSE(popups::ParsePopupLayout(refused, kept)) << refused;
        EXPECT_EQ(kept, normal) << refused;
    }

    EXPECT_EQ(popups::RectValueToUnsigned(102.9f), 102u);
    // A plain cast of a negative, NaN or too large float to an unsigned integer is undefined, so
    // the conversion has to settle these itself: the first two become 0 and the last the largest
    // 32-bit value.
    EXPECT_EQ(popups::RectValueToUnsigned(-3.5f), 0u);
    EXPECT_EQ(popups::RectValueToUnsigned(std::nanf("")), 0u);
    EXPECT_EQ(popups::RectValueToUnsigned(1e20f), 4294967295u);
}

TEST(PopupActionRecord, ReadsTheFiveRequiredKeysAndTheOptionalOffline) {
    PopupAction action;
    // A JSON null counts as parsed and gives an empty action, whereas "[]" and "7" below are
    // malformed.
    EXPECT_EQ(popups::ParsePopupAction("null", action), ActionParse::kParsed);
    EXPECT_EQ(action, PopupAction());
    EXPECT_EQ(popups::ParsePopupAction(
                  R"({"campaign_id": "c1", "pointcut_arguments": "args", "pointcut_id": "p",
                      "priority": 4, "crm_action_type": 2})",
                  action),
              ActionParse::kParsed);
    EXPECT_EQ(action.campaign_id, "c1");
    EXPECT_EQ(action.pointcut_arguments, "args");
    EXPECT_EQ(action.pointcut_id, "p");
    EXPECT_EQ(action.priority, 4);
    EXPECT_EQ(action.crm_action_type, 2);
    EXPECT_FALSE(action.offline);
    // The required keys must be present, but they may hold empty strings and zeros. The action
    // filled above is reused, so its values are overwritten here.
    EXPECT_EQ(popups::ParsePopupAction(
                  R"({"campaign_id": "", "pointcut_arguments": "", "pointcut_id": "",
                      "priority": 0, "crm_action_type": 0, "offline": true})",
                  action),
              ActionParse::kParsed);
    EXPECT_TRUE(action.offline);

    const char* const malformed[] = {
        R"({"pointcut_arguments": "", "pointcut_id": "", "priority": 0, "crm_action_type": 0})",
        R"({"campaign_id": 5, "pointcut_arguments": "", "pointcut_id": "", "priority": 0,
            "crm_action_type": 0})",
        R"({"campaign_id": "", "pointcut_arguments": "", "pointcut_id": "", "priority": "1",
            "crm_action_type": 0})",
        R"({"campaign_id": "", "pointcut_arguments": "", "pointcut_id": "", "priority": 0,
            "crm_action_type": 0, "offline": "no"})",
        "[]",
        "7",
    };
    // Malformed means valid JSON that breaks the record's rules: a missing required key, a value
    // of the wrong type, or no object at all. Text that cannot be read as JSON has its own result,
    // checked below.
    for (const char* text : malformed)
        EXPECT_EQ(popups::ParsePopupAction(text, action), ActionParse::kMalformed) << text;
    EXPECT_EQ(popups::ParsePopupAction("{oops", action), ActionParse::kNotJson);
}

// Setting the id is all it takes to count as showing, since no other field is touched between the
// two groups of checks. Ids are compared with case, so "offer" does not match "Offer".
TEST(PopupDisplayStateQueries, CompareTheShownIdExactly) {
    popups::PopupDisplayState state;
    EXPECT_FALSE(state.IsShowing());
    EXPECT_EQ(state.GetShowingAssetId(), "");
    state.assetId = "Offer";
    EXPECT_TRUE(state.IsShowing());
    EXPECT_TRUE(state.IsShowingAsset("Offer"));
    EXPECT_FALSE(state.IsShowingAsset("offer"));
    EXPECT_EQ(state.GetShowingAssetId(), "Offer");
}

}  // namespace
