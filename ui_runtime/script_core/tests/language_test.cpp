// The language hooks text layout asks: direction, line offset, font scale
// and hidden break characters, per language.
#include "ui/script/language.h"

#include <gtest/gtest.h>

namespace swf {
namespace {

// Language and font scale are global state. Resetting them in the destructor keeps one test's
// choice from leaking into the next, even when an assertion ends the test early.
struct LanguageHooks : ::testing::Test {
    ~LanguageHooks() override {
        setUiLanguage(UiLanguage::kEnglish);
        setGlobalFontScale(1.0f);
    }
};

TEST_F(LanguageHooks, EachLanguageAnswersItsOwnValues) {
    // The two scales are the answers for a second argument of false and true. They differ only for
    // Chinese, Japanese, Korean and Thai.
    const struct {
        UiLanguage language;
        int32_t lineOffset;
        float smallScale;
        float largeScale;
        bool rightToLeft;
        bool hidesBar;
    } cases[] = {
        {UiLanguage::kEnglish, 4, 1.0f, 1.0f, false, false},
        {UiLanguage::kFrench, 0, 0.8f, 0.8f, false, false},
        {UiLanguage::kSpanish, 0, 0.9f, 0.9f, false, false},
        {UiLanguage::kGerman, 4, 0.9f, 0.9f, false, false},
        {UiLanguage::kItalian, 4, 0.9f, 0.9f, false, false},
        {UiLanguage::kBrazilianPortuguese, 4, 0.9f, 0.9f, false, false},
        {UiLanguage::kTurkish, 4, 0.9f, 0.9f, false, false},
        {UiLanguage::kIndonesian, 4, 0.9f, 0.9f, false, false},
        {UiLanguage::kRussian, -2, 0.8f, 0.8f, false, false},
        {UiLanguage::kChinese, 6, 0.9f, 1.0f, false, false},
        {UiLanguage::kJapanese, 4, 0.9f, 1.0f, false, true},
        {UiLanguage::kKorean, 4, 0.9f, 1.0f, false, false},
        {UiLanguage::kThai, 6, 0.9f, 1.2f, false, true},
        {UiLanguage::kArabic, 8, 1.0f, 1.0f, true, false},
    };
    // The expected scales hold only while the global scale is 1, because it multiplies the
    // language's own value. The numeric id in each message tells which row failed.
    for (const auto& c : cases) {
        setUiLanguage(c.language);
        const int id = static_cast<int>(c.language);
        EXPECT_EQ(getLanguageLineOffset(), c.lineOffset) << id;
        EXPECT_FLOAT_EQ(getLanguageFontScale(1, false), c.smallScale) << id;
        EXPECT_FLOAT_EQ(getLanguageFontScale(1, true), c.largeScale) << id;
        // A first argument of 0 switches scaling off, so even Thai, with 1.2 for large text,
        // answers 1 here.
        EXPECT_FLOAT_EQ(getLanguageFontScale(0, true), 1.0f) << "flag 0: " << id;
        EXPECT_EQ(isRightToLeftLanguage(), c.rightToLeft) << id;
        EXPECT_EQ(isHiddenBreakChar('|'), c.hidesBar) << id;
        EXPECT_FALSE(isHiddenBreakChar('a')) << id;
    }
}

TEST_F(LanguageHooks, TheGlobalScaleMultipliesButNotWithFlagZero) {
    setUiLanguage(UiLanguage::kFrench);
    setGlobalFontScale(0.5f);
    // 0.8 for French times 0.5 gives 0.4. With flag 0 neither factor applies, so the next answer
    // is 1 and not 0.5.
    EXPECT_FLOAT_EQ(getLanguageFontScale(1, false), 0.4f);
    EXPECT_FLOAT_EQ(getLanguageFontScale(0, false), 1.0f);
}

}  // namespace
}  // namespace swf
