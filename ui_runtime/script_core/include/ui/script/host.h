// The runtime's one door to the program that embeds it: the host interface
// that the game installs at runtime start (file opener, log), and the log
// functions every layer of the runtime writes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vertix::video {
class ITexture;
}

namespace swf {

// A file of the host's file system, owned by whoever opened it.
class HostFile {
public:
    enum Origin { kSet = 0, kCurrent = 1, kEnd = 2 };
    virtual ~HostFile() = default;
    virtual bool isOpen() const = 0;
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual int64_t size() const = 0;
    // 0 on success.
    virtual int32_t seek(int64_t offset, Origin origin) = 0;
    virtual int64_t tell() const = 0;
};

// The host's sound interface: sound data, mixing and playback are the
// host's; the runtime only names sounds by the handler's ids. Files reach
// it already opened by the runtime's one file opener.
class SoundHandler {
public:
    virtual ~SoundHandler() = default;
    // Whether the handler can play now; the runtime skips every step
    // otherwise.
    virtual bool isOpen() const { return true; }
    // A sound read from a file (the caller closes it); negative on failure.
    virtual int32_t load(HostFile& file, const char* name) = 0;
    // A sound of a movie's embedded sample (DefineSound: the format byte as
    // in the tag, the sample count and the data); negative on failure.
    virtual int32_t createSound(uint8_t format, uint32_t sampleCount, const uint8_t* data,
                                int32_t size) = 0;
    virtual void play(int32_t id, int32_t loopCount) = 0;
    virtual void stop(int32_t id) = 0;
    // 0 .. 100.
    virtual void setVolume(int32_t id, int32_t volume) = 0;
    virtual void deleteSound(int32_t id) = 0;
    // The playing position.
    virtual int32_t position(int32_t id) = 0;
    // A movie's streaming sound (SoundStreamHead: format code, rate in Hz,
    // stereo, samples per block) whose data arrives in blocks; negative when
    // the handler plays no streams.
    virtual int32_t createStreamingSound(uint8_t /*format*/, int32_t /*rateHz*/, bool /*stereo*/,
                                         uint32_t /*sampleCount*/) {
        return -1;
    }
    // One SoundStreamBlock's data for a stream.
    virtual void appendStreamData(int32_t /*id*/, const uint8_t* /*data*/, int32_t /*size*/) {}
};

// What the host may be asked about a font name, and its answer: the font's
// file (a path ending ".fnt" or ".FNT" is a bitmap font) and whether the
// file is read whole into memory (1 unless the host clears it).
struct FontFileRequest {
    const char* name = "";
    uint8_t bold = 0;
    uint8_t italic = 0;
};
struct FontFileResult {
    std::string path;
    uint8_t loadIntoMemory = 1;
};

// The text format a field is about to lay out with; the host may change any
// of it first (per-language fonts and sizes).
struct TextFieldFormatRequest {
    void* textField = nullptr;  // the field (a display object of the runtime)
    std::string fontName;
    uint8_t bold = 0;
    uint8_t italic = 0;
    float size = 0;
    float leading = 0;
    uint8_t leftToRight = 1;
    int32_t glyphCacheIndex = 0;
};

// A bitmap's size as the host's texture has it: the texture's size and the
// part the image uses.
struct BitmapTextureSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t usedWidth = 0;
    int32_t usedHeight = 0;
};

// The objects the host may hand out; the runtime's render side knows their
// types, this layer passes them on.
class BitmapInfo;
class SceneFileFactory;

class HostInterface {
public:
    virtual ~HostInterface() = default;

    // The font file of a name; true when the host knows one. The default
    // asks resolveFont.
    virtual bool findFontFile(const FontFileRequest& request, FontFileResult& result);
    // The font file findFontFile named could not be used: `reason` says why
    // (missing, empty or too large, or not a font). The text it was asked
    // for is drawn without glyphs; the default does nothing more.
    virtual void fontFileFailed(const char* /*path*/, const char* /*reason*/) {}
    // Lets the host change a field's format before layout (`fontHeight` the
    // height the layout will use); the default changes nothing.
    virtual void adjustTextFormat(TextFieldFormatRequest& /*format*/, float /*fontHeight*/) {}
    // The engine texture of a bitmap name (counted; the caller takes a
    // reference), or null; `size` may be filled in.
    virtual vertix::video::ITexture* getBitmapTexture(const char* /*name*/,
                                                      BitmapTextureSize& /*size*/) {
        return nullptr;
    }
    // A ready image of a bitmap name, or null (the runtime then builds one
    // from getBitmapTexture).
    virtual BitmapInfo* getBitmapInfo(const char* /*name*/) { return nullptr; }
    // One finished line of the runtime log, level 0 message or 1 error.
    // The default hands it to log().
    virtual void logLine(int32_t level, const char* line) { log(level, line); }
    // A clicked link whose target does not begin with "event:".
    virtual void openUrl(const char* /*target*/, void* /*textField*/) {}
    // 1 when a text field starts keyboard editing, 0 when it stops.
    virtual void setTextInputActive(int32_t /*active*/, void* /*textField*/) {}
    // The scene-file factory the render side opens its effects file with.
    virtual SceneFileFactory* getSceneFactory() { return nullptr; }

    // The font resolver: the file of a font name with its bold and italic
    // flags, copied NUL-terminated into `path` (pathSize bytes), and whether
    // the font is read whole at once (`preload`, 1 on entry; the host may
    // clear it). False when the host has no file for the name, as the
    // default has none.
    virtual bool resolveFont(const char* name, bool bold, bool italic, char* path, int32_t pathSize,
                             int32_t* preload);
    // Opens a path already checked by openHostPath (relative, no scheme,
    // never above the folders the host serves). Null when absent. The
    // default serves the bundle and documents folders of the platform,
    // documents first.
    virtual HostFile* openFile(const char* path, const char* mode);
    // Level 0: trace output; level 1: errors.
    virtual void log(int32_t level, const char* text);
    // The host's sound handler, when it has one (none by default).
    virtual SoundHandler* soundHandler() { return nullptr; }
};

// The host's sound handler when there is one and it is open, else null.
SoundHandler* usableSoundHandler();

// Installs the host (not owned; null removes it). Without a host the log
// functions do nothing and no file opens.
void setHostInterface(HostInterface* host);
HostInterface* hostInterface();

// The one file opener of the runtime: every path a movie supplies goes
// through it. Refuses (null) empty and absolute paths, drive ("C:") and
// scheme ("http:") prefixes, and any path that leaves its root once ".."
// is resolved; otherwise hands the cleaned path to the host.
HostFile* openHostPath(const char* path, const char* mode);
// The cleaning above: false when refused; else `out` holds the path with "."
// and ".." resolved and "\" turned into "/".
bool cleanHostPath(const char* path, char* out, int32_t outSize);

// A plain stdio file, the default host's file object.
HostFile* openStdioFile(const char* fullPath, const char* mode);
// A host file over bytes held in memory (the caller owns it).
HostFile* openMemoryFile(std::vector<uint8_t> bytes);

// Formats into the runtime's 500-byte log buffer after the indentation and
// hands it to the host at level 1 (errors) or 0 (messages, with the
// indentation as TABs).
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Runs nested too deeply. Script calls, frame calls and clip placements
// nest natively, so each level first checks its bound and what is left of
// the thread's stack (the same script may run on the 8 MB main thread or the
// 64 KB update thread). A refused level does not format its line there, at
// the bottom of the recursion, where the stack is short: the first refusal
// is kept and logged once the run is back at its top (NestingLevel).
enum class NestingRefusal : int32_t {
    kCalls,       // "calls nested deeper than N, 'name' is not called"
    kAvm2Calls,   // "AVM2 calls nested deeper than N"
    kFrameCalls,  // "frame calls nested deeper than N, frame F is not called"
    kClips,       // "clips nest more than N deep"
};
// Whether a logged line is one of these refusals (a host shows them: the
// movie runs on, but only partly).
bool isNestingRefusalLine(const char* line);
// Whether a log line says a budget the movies share refused something (a
// bitmap past the decoded pixels of the movies alive, a string past the
// bytes strings may hold together): a host that shows none of the runtime's
// other errors shows these, since the movie then shows or holds less than
// it asked for.
bool isBudgetRefusalLine(const char* line);
// True when less than the reserve the runtime keeps is left on this thread.
bool nestingStackRunsLow();
// True when less is left on this thread than a walk of a display tree keeps
// below its deepest level (12 KiB: a shape's drawing and the driver's entry).
// Trees are bounded so that their walks fit the smallest thread from where
// they are measured to start; a walk started deeper stops there instead.
bool walkStackRunsLow();
// Keeps a refusal (the first since the last flush): `depth` is the nesting
// reached, `frame` the frame not called, `name` the function not called.
void deferNestingRefusal(NestingRefusal kind, int32_t depth, int32_t frame = 0,
                         const char* name = nullptr);
// One level of such a run on this thread; the kept refusal is logged when
// the outermost level ends (at once when there is none).
class NestingLevel {
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};
// Trace output: the text and a line end, level 0.
void logTrace(const char* text);
// The indentation column of nested runs.
void setLogIndent(int32_t columns);

}  // namespace swf
