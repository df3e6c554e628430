// The game's answers to the runtime: font files by name and language, the
// language rules of text layout, and text fields filled from the text
// tables by their names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "swf_host.h"
#include "ui/script/character_handle.h"
#include "ui/script/language.h"
#include "ui_fixture.h"

namespace {

using uitest::UiFixture;

// The values are the language numbers handed to MapFontFileName and SetLanguage, so the order is
// fixed: fr is 1 and ar is 12. The font list test loops from en to tc, which works only while the
// values have no gaps and tc stays last.
enum { en = 0, fr, de, sp, it, br, jp, kr, cn, ru, tr, th, ar, id, tc };

// Rows that share a language or a name show which stage decided. "Arial Black" gives ariblk.ttf in
// en but arialbd.ttf in fr, so the language replaced the name's own file. In ru, "Arial" gives
// bicubik.ttf while "PointBugPrice" gives wqyzh.ttf, so that name in turn beats the language.
TEST(FontHost, FileOfANameGoesThroughThreeStages) {
    struct Case {
        const char* name;
        int32_t language;
        const char* file;
    } const kCases[] = {
        // Stage 1 stands only in English.
        {"Arial Black", en, "ariblk.ttf"},
        {"Arial", en, "arial.ttf"},
        {"Arial Bold", en, "arialbd.ttf"},
        {"Mob", en, "Mob.otf"},
        {"Accidental Presidency", en, "accid___.ttf"},
        {"wqyzh", en, "wqyzh.ttf"},
        {"Avant Garde Medium BT", en, "AVGARDM.TTF"},
        {"ZektonRg-Regular", en, "ZEKTON RG.TTF"},
        {"Bank Gothic Medium BT", en, "BGOTHM.TTF"},
        {"MimiDa-font", en, "MimiDa.ttf"},
        {"Unknown Sans", en, "wqyzh.ttf"},
        {"Unknown Sans", tc, "wqyzh.ttf"},
        // Stage 2: every other language overrides every name.
        {"Arial Black", fr, "arialbd.ttf"},
        {"Mob", tr, "arialbd.ttf"},
        {"Arial", jp, "RodinNTLGPro-DB.ttf"},
        {"Arial", kr, "NanumGothic.ttf"},
        {"Arial", cn, "wqyzh.ttf"},
        {"Arial", ru, "bicubik.ttf"},
        {"Arial", th, "Quark-Bold.otf"},
        {"Arial", id, "ZEKTON RG.TTF"},
        {"Arial", ar, "PalatinoSansArabic-Regular.ttf"},
        {"ThaiBug", jp, "MimiDa.ttf"},
        {"PriceBug", en, "wqyzh.ttf"},
        {"PriceBug", ru, "bicubik.ttf"},
        // Stage 3 comes last and wins everywhere.
        {"SkillBug", en, "accid___.ttf"},
        {"SkillBug", de, "accid___.ttf"},
        {"NumberFont", jp, "MimiDa.ttf"},
        {"NumberFont", ar, "MimiDa.ttf"},
        {"PointBugPrice", ru, "wqyzh.ttf"},
    };
    for (const Case& c : kCases) {
        // EXPECT lets the loop go on after a mismatch, so one run shows every wrong row, each with
        // its name and language number.
        EXPECT_EQ(MapFontFileName(c.name, c.language), c.file) << c.name << " in " << c.language;
    }
}

// The bundle's font files are made from the list the build reads
// (tools/font_subset/fonts.txt): every file the tables can answer is on it,
// and nothing else.
TEST(FontHost, TheTablesNameExactlyTheShippedFontFiles) {
    // A set, so a font file listed on several lines counts once, just as one answered for many
    // names does below.
    std::set<std::string> listed;
    std::ifstream list(KQ_FONT_LIST);
    // Stops here when the list can't be opened; otherwise the comparison below would run against
    // an empty set and hide the real cause.
    ASSERT_TRUE(list) << KQ_FONT_LIST;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#') {
            // Keeps what stands before the first '|'. Without a '|', find gives npos and substr
            // keeps the whole line. Nothing is trimmed, so a space before the '|' would become
            // part of the file name.
            listed.insert(line.substr(0, line.find('|')));
        }
    }
    std::set<std::string> answered;
    // The comparison below sees only files reached through these names, so a new special name in
    // the font tables has to be added here too. "Unknown Sans" stands for names the tables don't
    // know.
    const char* names[] = {"Arial Black",
                           "Arial",
                           "Arial Bold",
                           "Mob",
                           "Accidental Presidency",
                           "WenQuanYi Zen Hei",
                           "wqyzh",
                           "Avant Garde Medium BT",
                           "ZektonRg-Regular",
                           "Bank Gothic Medium BT",
                           "MimiDa-font",
                           "Unknown Sans",
                           "ThaiBug",
                           "PriceBug",
                           "SkillBug",
                           "NumberFont",
                           "PointBugPrice"};
    for (const char* name : names) {
        for (int32_t language = en; language <= tc; ++language) {
            answered.insert(MapFontFileName(name, language));
        }
    }
    // Equality checks both directions: a file answered but not listed fails, and so does one
    // listed but never answered.
    EXPECT_EQ(answered, listed);
    // Pins the number of files, so a font added to both the tables and the list still has to be
    // counted here. That it equals the number of languages is chance.
    EXPECT_EQ(listed.size(), 15u);
}

class TextHooks : public UiFixture {};

TEST_F(TextHooks, LanguageRulesFollowTheTextManager) {
    struct Case {
        int32_t language;
        int32_t baseline;
        // The factors GetGlyphScale gives when its second argument is false (small) and true
        // (large). They differ only for jp, kr, cn and th; th, for example, has 0.9 and 1.2.
        float small;
        float large;
        bool breaks;
        bool rightToLeft;
    } const kCases[] = {
        {en, 4, 1.0f, 1.0f, false, false}, {fr, 0, 0.8f, 0.8f, false, false},
        {de, 4, 0.9f, 0.9f, false, false}, {sp, 0, 0.9f, 0.9f, false, false},
        {it, 4, 0.9f, 0.9f, false, false}, {br, 4, 0.9f, 0.9f, false, false},
        {jp, 4, 0.9f, 1.0f, true, false},  {kr, 4, 0.9f, 1.0f, false, false},
        {cn, 6, 0.9f, 1.0f, false, false}, {ru, -2, 0.8f, 0.8f, false, false},
        {tr, 4, 0.9f, 0.9f, false, false}, {th, 6, 0.9f, 1.2f, true, false},
        {ar, 8, 1.0f, 1.0f, false, true},  {id, 4, 0.9f, 0.9f, false, false},
        {tc, 4, 1.0f, 1.0f, false, false},
    };
    // The loop switches language through the text manager, so the texts are set up first. The
    // single entry is never looked up here.
    UseTexts({{"UI", {{"Play", "Play"}}}}, en);
    for (const Case& c : kCases) {
        texts->SetLanguage(c.language);
        SCOPED_TRACE(GetLanguageCode(c.language));
        EXPECT_EQ(GetTextBaselineOffset(), c.baseline);
        // With a false first argument the language's factor is left out, so the result is 1 in
        // every row, even for fr with its 0.8.
        EXPECT_FLOAT_EQ(GetGlyphScale(false, true), 1.0f);
        EXPECT_FLOAT_EQ(GetGlyphScale(true, false), c.small);
        EXPECT_FLOAT_EQ(GetGlyphScale(true, true), c.large);
        EXPECT_EQ(IsBreakMarker('|'), c.breaks);
        EXPECT_FALSE(IsBreakMarker('a'));
        EXPECT_EQ(IsRightToLeftLanguage(), c.rightToLeft);
        // The runtime's own layout follows the same rules once told.
        SyncRuntimeLanguage();
        // The runtime is asked through its own functions, which take no language; it has to be
        // synced after each SetLanguage, or these checks would meet the previous row's rules.
        EXPECT_EQ(swf::getLanguageLineOffset(), c.baseline);
        EXPECT_FLOAT_EQ(swf::getLanguageFontScale(1, true), c.large);
        EXPECT_EQ(swf::isHiddenBreakChar('|'), c.breaks);
        EXPECT_EQ(swf::isRightToLeftLanguage(), c.rightToLeft);
    }
    // The auto-fit scale multiplies the language's factor for one layout.
    texts->SetLanguage(fr);
    // For fr the factor is 0.8, so 0.8 * 0.5 gives 0.4. A glyph that takes no language factor
    // ignores the auto-fit scale as well and stays at 1.
    SetAutoFitScale(0.5f);
    EXPECT_FLOAT_EQ(GetGlyphScale(true, true), 0.4f);
    EXPECT_FLOAT_EQ(GetGlyphScale(false, true), 1.0f);
    // The scale is set through a free function and not held by the fixture, so the neutral value
    // is put back by hand.
    SetAutoFitScale(1.0f);
}

// UseTexts is deliberately not called here; the offset of 4 is the one the en row above expects.
TEST_F(TextHooks, WithoutATextManagerTheLanguageIsEnglish) {
    EXPECT_EQ(CurrentUiLanguage(), en);
    EXPECT_EQ(GetTextBaselineOffset(), 4);
    EXPECT_FALSE(IsRightToLeftLanguage());
}

// Every field is a placement of the same edit text, so "initial" afterwards means the field was
// left alone. Two fields sit inside the panel sprite, so filling them takes a walk into nested
// clips and not just over the root's children.
constexpr char kFieldsMovie[] = R"(<movie rate="10" width="960" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="initial"/>
  <sprite id="2" frames="1">
    <frame>
      <place depth="1" id="1" name="STR_UI_Play"/>
      <place depth="2" id="1" name="STR_UI_Btn_Ok"/>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="panel"/>
    <place depth="2" id="1" name="STR_UI_Missing"/>
    <place depth="3" id="1" name="title"/>
    <place depth="4" id="1" name="STR_UI"/>
    <place depth="5" id="1" name="STR_NOPE_Play"/>
    <place depth="6" id="1" name="STRX_UI_Play"/>
  </frame>
</movie>)";

TEST_F(TextHooks, LocaliseFillsFieldsNamedAfterEntries) {
    UseTexts({{"UI", {{"Play", "Jouer"}, {"Btn_Ok", "D'accord"}}}}, fr);
    AddMovie("fields.xxx", kFieldsMovie);
    CSwfMovie movie;
    // The movie was added as "fields.xxx" but is loaded as "menus/fields.swf", so the folder and
    // the ending don't have to match. ASSERT guards the GetPlayer() dereference that follows.
    ASSERT_TRUE(movie.Load("menus/fields.swf"));
    swf::CharacterHandle root(movie.GetPlayer()->getRootClip());
    // The result is true even though some fields find no entry, so it doesn't mean that every
    // field was filled.
    EXPECT_TRUE(LocaliseTextFields(root));
    struct Case {
        const char* path;
        const char* text;
    } const kCases[] = {
        {"panel.STR_UI_Play", "Jouer"},
        // Everything after the table and its '_' is the key.
        {"panel.STR_UI_Btn_Ok", "D'accord"},
        // A missing entry, a name without a key, an unknown table and a
        // name whose first part is not STR keep their text.
        {"STR_UI_Missing", "initial"},
        {"STR_UI", "initial"},
        {"STR_NOPE_Play", "initial"},
        {"STRX_UI_Play", "initial"},
        {"title", "initial"},
    };
    for (const Case& c : kCases) {
        swf::CharacterHandle field = movie.FindCharacter(c.path);
        // Stops at a path that finds no field, so a misspelt path is reported as such and not as a
        // wrong text.
        ASSERT_TRUE(field.isValid()) << c.path;
        EXPECT_STREQ(field.getText().c_str(), c.text) << c.path;
    }
    movie.Unload();
}

}  // namespace
