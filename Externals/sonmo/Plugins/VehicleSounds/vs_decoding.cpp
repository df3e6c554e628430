// The decoding thread's cycle and the voices' decoding steps.
#include "VehicleSounds/vs_decoding.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "sonmo_memory.h"

namespace vehicle_sounds {

// ---- VSSound ----

VSSound::~VSSound() {
    ReleaseDecoder();
    ClearRing();
}

// A ring's storage is either one shared block, freed whole, or one allocation per buffer. While
// block_ is set, the data pointers are not freed one by one.
void VSSound::ClearRing() {
    if (block_ != nullptr) {
        sonmo::SonmoFree(block_);
    } else {
        for (VSRingBuffer& buffer : ring_) {
            sonmo::SonmoFree(buffer.data);
        }
    }
    block_ = nullptr;
    ring_.clear();
}

// Takes things down in the reverse of the order they were opened: the source, the decoder that
// made it, then the stream cursor it reads from. Pointers are nulled on the way, so a repeated
// call releases nothing twice.
void VSSound::ReleaseDecoder() {
    if (source_ != nullptr) {
        source_->Release();
        decoder_->DestroyCursor(source_);
    }
    source_ = nullptr;
    sonmo::DestroyDecoder(decoder_);
    decoder_ = nullptr;
    if (cursor_ != nullptr && stream_ != nullptr) {
        stream_->ReleaseCursor(cursor_);
    }
    cursor_ = nullptr;
}

// The raw and Musepack parameters live in members, not locals, so the addresses handed to
// CreateDecoder stay valid after this returns.
sonmo::DecoderInterface* VSSound::GetDecoder() {
    switch (segment_.codec) {
        case 0:
            rawParams_ = sonmo::TrackParams{segment_.channels, segment_.rate, 16, segment_.frames};
            return sonmo::CreateDecoder(sonmo::kDecoderRaw, &rawParams_);
        case 1:
        case 2:
        case 3:
            return sonmo::CreateDecoder(sonmo::kDecoderMSWav, nullptr);
        case 4:
            musepackParameter_ = -1;
            return sonmo::CreateDecoder(sonmo::kDecoderMPC8, &musepackParameter_);
        case 5:
            return sonmo::CreateDecoder(sonmo::kDecoderVorbis, nullptr);
        case 6:
            return sonmo::CreateDecoder(sonmo::kDecoderNative, nullptr);
        default:
            return nullptr;
    }
}

namespace {

// What stands for a decoder where a segment's codec has none, so that the
// refusal is said as the decoders say theirs: once for each opening, as
// each opening makes its own decoder.
class NoDecoder final : public sonmo::DecoderInterface {
public:
    sonmo::DecoderCursorInterface* CreateNewCursor(sonmo::StreamCursorInterface*) override {
        return nullptr;
    }
    int32_t GetDecoderType() const override { return -1; }
};

}  // namespace

// Failure shows only as a null source_. A decoder and a cursor may still be held then, so the
// caller must go on to ReleaseDecoder, as Bind does.
void VSSound::OpenSource() {
    decoder_ = cursor_ != nullptr ? GetDecoder() : nullptr;
    if (cursor_ != nullptr && (segment_.codec < 0 || segment_.codec >= kCodecCount)) {
        NoDecoder none;
        none.SayRefused(cursor_, "a segment of codec %d, which has no decoder", segment_.codec);
    }
    source_ = decoder_ != nullptr ? decoder_->CreateNewCursor(cursor_) : nullptr;
}

// A voice can be bound again: the old source and ring go first and the counters restart. On false
// there is no source, but the ring stays allocated until the next Bind or the destructor. A
// ringCount of zero or less gives an empty ring, which DecodeNext refuses but DecodeSegment does
// not need.
bool VSSound::Bind(VSStream* stream, const VSSegment& segment, bool loop, int32_t ringCount,
                   int32_t bufferBytes) {
    sonmo::MutexHold hold(voiceLock_);
    // Must come before stream_ is replaced, because the old cursor has to go back to the stream
    // that created it.
    ReleaseDecoder();
    stream_ = stream;
    segment_ = segment;
    loop_ = loop;
    decodedFrames_ = 0;
    endIndex_ = -1;
    readIndex_ = writeIndex_ = 0;
    ClearRing();
    ring_.assign(static_cast<size_t>(std::max(ringCount, 0)), VSRingBuffer{});
    for (VSRingBuffer& buffer : ring_) {
        buffer.data = static_cast<uint8_t*>(sonmo::SonmoAlloc(
            static_cast<uint64_t>(std::max(bufferBytes, 1)), 0, __FILE__, "Bind", __LINE__));
        // After a failed allocation the capacity is 0, so DecodeNext asks for no bytes and never
        // writes through the null pointer.
        buffer.capacity = buffer.data != nullptr ? bufferBytes : 0;
    }
    if (stream == nullptr) {
        return false;
    }
    cursor_ = stream->CreateNewCursor(segment.offset, segment.size, segment.mode == 1);
    OpenSource();
    if (source_ == nullptr || source_->GetTrackParams().channels <= 0) {
        ReleaseDecoder();
        return false;
    }
    // The source loops by itself; the ring marks the end of a voice that does not.
    source_->SetLoop(true);
    return true;
}

// Uses up the voice's source: it is released whether decoding succeeds or not, so a second call
// returns 0 until the next Bind. On success the caller owns the buffer, which comes from
// SonmoAlloc.
int32_t VSSound::DecodeSegment(uint8_t** out) {
    *out = nullptr;
    sonmo::MutexHold hold(voiceLock_);
    if (source_ == nullptr) {
        return 0;
    }
    const sonmo::TrackParams& track = source_->GetTrackParams();
    // Widened to 64 bits before multiplying, since the product is in bits until the division:
    // 100,000,000 stereo 16-bit samples make 3,200,000,000, past the 32-bit range. A plain case:
    // 48,000 * 2 * 16 / 8 = 192,000 bytes.
    const int64_t bytes =
        static_cast<int64_t>(track.numSamples) * track.channels * track.bitsPerSample / 8;
    // A segment decoded whole is a one-shot held in memory: one beyond the
    // limit is refused rather than allocated from its claimed length.
    if (bytes <= 0 || bytes > kMaxDecodedSegmentBytes) {
        ReleaseDecoder();
        return 0;
    }
    auto* buffer = static_cast<uint8_t*>(
        sonmo::SonmoAlloc(static_cast<uint64_t>(bytes), 0, __FILE__, "DecodeSegment", __LINE__));
    int32_t decoded = 0;
    if (buffer != nullptr) {
        // Undoes the looping that Bind switched on; a segment decoded whole must stop at its end.
        source_->SetLoop(false);
        decoded = source_->Decode(buffer, static_cast<int32_t>(bytes));
    }
    ReleaseDecoder();
    if (decoded <= 0) {
        sonmo::SonmoFree(buffer);
        return 0;
    }
    *out = buffer;
    return decoded;
}

// Fills at most one buffer, the one at writeIndex_. The answer tells Body whether the voice stays
// on the decoding list; false moves it to the idle list, where it waits for Wake.
bool VSSound::DecodeNext() {
    sonmo::MutexHold hold(voiceLock_);
    if (source_ == nullptr || ring_.empty()) {
        return false;
    }
    VSRingBuffer* buffer = nullptr;
    {
        // ringLock_ covers only the flags and indices, not the decoding, so ConsumeBuffer never
        // waits for a decoder. The buffer pointer stays good meanwhile because Bind, which
        // replaces the ring, needs voiceLock_.
        sonmo::MutexHold ring(ringLock_);
        buffer = &ring_[static_cast<size_t>(writeIndex_)];
        if (!buffer->needsFill) {
            return lastState_.load() == 1;
        }
    }
    const int32_t frameBytes = std::max(1, segment_.channels) * 2;
    // Rounded down to whole 16-bit frames: 4,099 bytes in stereo, at 4 bytes a frame, become
    // 4,096.
    int32_t bytes = buffer->capacity / frameBytes * frameBytes;
    const int32_t frames = source_->GetTrackParams().numSamples > 0
                               ? source_->GetTrackParams().numSamples
                               : segment_.frames;
    const bool native = decoder_->GetDecoderType() == sonmo::kDecoderNative;
    bool last = false;
    // Finds the final buffer of a voice that plays once. With 10,000 stereo frames and buffers of
    // 4,096, the third fill starts at 8,192, so it is cut to 1,808 frames, or 7,232 bytes. Uncut,
    // the looping source would run on into the segment's start. Native decoders get no end mark
    // here.
    if (!loop_ && !native && frames > 0 &&
        static_cast<int64_t>(decodedFrames_) + bytes / frameBytes >= frames) {
        last = true;
        bytes = (frames - decodedFrames_) * frameBytes;
    }
    const int32_t count = bytes > 0 ? source_->Decode(buffer->data, bytes) : 0;
    buffer->validBytes = std::max(count, 0);
    decodedFrames_ += buffer->validBytes / frameBytes;
    // The count restarts with each pass. A looping voice loses its remainder, which does not
    // matter to the end test above, as that skips looping voices.
    if (frames > 0 && decodedFrames_ >= frames) {
        decodedFrames_ = 0;
    }
    buffer->readFrame = 0;
    buffer->fraction = 0;
    // The contents and read position are complete before needsFill is cleared under the lock, and
    // the end mark is set in the same hold, so nobody holding ringLock_ sees a filled last buffer
    // without its mark.
    sonmo::MutexHold ring(ringLock_);
    if (last) {
        endIndex_ = writeIndex_;
    }
    buffer->needsFill = false;
    writeIndex_ = (writeIndex_ + 1) % static_cast<int32_t>(ring_.size());
    return lastState_.load() == 1 || ring_[static_cast<size_t>(writeIndex_)].needsFill;
}

// Hands a played buffer back for filling; an index outside the ring is ignored. It does not rouse
// the decoding thread: an idle voice also needs Wake.
void VSSound::ConsumeBuffer(int32_t index) {
    sonmo::MutexHold hold(ringLock_);
    if (index >= 0 && index < static_cast<int32_t>(ring_.size())) {
        ring_[static_cast<size_t>(index)].needsFill = true;
        readIndex_ = (index + 1) % static_cast<int32_t>(ring_.size());
    }
}

// ---- VSDecodingManager ----

VSDecodingManager* VSDecodingManager::GetInstance() {
    // Created on first use, which the language makes thread-safe, and never destroyed, so the
    // decoding thread cannot outlive it at process exit.
    static VSDecodingManager* manager = SONMO_NEW(VSDecodingManager);
    return manager;
}

// The caller holds threadLock_. running_ is set before the thread exists, as Body tests it first
// and would otherwise return at once.
void VSDecodingManager::StartLocked() {
    if (thread_ == nullptr) {
        running_.store(true);
        thread_ = new std::thread([this] {
            // Linux allows 15 characters in a thread name, exactly the length of this one; a
            // longer name would be refused.
            pthread_setname_np(pthread_self(), "VehicleSoundsDe");
            Body();
        });
    }
}

// The flag is set under restLock_, so a notification that arrives just before the wait is
// remembered rather than lost.
void VSDecodingManager::Notify() {
    {
        std::lock_guard<std::mutex> hold(restLock_);
        notified_ = true;
    }
    restCondition_.notify_one();
}

void VSDecodingManager::Rest(bool decoding, bool voices) {
    std::unique_lock<std::mutex> hold(restLock_);
    if (decoding) {
        // A ring being filled is topped up a buffer a period, whatever comes.
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_.load()));
        hold.lock();
    } else if (voices) {
        restCondition_.wait(hold, [this] { return notified_; });
    } else {
        // A little past the time-out, so that the next turn ends the thread.
        const auto limit = std::chrono::duration<double>(kIdleTimeout) +
                           std::chrono::milliseconds(periodMs_.load() + 10);
        restCondition_.wait_for(hold, limit, [this] { return notified_; });
    }
    // Clearing a notification that came during the sleep loses no work: callers queue their entry
    // before they notify, and Body reads the lists again after this.
    notified_ = false;
}

// The voice is queued before threadLock_ is taken. A thread about to stop checks the lists under
// that lock, so it either sees the voice and stays, or has already cleared thread_ and a new one
// starts here.
void VSDecodingManager::StartDecodingThread(VSSound* voice) {
    {
        sonmo::MutexHold hold(listLock_);
        fresh_.push_back(voice);
    }
    {
        sonmo::MutexHold hold(threadLock_);
        StartLocked();
    }
    Notify();
}

// Starts no thread, because a voice on the idle list already keeps one alive. A wake for a voice
// that is not idle is dropped by Body.
void VSDecodingManager::Wake(VSSound* voice) {
    {
        sonmo::MutexHold hold(listLock_);
        wakes_.push_back(voice);
    }
    Notify();
}

// Body destroys the voice on a later turn, and only if it finds it on one of its lists. The caller
// must not use the pointer afterwards.
void VSDecodingManager::DeleteLater(VSSound* voice) {
    {
        sonmo::MutexHold hold(listLock_);
        deletions_.push_back(voice);
    }
    // A stopped thread would leave the voice until the next registration.
    {
        sonmo::MutexHold hold(threadLock_);
        StartLocked();
    }
    Notify();
}

void VSDecodingManager::DeleteWhenUnreferenced(VSStream* stream) {
    {
        sonmo::MutexHold hold(listLock_);
        deferred_.push_back(stream);
    }
    {
        sonmo::MutexHold hold(threadLock_);
        StartLocked();
    }
    Notify();
}

bool VSDecodingManager::IsRunning() {
    return running_.load();
}

void VSDecodingManager::Counts(int32_t* fresh, int32_t* decoding, int32_t* idle,
                               int32_t* deferred) {
    sonmo::MutexHold hold(listLock_);
    *fresh = static_cast<int32_t>(fresh_.size());
    *decoding = static_cast<int32_t>(decoding_.size());
    *idle = static_cast<int32_t>(idle_.size());
    *deferred = static_cast<int32_t>(deferred_.size());
}

// The caller holds listLock_. A stream must outlive its voices, since releasing a voice gives its
// cursor back to the stream.
bool VSDecodingManager::Referenced(VSStream* stream) const {
    for (const std::list<VSSound*>* list : {&idle_, &decoding_, &fresh_, &wakes_}) {
        for (const VSSound* voice : *list) {
            if (voice->Stream() == stream) {
                return true;
            }
        }
    }
    return false;
}

void VSDecodingManager::Body() {
    while (running_.load()) {
        {
            sonmo::MutexHold hold(listLock_);
            // 1. new voices first, woken ones back to decoding
            decoding_.splice(decoding_.begin(), fresh_);
            for (VSSound* voice : wakes_) {
                const auto found = std::find(idle_.begin(), idle_.end(), voice);
                if (found != idle_.end()) {
                    idle_.erase(found);
                    decoding_.push_back(voice);
                }
            }
            wakes_.clear();
            // 2. deletions, then the streams no voice refers to any more
            for (VSSound* voice : deletions_) {
                bool destroyed = false;
                // The pointer is removed from every list but destroyed once. A second request for
                // the same voice then finds nothing.
                for (std::list<VSSound*>* list : {&idle_, &decoding_, &fresh_, &wakes_}) {
                    const auto found = std::find(list->begin(), list->end(), voice);
                    if (found != list->end()) {
                        list->erase(found);
                        if (!destroyed) {
                            sonmo::SonmoDelete(voice);
                            destroyed = true;
                        }
                    }
                }
            }
            deletions_.clear();
            // While the idle clock is off, a turn destroys only the backlog beyond the margin, and
            // at least one: three over the margin gives three. Once the clock runs, all may go.
            // Streams still referenced are passed over without counting.
            const int64_t limit =
                idleSince_ < 0.0
                    ? std::max<int64_t>(1, static_cast<int64_t>(deferred_.size()) - kDeferredMargin)
                    : static_cast<int64_t>(deferred_.size());
            int64_t destroyed = 0;
            for (auto it = deferred_.begin(); it != deferred_.end() && destroyed < limit;) {
                if (!Referenced(*it)) {
                    sonmo::SonmoDelete(*it);
                    it = deferred_.erase(it);
                    ++destroyed;
                } else {
                    ++it;
                }
            }
        }
        // 3. one buffer per voice, or the idle clock
        bool stop = false;
        bool decoding = false;
        bool voices = false;
        {
            // Held while each voice decodes its buffer. Deletions happen on this same thread, so
            // no voice disappears in the middle of a pass.
            sonmo::MutexHold hold(listLock_);
            if (!idle_.empty() || !decoding_.empty() || !fresh_.empty()) {
                idleSince_ = -1.0;
                for (auto it = decoding_.begin(); it != decoding_.end();) {
                    VSSound* voice = *it;
                    if (!voice->DecodeNext()) {
                        it = decoding_.erase(it);
                        idle_.push_back(voice);
                    } else {
                        ++it;
                    }
                }
                voices = true;
                // What came since this turn's lists were read needs a turn too.
                decoding = !decoding_.empty() || !fresh_.empty() || !wakes_.empty() ||
                           !deletions_.empty();
            } else if (!wakes_.empty() || !deletions_.empty() || !deferred_.empty()) {
                // Streams left to destroy go a few a turn.
                decoding = true;
            } else {
                const double now = sonmo::GetTime();
                // A negative idleSince_ means the clock is not running. The first empty turn
                // starts it, and a later one past the time-out asks to stop.
                if (idleSince_ < 0.0) {
                    idleSince_ = now;
                } else if (now - idleSince_ > kIdleTimeout) {
                    stop = true;
                    idleSince_ = -1.0;
                }
            }
        }
        if (stop) {
            // threadLock_ is taken before listLock_. The registering methods hold the two one
            // after the other, never together, so this nesting cannot deadlock with them.
            sonmo::MutexHold hold(threadLock_);
            // A registration since the check keeps the thread.
            sonmo::MutexHold lists(listLock_);
            if (fresh_.empty() && deletions_.empty() && deferred_.empty()) {
                running_.store(false);
                // Nobody waits for a thread that stopped by itself: kept
                // for a join at the next start, the last one of the process
                // was never joined. It touches nothing once it returns.
                thread_->detach();
                // Deleted only after the detach, since destroying a joinable std::thread
                // terminates the program. The null pointer lets StartLocked make a new thread.
                delete thread_;
                thread_ = nullptr;
                return;
            }
        }
        // Called with neither list nor thread lock held, so voices can be registered, woken or
        // deleted while the thread rests.
        Rest(decoding, voices);
    }
}

}  // namespace vehicle_sounds
