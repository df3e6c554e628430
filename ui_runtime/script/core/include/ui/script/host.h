// The runtime's one door to the program that embeds it: the host interface
// that the game installs at runtime start (file opener, log), and the log
// functions every layer of the runtime writes through.
#pragma once

#include <cstdint>
#include <vector>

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
};

class HostInterface {
public:
    virtual ~HostInterface() = default;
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
// Trace output: the text and a line end, level 0.
void logTrace(const char* text);
// The indentation column of nested runs.
void setLogIndent(int32_t columns);

}  // namespace swf
