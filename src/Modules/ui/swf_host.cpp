/*
 * Answers the UI runtime's questions about fonts, textures, files and log lines, and applies the
 * game's language to the movies' text. Nearly every language rule starts from CurrentUiLanguage,
 * which reads the text manager on each call, so the answers follow a language change without being
 * told. The runtime's own layout language does not: SyncRuntimeLanguage has to hand it over, which
 * RemapMovieFonts does before it touches a field. The file opener, trace sink and failure reporter
 * are file-level globals shared by all hosts. The text helpers walk the clips of a movie and read
 * or rewrite the text fields they find.
 */
#include "swf_host.h"
#include "vertix/logger.h"

#include <cstring>
#include <functional>
#include <vector>

#include "kqf/console.h"
#include "text_manager.h"
#include "ui/classlib/runtime.h"
#include "ui/player/player.h"
#include "ui/script/character_handle.h"
#include "ui/script/language.h"
#include "ui/script/script_budget.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"
#include "ui/text/font_definition.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// These are the text manager's language indices, so their order is fixed: an entry inserted in the
// middle would shift the fonts, baselines and scales chosen for every language after it.
enum : int32_t {
    kEn = 0,
    kFr,
    kDe,
    kSp,
    kIt,
    kBr,
    kJp,
    kKr,
    kCn,
    kRu,
    kTr,
    kTh,
    kAr,
    kId,
    kTc,
};

float gAutoFitScale = 1.0f;
CSwfHost::FileOpener gFileOpener = nullptr;
void* gFileOpenerUser = nullptr;
CSwfHost::TraceSink gTraceSink = nullptr;
void* gTraceSinkUser = nullptr;
CSwfHost::ContentFailureReporter gContentFailure = nullptr;

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Stage 1: the file of the name itself.
const char* FontFileOfName(const char* name) {
    static const struct {
        const char* name;
        const char* file;
    } kFiles[] = {
        {"Arial Black", "ariblk.ttf"},
        {"Arial", "arial.ttf"},
        {"Arial Bold", "arialbd.ttf"},
        {"Mob", "Mob.otf"},
        {"Accidental Presidency", "accid___.ttf"},
        {"WenQuanYi Zen Hei", "wqyzh.ttf"},
        {"wqyzh", "wqyzh.ttf"},
        {"Avant Garde Medium BT", "AVGARDM.TTF"},
        {"ZektonRg-Regular", "ZEKTON RG.TTF"},
        {"Bank Gothic Medium BT", "BGOTHM.TTF"},
        {"MimiDa-font", "MimiDa.ttf"},
    };
    // Names are compared whole and with case, so "Arial" never matches the "Arial Black" row and
    // the order of the rows does not matter.
    for (const auto& entry : kFiles) {
        if (Is(name, entry.name)) {
            return entry.file;
        }
    }
    // The fallback for every name not listed, the empty one included, so stage 1 never answers
    // null.
    return "wqyzh.ttf";
}

// Stage 2: special names, then the language; null keeps stage 1's choice.
const char* FontFileOfLanguage(const char* name, int32_t language) {
    if (Is(name, "ThaiBug")) {
        return "MimiDa.ttf";
    }
    // For the languages listed the font's name no longer counts: "Arial Black" in French becomes
    // arialbd.ttf. English reaches the default and so keeps the file chosen by name.
    switch (language) {
        case kFr:
        case kDe:
        case kIt:
        case kBr:
        case kTr:
        case kSp:
            return "arialbd.ttf";
        case kJp:
            return "RodinNTLGPro-DB.ttf";
        case kKr:
            return "NanumGothic.ttf";
        case kCn:
        case kTc:
            return "wqyzh.ttf";
        case kRu:
            return "bicubik.ttf";
        case kTh:
            return "Quark-Bold.otf";
        case kId:
            return "ZEKTON RG.TTF";
        case kAr:
            return "PalatinoSansArabic-Regular.ttf";
        default:
            return Is(name, "PriceBug") ? "wqyzh.ttf" : nullptr;
    }
}

// Stage 3: special names that win in every language.
const char* FontFileOfSpecialName(const char* name) {
    if (Is(name, "SkillBug")) {
        return "accid___.ttf";
    }
    if (Is(name, "NumberFont")) {
        return "MimiDa.ttf";
    }
    if (Is(name, "PointBugPrice")) {
        return "wqyzh.ttf";
    }
    return nullptr;
}

// Maps by name rather than by number, so the runtime's enum need not share the game's order.
swf::UiLanguage RuntimeLanguage(int32_t language) {
    switch (language) {
        case kFr:
            return swf::UiLanguage::kFrench;
        case kDe:
            return swf::UiLanguage::kGerman;
        case kSp:
            return swf::UiLanguage::kSpanish;
        case kIt:
            return swf::UiLanguage::kItalian;
        case kBr:
            return swf::UiLanguage::kBrazilianPortuguese;
        case kJp:
            return swf::UiLanguage::kJapanese;
        case kKr:
            return swf::UiLanguage::kKorean;
        case kCn:
            return swf::UiLanguage::kChinese;
        case kRu:
            return swf::UiLanguage::kRussian;
        case kTr:
            return swf::UiLanguage::kTurkish;
        case kTh:
            return swf::UiLanguage::kThai;
        case kAr:
            return swf::UiLanguage::kArabic;
        case kId:
            return swf::UiLanguage::kIndonesian;
        default:
            // Traditional Chinese lays out as English does: baseline 4,
            // factor 1, no hidden breaks, left to right.
            return swf::UiLanguage::kEnglish;
    }
}

}  // namespace

int32_t CurrentUiLanguage() {
    const CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = texts != nullptr ? texts->GetLanguage() : 0;
    // An index outside the table reads as English, so the switches below never see a value without
    // a meaning.
    return language >= 0 && language < kLanguageCount ? language : 0;
}

std::string MapFontFileName(const char* fontName, int32_t language) {
    const char* name = fontName != nullptr ? fontName : "";
    // Each later stage overrides the earlier ones. "Arial" in Japanese starts as arial.ttf,
    // becomes RodinNTLGPro-DB.ttf in stage 2 and has no stage 3 entry, so Rodin stays. "SkillBug"
    // in Japanese also gets Rodin in stage 2, but stage 3 turns it into accid___.ttf.
    const char* file = FontFileOfName(name);
    if (const char* byLanguage = FontFileOfLanguage(name, language)) {
        file = byLanguage;
    }
    if (const char* special = FontFileOfSpecialName(name)) {
        file = special;
    }
    return file;
}

bool IsBreakMarker(uint32_t character) {
    const int32_t language = CurrentUiLanguage();
    return character == '|' && (language == kJp || language == kTh);
}

int32_t GetTextBaselineOffset() {
    switch (CurrentUiLanguage()) {
        case kTh:
        case kCn:
            return 6;
        case kFr:
        case kSp:
            return 0;
        case kRu:
            return -2;
        case kAr:
            return 8;
        default:
            return 4;
    }
}

bool IsRightToLeftLanguage() {
    return CurrentUiLanguage() == kAr;
}

void SetAutoFitScale(float scale) {
    // The scale is kept here for GetGlyphScale and also given to the runtime; setting only one of
    // them would leave the two with different scales.
    gAutoFitScale = scale;
    swf::setGlobalFontScale(scale);
}

float GetGlyphScale(bool scaled, bool large) {
    if (!scaled) {
        return 1.0f;
    }
    float factor = 1.0f;
    // `large` matters only for Chinese, Japanese, Korean and Thai. With an auto-fit scale of 0.5,
    // large Thai text gets 0.5 * 1.2 = 0.6 and small Thai text 0.5 * 0.9 = 0.45. Traditional
    // Chinese takes the default factor of 1, unlike Chinese.
    switch (CurrentUiLanguage()) {
        case kDe:
        case kTr:
        case kId:
        case kSp:
        case kIt:
        case kBr:
            factor = 0.9f;
            break;
        case kFr:
        case kRu:
            factor = 0.8f;
            break;
        case kCn:
        case kJp:
        case kKr:
            factor = large ? 1.0f : 0.9f;
            break;
        case kTh:
            factor = large ? 1.2f : 0.9f;
            break;
        default:
            break;
    }
    return gAutoFitScale * factor;
}

void SyncRuntimeLanguage() {
    swf::setUiLanguage(RuntimeLanguage(CurrentUiLanguage()));
}

bool LocaliseTextFields(swf::CharacterHandle& clip) {
    swf::Character* character = clip.getCharacter();
    if (character == nullptr) {
        return true;
    }
    // A character that answers is(36) is handled as a text field, and one that answers is(2) as a
    // clip whose children are walked; other characters are passed over.
    if (character->is(36)) {
        const std::string name = clip.getName().c_str();
        if (name.compare(0, 4, "STR_") != 0) {
            return true;
        }
        // The search starts behind the prefix, and only the first underscore found splits the
        // name. "STR_MENU_PLAY_NOW" gives tableEnd 8, table "MENU" and key "PLAY_NOW", so a key
        // may contain underscores but a table name may not. "STR__PLAY" and "STR_MENU_" are turned
        // away below.
        const size_t tableEnd = name.find('_', 4);
        // A name with a table but no key part names no entry.
        if (tableEnd == std::string::npos || tableEnd == 4 || tableEnd + 1 >= name.size()) {
            return true;
        }
        const CTextManager* texts = CTextManager::GetInstance();
        if (texts == nullptr) {
            return true;
        }
        const std::string table = name.substr(4, tableEnd - 4);
        const std::string key = name.substr(tableEnd + 1);
        // GetString answers the key it was given for a missing entry and a
        // placeholder for a missing table; only a real entry replaces the
        // field's text.
        const char* text = texts->GetString(table.c_str(), key.c_str());
        // The second test compares pointers, not characters: it recognises the key handed back
        // unchanged, while a real entry that happens to read the same as its key is still set.
        // `key` must therefore stay the same string object for both the call and the test.
        if (text != nullptr && text != key.c_str() && std::strcmp(text, "Loadingxxxxxxxx") != 0) {
            clip.setText(text);
        }
        return true;
    }
    if (character->is(2)) {
        swf::SwfArray<swf::CharacterHandle> children;
        clip.getChildren(children);
        for (int32_t i = 0; i < static_cast<int32_t>(children.size()); ++i) {
            LocaliseTextFields(children[i]);
        }
    }
    return true;
}

namespace {

// Calls `visit` with every text field of every live movie (with
// `shownOnly`, only those whose clips are all visible), in the order the
// runtime made the movies.
template <class Visit>
void ForEachTextField(bool shownOnly, Visit&& visit) {
    for (swf::PlayerContext* context : swf::PlayerContext::allContexts()) {
        swf::Player* player = context != nullptr ? context->player() : nullptr;
        if (player == nullptr || player->getRootClip() == nullptr) {
            continue;
        }
        swf::CharacterHandle root(player->getRootClip());
        swf::SwfArray<swf::CharacterHandle> all;
        // The characters of a movie are gathered before the first visit, so a visitor that changes
        // a field's text does not disturb the search.
        player->findCharacters(all, root, nullptr, 16);
        for (int32_t i = 0; i < static_cast<int32_t>(all.size()); ++i) {
            swf::Character* character = all[i].getCharacter();
            if (character == nullptr || !character->is(36)) {
                continue;
            }
            // Starts at the field itself and climbs through its parents, stopping at the first
            // hidden one. The depth limit bounds the climb to 64 levels; without `shownOnly` the
            // loop does not run and the field counts as shown.
            bool shown = true;
            swf::CharacterHandle at = all[i];
            for (int32_t depth = 0; shownOnly && shown && depth < 64 && at.isValid(); ++depth) {
                shown = at.isVisible();
                at = at.getParent();
            }
            if (shown) {
                visit(all[i]);
            }
        }
    }
}

}  // namespace

void FlushTextCachesKeepingTexts() {
    struct KeptText {
        swf::CharacterHandle field;
        std::string text;
    };
    // Holds copies of the texts, because the flush empties the fields they came from.
    std::vector<KeptText> kept;
    ForEachTextField(false, [&kept](swf::CharacterHandle& field) {
        kept.push_back({field, field.getText().c_str()});
    });
    swf::flushTextCaches();
    for (KeptText& field : kept) {
        // A field whose movie went while the texts were emptied is skipped.
        if (field.field.getCharacter() != nullptr && !field.text.empty()) {
            field.field.setText(field.text.c_str());
        }
    }
}

void ForEachShownText(const std::function<void(const std::string& path, const char* text)>& visit) {
    ForEachTextField(true, [&visit](swf::CharacterHandle& field) {
        std::string path = field.getName().c_str();
        // Up to the root clip, which has no name of its own in a path.
        swf::CharacterHandle at = field.getParent();
        // A field "label" in a clip "panel" below the root gives "panel.label": the first pass
        // adds "panel", the second finds that the root has no parent and stops. A field directly
        // below the root gives just its own name. At most 32 clip names are put in front.
        for (int32_t depth = 0; depth < 32 && at.isValid(); ++depth) {
            swf::CharacterHandle parent = at.getParent();
            if (!parent.isValid()) {
                break;
            }
            path = std::string(at.getName().c_str()) + "." + path;
            at = parent;
        }
        visit(path, field.getText().c_str());
    });
}

void RemapMovieFonts(swf::CharacterHandle& clip) {
    // The layout's language rules (glyph scales, breaks, baselines) follow
    // the fonts, not the next movie load.
    SyncRuntimeLanguage();
    swf::Character* character = clip.getCharacter();
    if (character == nullptr) {
        return;
    }
    if (character->is(36)) {
        auto* field = static_cast<swf::EditTextCharacter*>(character);
        // The field and its definition can each hold a font, and either may be null, so both are
        // checked and reset. This has to come before refreshText, which would otherwise lay the
        // text out again with the old glyph source.
        if (field->font) {
            field->font->forgetGlyphSource();
        }
        if (swf::EditTextDefinition* definition = field->definition();
            definition != nullptr && definition->font) {
            definition->font->forgetGlyphSource();
        }
        clip.refreshText();
        return;
    }
    if (character->is(2)) {
        swf::SwfArray<swf::CharacterHandle> children;
        clip.getChildren(children);
        for (int32_t i = 0; i < static_cast<int32_t>(children.size()); ++i) {
            RemapMovieFonts(children[i]);
        }
    }
}

void CSwfHost::SetFileOpener(FileOpener opener, void* user) {
    // The user pointer is stored as given and passed back on each call; it must stay valid for as
    // long as the opener is set.
    gFileOpener = opener;
    gFileOpenerUser = user;
}

bool CSwfHost::findFontFile(const swf::FontFileRequest& request, swf::FontFileResult& result) {
    // A null font name is allowed, as MapFontFileName reads it as an empty name. Since there is a
    // file for every name and language, the request is never declined.
    result.path = MapFontFileName(request.name, CurrentUiLanguage());
    result.loadIntoMemory = 1;
    return true;
}

void CSwfHost::SetContentFailureReporter(ContentFailureReporter reporter) {
    gContentFailure = reporter;
}

void CSwfHost::fontFileFailed(const char* path, const char* reason) {
    // Null arguments become empty strings, so both the reporter and the log's format receive real
    // text.
    const char* file = path != nullptr ? path : "";
    const char* why = reason != nullptr ? reason : "";
    if (gContentFailure != nullptr) {
        gContentFailure(file, why);
    } else {
        vertix::logf(vertix::ELL_ERROR, "cannot load %s: %s", file, why);
    }
}

vertix::video::ITexture* CSwfHost::getBitmapTexture(const char* name,
                                                    swf::BitmapTextureSize& size) {
    (void)size;
    // The driver is looked up on each call, and a request made without a driver or texture manager
    // answers null. `size` is left as the caller passed it.
    vertix::video::IVideoDriver* driver = swf::runtimeConfig().render.driver;
    if (name == nullptr || driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    vertix::Ref<vertix::video::ITexture> texture =
        driver->getTextureManager()->getTexture(name, nullptr);
    // The caller takes the reference the pointer held.
    return texture.detach();
}

void CSwfHost::SetTraceSink(TraceSink sink, void* user) {
    gTraceSink = sink;
    gTraceSinkUser = user;
}

void CSwfHost::logLine(int32_t level, const char* line) {
    if (line == nullptr) {
        return;
    }
    // The runtime's errors stay out of the game's log, but a script run cut
    // short, or nested too deeply, leaves its movie only partly working:
    // those lines are shown.
    if (level == 1 &&
        (std::strncmp(line, swf::kAbandonedRunLine, sizeof swf::kAbandonedRunLine - 1) == 0 ||
         swf::isNestingRefusalLine(line) || swf::isBudgetRefusalLine(line))) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        kqf::Console::Println("[ui] %s", text.c_str());
        return;
    }
    // Level 1 lines that matched nothing above end here too; only level 0 lines go on to the sink.
    if (level != 0 || gTraceSink == nullptr) {
        return;
    }
    std::string text(line);
    // Strips every trailing line end, so "done\r\n" arrives as "done"; line ends inside the text
    // stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // The text is a local copy, so a sink that wants to keep the line must copy it before
    // returning.
    gTraceSink(text.c_str(), gTraceSinkUser);
}

swf::HostFile* CSwfHost::openFile(const char* path, const char* mode) {
    // A set opener replaces the runtime's own completely: when it returns null, the file counts as
    // not opened and the default is not tried.
    if (gFileOpener != nullptr) {
        return gFileOpener(path, mode, gFileOpenerUser);
    }
    return swf::HostInterface::openFile(path, mode);
}
