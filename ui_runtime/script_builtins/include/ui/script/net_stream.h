// Local video streams of scripts: NetConnection (connected only to null)
// and NetStream, whose reader is a per-frame step on the movie's frame list
// (never a thread of its own) that opens its file through the host's one
// file opener, and whose status entries reach "onStatus" handlers (AS2) or
// "netStatus" listeners (AS3).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/display/event_dispatcher.h"
#include "ui/script/host.h"

namespace swf {

// Class test 32; no state of its own.
class ASNetConnection : public ASObject {
public:
    static constexpr int32_t kClassId = 32;
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
};

// Where a stream keeps its decoded frames: three named slots ("0", "1",
// "2") with a front and a back cursor, and three counters. Streams decode
// no pictures here, so nothing fills the slots; "play" restarts the first
// counter.
class VideoFrameHolder {
public:
    struct Slot {
        SwfString name;
        RefPtr<ASObject> frame;
        uint32_t word = 0;
    };

    VideoFrameHolder();
    // Queued draws may still name a slot's picture: the render handler
    // flushes before the slots let go of them.
    ~VideoFrameHolder();
    VideoFrameHolder(const VideoFrameHolder&) = delete;
    VideoFrameHolder& operator=(const VideoFrameHolder&) = delete;

    void reset() { counters[0] = 0; }

    std::array<Slot, 3> slots;
    Slot* front = &slots[0];
    Slot* back = &slots[1];
    std::array<int32_t, 3> counters{};
};

struct NetStatusEntry {
    SwfString level;
    SwfString code;
};

// Class tests 25 and 57.
class ASNetStream : public EventDispatcher {
public:
    static constexpr int32_t kClassId = 25;

    explicit ASNetStream(PlayerContext* context);
    ~ASNetStream() override;
    bool is(int32_t classId) const override {
        return classId == kClassId || EventDispatcher::is(classId);
    }
    // The reader's frame step: a pending request (re)opens the url (or
    // closes the file after "close") and queues the status of the result;
    // while a file is open and not paused, a pending seek moves the time
    // and the time advances by the frame's seconds.
    void advance(float seconds) override;
    void releaseReferences() override;
    bool readerStarted() const { return readerStarted_ != 0; }
    bool fileOpen() const { return file_ != nullptr; }

    double time = 0;
    SwfString url;
    uint8_t alive = 1;
    uint8_t request = 0;
    uint8_t paused = 0;
    double seekTarget = -1;
    int32_t loopCount = 0;
    SwfArray<NetStatusEntry> statusQueue;
    VideoFrameHolder frameHolder;

private:
    friend void netStreamPlay(FunctionCall& call);
    void queueStatus(const char* level, const char* code);
    void closeFile();

    uint8_t readerStarted_ = 0;
    std::unique_ptr<HostFile> file_;
};

// Delivers the queued status entries once (the Video object a stream is
// attached to calls it every frame): an AS2 stream calls its "onStatus"
// member with a { level, code } object, dropping the entries when it has
// none; an AS3 stream dispatches the shared NetStatusEvent "netStatus"
// with the object as "info".
void dispatchNetStreamStatus(ASNetStream* stream);

// The AS2 globals "NetConnection" and "NetStream".
void netConnectionConstructor(FunctionCall& call);
void netStreamConstructor(FunctionCall& call);
void addNetGlobals(ASObject* global);
// The AS3 side: instance makers, constructor functions and the methods.
ASObject* netConnectionInstanceMaker(PlayerContext* context);
ASObject* netStreamInstanceMaker(PlayerContext* context);
void netStreamAs3Constructor(FunctionCall& call);
void netConnectionConnect(FunctionCall& call);
void netStreamClose(FunctionCall& call);
void netStreamPause(FunctionCall& call);
void netStreamResume(FunctionCall& call);
void netStreamPlay(FunctionCall& call);
void netStreamSeek(FunctionCall& call);
void netStreamSetBufferTime(FunctionCall& call);
void netStreamSetLoopCount(FunctionCall& call);

}  // namespace swf
