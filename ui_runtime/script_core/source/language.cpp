#include "ui/script/language.h"

namespace swf {

namespace {
UiLanguage gLanguage = UiLanguage::kEnglish;
float gGlobalFontScale = 1.0f;
}  // namespace

void setUiLanguage(UiLanguage language) {
    gLanguage = language;
}

UiLanguage uiLanguage() {
    return gLanguage;
}

bool isRightToLeftLanguage() {
    return gLanguage == UiLanguage::kArabic;
}

int32_t getLanguageLineOffset() {
    switch (gLanguage) {
        case UiLanguage::kThai:
        case UiLanguage::kChinese:
            return 6;
        case UiLanguage::kFrench:
        case UiLanguage::kSpanish:
            return 0;
        case UiLanguage::kRussian:
            return -2;
        case UiLanguage::kArabic:
            return 8;
        default:
            return 4;
    }
}

float getLanguageFontScale(int32_t flag, bool large) {
    if (flag == 0) {
        return 1.0f;
    }
    float factor = 1.0f;
    switch (gLanguage) {
        case UiLanguage::kGerman:
        case UiLanguage::kTurkish:
        case UiLanguage::kIndonesian:
        case UiLanguage::kSpanish:
        case UiLanguage::kItalian:
        case UiLanguage::kBrazilianPortuguese:
            factor = 0.9f;
            break;
        case UiLanguage::kFrench:
        case UiLanguage::kRussian:
            factor = 0.8f;
            break;
        case UiLanguage::kChinese:
        case UiLanguage::kJapanese:
        case UiLanguage::kKorean:
            factor = large ? 1.0f : 0.9f;
            break;
        case UiLanguage::kThai:
            factor = large ? 1.2f : 0.9f;
            break;
        default:
            break;
    }
    return gGlobalFontScale * factor;
}

void setGlobalFontScale(float scale) {
    gGlobalFontScale = scale;
}

float globalFontScale() {
    return gGlobalFontScale;
}

bool isHiddenBreakChar(uint32_t character) {
    return character == '|' &&
           (gLanguage == UiLanguage::kThai || gLanguage == UiLanguage::kJapanese);
}

}  // namespace swf
