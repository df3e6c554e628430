// The game's language as the runtime's text layout sees it: which way text
// runs, how far a field's first line moves down, how much fonts grow, and
// which characters break words unseen. The game sets the language when it
// loads its language settings; until then it is English.
#pragma once

#include <cstdint>

namespace swf {

enum class UiLanguage : int32_t {
    kEnglish = 0,
    kFrench,
    kGerman,
    kItalian,
    kSpanish,
    kBrazilianPortuguese,
    kRussian,
    kTurkish,
    kIndonesian,
    kChinese,
    kJapanese,
    kKorean,
    kThai,
    kArabic,
};

void setUiLanguage(UiLanguage language);
UiLanguage uiLanguage();

// True for Arabic.
bool isRightToLeftLanguage();
// How many pixels a text field starts its pen above its top: Thai 6,
// French and Spanish 0, German, Brazilian Portuguese and Italian 4, Russian
// -2, Chinese 6, Arabic 8, any other 4.
int32_t getLanguageLineOffset();
// 1 when `flag` is 0; otherwise the global font scale times the language's
// factor (`large`: the style's size is above 15).
float getLanguageFontScale(int32_t flag, bool large);
// Normally 1; a field laid out to fit ("AUTOSIZE_") changes it for one
// layout.
void setGlobalFontScale(float scale);
float globalFontScale();
// '|' in Thai and Japanese: it ends a word and is not drawn.
bool isHiddenBreakChar(uint32_t character);

}  // namespace swf
