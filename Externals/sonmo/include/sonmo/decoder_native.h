// The native music container (decoder type 4): segments of one codec, cue
// points, named states each playing a playlist, and rules for crossing from
// one state to another at once or at a cue point, with fades, overlaps and
// tails. The factory parses the file once and keeps its tables; each cursor
// plays on its own with a copy of the playlists, a sequencer over its codec,
// two snapshots to rewind to and a queue of requested states.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/native_playlists.h"
#include "sonmo/thread.h"

namespace sonmo {

struct NativeFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

struct NativeSegment {
    uint32_t offset = 0;
    uint32_t byteSize = 0;
    uint32_t sampleCount = 0;
};

struct NativeState {
    int32_t playlist = -1;
    std::string name;
};

struct NativeTransition {
    int32_t rule = -1;
    int32_t resetSourcePlaylist = 0;
};

struct NativeRule {
    int32_t sync = 0;
    int32_t type = 0;
    int32_t targetStartAtZero = 0;
    int32_t sourcePlaysTail = 0;
    float fadeInSeconds = 0.0f;
    float fadeInAnchorSeconds = 0.0f;
    float fadeOutSeconds = 0.0f;
    float fadeOutDelaySeconds = 0.0f;
    int32_t reserved = 0;
};

// Everything the factory reads from the file, shared read-only by cursors.
struct NativeTables {
    int32_t dataOffset = 0;
    NativeFormat format;
    int32_t msSamplesPerBlock = 0;
    std::vector<int32_t> coef1;
    std::vector<int32_t> coef2;
    std::vector<NativeSegment> segments;
    // Per segment: 0, entry point, exit point, further cues, final frame.
    std::vector<std::vector<int32_t>> cues;
    std::vector<NativeState> states;
    std::map<std::string, int32_t> stateNames;
    // states × states cells, row = from.
    std::vector<NativeTransition> transitions;
    std::vector<NativeRule> rules;
    NativePlaylistsManager playlists;

    const NativeTransition& Cell(int32_t from, int32_t to) const {
        return transitions[static_cast<size_t>(from) * states.size() + static_cast<size_t>(to)];
    }
};

// A slot of the sequencer: one sounding segment.
struct NativeSlot {
    int32_t segment = -1;
    int32_t role = 1;
    int32_t bytePos = 0;
    int32_t framePos = 0;
    int32_t loopStart = 0;
    int32_t end = 0;
    int32_t loops = 1;
    int32_t loopsLeft = 1;
    int32_t playsTail = 0;
    // 2 idle, 3 playing, 4 playing to its end, 1 finished, 0 stopped at once.
    int32_t state = 2;
    int32_t fadeDelay = 0;
    int32_t fadeLength = 0;
    int32_t fadeLeft = 0;
    int32_t fadeStep = 0;
    int32_t fadeVolume = 0;
    int32_t blockBuffer = -1;
    uint8_t reseek = 0;
    uint8_t segmentChanged = 0;
    void Clear() {
        const int32_t keepRole = role;
        *this = NativeSlot{};
        role = keepRole;
    }
};

struct NativeElementState {
    int32_t segment = -1;
    int32_t sync = 0;
    int32_t startAtZero = 0;
    int32_t playsTail = 0;
    int32_t loops = 1;
};

// The sequencer's playback state, as a snapshot keeps it.
struct NativePlayback {
    int32_t previousState = -1, currentState = -1, targetState = -1;
    int32_t previousPlaylist = -1, currentPlaylist = -1, targetPlaylist = -1;
    NativeElementState previous, current, next;
    int32_t previousRule = -1, currentRule = -1;
    int32_t activeSlots = 0;
    NativeSlot slots[3];
    int32_t switchPoint = -1;
    int32_t startOffset = 0;
    uint8_t hasData = 1;
    uint8_t bufferInUse[3] = {0, 0, 0};
};

// The segment sequencer over one codec: states, playlists, cue points and
// transition rules turned into one stream of 16-bit frames, with up to three
// segments sounding at once. The codecs derive from it.
class SonmoNativeSubDecoder {
public:
    SonmoNativeSubDecoder(StreamCursorInterface* stream, const NativeTables& tables,
                          NativePlaylistsManager* playlists);
    virtual ~SonmoNativeSubDecoder();

    bool HasData() const { return !failed_ && play_.hasData; }
    bool Failed() const { return failed_; }
    bool Valid() const { return valid_; }
    virtual void Reset();
    bool SetState(int32_t index);
    int32_t Decode(void* buffer, int32_t bytes);
    int32_t Skip(int32_t bytes);
    int32_t CurrentState() const { return play_.currentState; }
    int32_t FrameBytes() const { return channels_ * 2; }

    void SaveTo(NativePlayback* out) const { *out = play_; }
    virtual void RestoreFrom(const NativePlayback& in);
    const NativePlayback& Playback() const { return play_; }

protected:
    enum Role { kMain = 0, kPrevious = 1, kOldest = 2 };

    // Codec operations.
    virtual int32_t ReadFrames(NativeSlot& slot, int16_t* out, int32_t frames) = 0;
    virtual int32_t LoopTo(NativeSlot& slot, int32_t frame) = 0;
    virtual void SeekInSegment(NativeSlot& slot, int32_t frame) = 0;
    virtual void ReseekSlot(NativeSlot&) {}
    virtual void SkipFrames(NativeSlot& slot, int32_t frames) { slot.framePos += frames; }
    virtual int32_t AcquireBuffer() { return -1; }
    virtual void ReleaseBuffer(int32_t) {}

    int32_t Cue(int32_t segment, size_t entry) const;
    int32_t EntryPoint(int32_t segment) const { return Cue(segment, 1); }
    int32_t ExitPoint(int32_t segment) const { return Cue(segment, 2); }
    int32_t FinalFrame(int32_t segment) const;
    // Seconds of a rule in frames, truncated; a file's nonsense (not a
    // number, or beyond 2^30 frames) is held inside the 32-bit range.
    int32_t Frames(float seconds) const;

    StreamCursorInterface* stream_;
    const NativeTables& tables_;
    NativePlaylistsManager* playlists_;
    int32_t channels_ = 0;
    int32_t sampleRate_ = 0;
    bool valid_ = false;
    bool failed_ = false;
    NativePlayback play_;

private:
    void AdvanceSegment();
    bool NextWithRule(const NativeRule& rule, NativeElementState* next);
    void StartSegment(const NativeRule* rule, const NativeElementState& next);
    void MoveMainToPrevious(const NativeRule* rule);
    void MovePreviousToOldest(const NativeRule* rule);
    void ScheduleTransition(int32_t rule);
    int32_t PeekSwitchPoint(const NativeElementState& started);
    int32_t MixMultipleSegments(int16_t* out, int32_t bytes);
    // Plays a slot into `out` (frames frames); the frames produced.
    int32_t PlaySlot(int32_t index, int16_t* out, int32_t frames, bool skip);
    void AddWithFade(NativeSlot& slot, bool oldest, const int16_t* in, int32_t frames);
    NativePlaylist* Playlist(int32_t index) const { return playlists_->Get(index); }
    void ClearDoneSlots();

    // This cursor's own sums (each cursor mixes on the thread that decodes it).
    std::vector<int32_t, InternalAllocator<int32_t>> sums_;
    std::vector<int16_t, InternalAllocator<int16_t>> slotBuffer_;
};

class DecoderNativeFactory : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int32_t GetDecoderType() const override { return kDecoderNative; }
    // Reads the container into `tables`; false for a file it refuses, which
    // `sayTo` (when given) says why it refuses.
    static bool ParseFile(StreamCursorInterface* stream, NativeTables* tables,
                          DecoderInterface* sayTo = nullptr);

private:
    Mutex mutex_;
    NativeTables tables_;
    bool notParsed_ = true;
};

class DecoderNativeCursor : public DecoderCursorInterface {
public:
    DecoderNativeCursor(DecoderNativeFactory* factory, StreamCursorInterface* stream,
                        const NativeTables& tables);
    ~DecoderNativeCursor() override;

    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    bool CanSeek() override { return false; }
    void Reset() override;
    int32_t GetRewindableBytes() override;
    void Rewind(int32_t bytes) override;
    int32_t Seek(int32_t sample) override;
    void SetLoop(bool) override {}
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

    void SetState(const char* name);
    bool CanSetState(const char* name);
    bool HasFailed() const;

private:
    struct Snapshot {
        NativePlaylistsManager* playlists = nullptr;
        NativePlayback playback;
    };
    void TakeSnapshot();

    const NativeTables& tables_;
    NativePlaylistsManager* playlists_ = nullptr;
    SonmoNativeSubDecoder* sub_ = nullptr;
    Snapshot older_;
    Snapshot newer_;
    Mutex mutex_;
    std::deque<int32_t> requests_;
    int32_t bytesSinceOlder_ = 0;
    int32_t bytesSinceNewer_ = 0;
    int32_t bytesSinceStateChange_ = 0;
    int32_t snapshotInterval_ = 0;
    int32_t decodeCalls_ = 0;
    bool stateChangedLastCall_ = false;
};

// Mixing-state release at shutdown (each cursor owns its sums, so there is
// nothing shared to free; kept for the engine's shutdown sequence).
void ReleaseNativeMixingBuffers();

}  // namespace sonmo
