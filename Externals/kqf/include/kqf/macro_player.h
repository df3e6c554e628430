// The macro player replays a macro file of input events and test commands for
// automated functional testing. The event manager steps it at the start of
// every frame; it sends the events it reads straight to the receivers and
// pauses for frames, a time or a named notification as the macro says.
//
// A macro is whitespace-separated text. Each entry is a label (one word), a
// code, and the code's arguments: codes 91 to 99 are commands, 1000 and above
// user events, the others built-in event types. An entry that cannot be parsed
// ends the playing as the end of the script would, and is kept as the parse
// error, naming its line.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "kqf/event.h"

namespace kqf {

class MacroPlayer : public EventReceiver {
public:
    enum State : int32_t { kIdle = 0, kPlaying = 2 };
    // Codes given to the listeners.
    enum ListenerCode : int32_t { kStarted = 0, kStopped = 3, kFinished = 4 };
    // Commands of the macro format.
    enum Command : uint16_t {
        kCmdTerminate = 91,  // end-of-test marker
        kCmdRewind = 92,     // back to the first entry
        kCmdIgnored = 93,    // one word, ignored
        kCmdEndFrame = 94,   // nothing more this frame
        kCmdReport = 95,     // test report with a tag
        kCmdWaitNotification = 96,
        kCmdWaitTime = 97,  // milliseconds
        kCmdPath = 98,      // location and name handed to the test hook
        kCmdSkipFrames = 99,
    };
    // The function takes (player, code, 0, user data).
    using ListenerFn = void (*)(MacroPlayer* player, int32_t code, int32_t reserved,
                                void* userData);

    // Registers with the manager's macro players; opens the file when `openNow`.
    MacroPlayer(EventManager* manager, const char* path, bool openNow, int32_t location);
    ~MacroPlayer() override;
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;

    // Stops playing, then reads the whole file of `path` under the storage
    // root of the open flags `location`. Answers the bytes read, or -1 (the
    // script is then empty, and the reason is logged with the file's name and
    // kept for GetOpenError). A path that is absolute or climbs out of its root
    // through "..", one whose links lead out of the root, a folder and a file
    // that cannot be read are refused.
    int32_t Open(const char* path, int32_t location);
    void Start();
    void Stop();
    // One frame's step (called by the event manager).
    void Update();
    void AddListener(ListenerFn fn, void* userData);
    // Watches for the awaited notification; never consumes.
    bool OnEvent(CoreEvent& event) override;

    int32_t GetState() const { return mState; }
    bool IsLoaded() const { return mLoaded; }
    const std::string& GetPath() const { return mPath; }
    int32_t GetLocation() const { return mLocation; }
    int32_t GetLineCount() const { return mLineCount; }
    int32_t GetTotalLines() const { return mTotalLines; }
    // Why the last Open failed; empty after one that succeeded.
    const std::string& GetOpenError() const { return mOpenError; }
    // Why playing stopped before the end of the script ("line N: ..."), with
    // the line of the text at fault; empty (and 0) while every entry parsed.
    const std::string& GetParseError() const { return mParseError; }
    int32_t GetParseErrorLine() const { return mParseErrorLine; }

private:
    // Something the player waits for before it reads on.
    class Wait {
    public:
        virtual ~Wait() = default;
        virtual void Tick() {}
        virtual void Reset() = 0;
        virtual bool IsActive() const = 0;
        virtual bool IsDone() const = 0;
    };
    class FrameWait : public Wait {
    public:
        void Tick() override;
        void Reset() override { frames = 0; }
        bool IsActive() const override { return frames != 0; }
        bool IsDone() const override { return frames == 0; }
        int32_t frames = 0;
    };
    class TimeWait : public Wait {
    public:
        void Reset() override { start = duration = 0; }
        bool IsActive() const override { return duration > 0; }
        bool IsDone() const override;
        int64_t start = 0;
        int64_t duration = 0;
    };
    class NotificationWait : public Wait {
    public:
        void Reset() override {
            name.clear();
            received = false;
        }
        bool IsActive() const override { return !name.empty(); }
        bool IsDone() const override { return !IsActive() || received; }
        std::string name;
        bool received = false;
    };

    struct Entry;
    enum class ReadResult { kEnd, kEvent, kCommand, kMalformed };

    // Reads the next entry; for kMalformed, `why` says what is wrong with it.
    ReadResult ReadEntry(Entry& entry, std::string* why);
    // The line of the script's text at which the entry at `offset` starts.
    int32_t LineAt(std::streamoff offset) const;
    void RunCommand(const Entry& entry);
    void Notify(int32_t code);
    void DropWait();

    EventManager* mManager;
    bool mLoaded = false;
    std::string mPath;
    int32_t mLocation = 0;
    std::string mOpenError;
    std::string mParseError;
    int32_t mParseErrorLine = 0;
    std::stringstream mScript;
    int32_t mLineCount = 0;
    int32_t mTotalLines = 0;
    int32_t mState = kIdle;
    FrameWait mFrameWait;
    TimeWait mTimeWait;
    NotificationWait mNotificationWait;
    Wait* mCurrentWait = nullptr;
    struct Listener {
        ListenerFn fn;
        void* userData;
    };
    std::vector<Listener> mListeners;
};

}  // namespace kqf
