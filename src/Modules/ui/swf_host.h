// The game's answers to the UI runtime: which font file draws a font name of
// a movie, engine textures by name, and the language rules of text layout
// (word breaks, baselines, glyph scales, writing direction). Everything
// depends on the text manager's current language; without a text manager
// the game's language is English.
//
// `CSwfHost` is made by the first movie load and deleted after the runtime
// shuts down (swf_movie.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/script/host.h"

namespace swf {
class CharacterHandle;
}

// The game's language index (0 en ... 14 tc): the text manager's, or 0
// without one or before a language was chosen.
int32_t CurrentUiLanguage();

// The font file of a font name of a movie in a language, by the game's
// three-stage choice (the name, then special names and the language, then
// special names again). Always a base name of at most 255 bytes.
std::string MapFontFileName(const char* fontName, int32_t language);

// The text hooks the runtime's text fields call, on the current language.
// '|' ends a word unseen only in jp and th.
bool IsBreakMarker(uint32_t character);
// How far a field moves its laid-out lines up (a negative value moves them
// down).
int32_t GetTextBaselineOffset();
bool IsRightToLeftLanguage();
void SetAutoFitScale(float scale);
// 1 when `scaled` is false; else the auto-fit scale times the language's
// factor (`large`: a font height above 15).
float GetGlyphScale(bool scaled, bool large);
// Hands the current language to the runtime's text layout, whose word
// breaks, baselines and glyph scales then follow the hooks above.
void SyncRuntimeLanguage();

// Fills every text field named "STR_<table>_<key>" below `clip` (the clip
// itself when it is one) with that entry of the text manager; fields whose
// entry is missing keep their text. Always true.
bool LocaliseTextFields(swf::CharacterHandle& clip);

// The runtime's text refresh (flushTextCaches: every field emptied, every
// glyph cache dropped) that gives every field of every live movie its text
// back afterwards, laid out again in the current language's glyphs: a
// notice, a label or a number set before the refresh stays on screen.
void FlushTextCachesKeepingTexts();

// Every text field shown (every clip above it visible) of every live movie:
// its dotted path from its movie's root and its text. For the checks that
// read what a screen says.
void ForEachShownText(const std::function<void(const std::string& path, const char* text)>& visit);

// Maps the fonts of every text field below `clip` (the clip itself when it is
// one) to the current language's font files again: a language change keeps
// the fields' fonts of the language they were first drawn in until then.
// The UI runtime's text caches are flushed first (flushTextCaches), so
// that the font names are looked up again.
void RemapMovieFonts(swf::CharacterHandle& clip);

class CSwfHost final : public swf::HostInterface {
public:
    // Opens the runtime's files when set (tests serve movies from memory);
    // null restores the runtime's own opener of the bundle and documents.
    using FileOpener = swf::HostFile* (*)(const char* path, const char* mode, void* user);
    // Where a font file the runtime cannot load is reported: the game's
    // content check, which ends the run naming the file (the game hands it
    // over when it starts; none: the failure is only logged).
    using ContentFailureReporter = void (*)(const char* file, const char* reason);
    static void SetContentFailureReporter(ContentFailureReporter reporter);
    static void SetFileOpener(FileOpener opener, void* user);

    bool findFontFile(const swf::FontFileRequest& request, swf::FontFileResult& result) override;
    // Every font the game's tables name is in the bundle: one that cannot
    // be used ends the run with the file named.
    void fontFileFailed(const char* path, const char* reason) override;
    // The texture manager's texture of the name, or null.
    vertix::video::ITexture* getBitmapTexture(const char* name,
                                              swf::BitmapTextureSize& size) override;
    swf::HostFile* openFile(const char* path, const char* mode) override;
    // Where the movies' trace lines go (each without its line end), for
    // tests and the demo that read what a movie's script did; null drops
    // them, as the game does.
    using TraceSink = void (*)(const char* line, void* user);
    static void SetTraceSink(TraceSink sink, void* user);

    // The runtime's error lines are not the game's: they are dropped.
    void logLine(int32_t level, const char* line) override;
    void log(int32_t, const char*) override {}
};
