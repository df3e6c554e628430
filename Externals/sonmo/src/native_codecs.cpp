// The native container's codecs: PCM, IMA-ADPCM, MS-ADPCM and Musepack
// segments read for the sequencer's slots.
#include <algorithm>
#include <cstring>
#include <string>

#include "adpcm_blocks.h"
#include "sonmo/decoder_native.h"
#include "sonmo/decoder_simple.h"
#include "sonmo/native_format.h"
#include "sonmo/stream.h"
#include "sonmo_memory.h"

namespace sonmo {

namespace {

namespace nf = native_format;

// Base of the codecs below. All slots read through one stream cursor, so a codec cannot assume the
// cursor is where its slot left it: a slot's place is kept in bytePos, counted from the start of
// its segment, and Position restores it before a read.
class SegmentReader : public SonmoNativeSubDecoder {
public:
    using SonmoNativeSubDecoder::SonmoNativeSubDecoder;

protected:
    const NativeSegment& Segment(const NativeSlot& slot) const {
        // No range check: slot.segment must already be a valid index.
        return tables_.segments[static_cast<size_t>(slot.segment)];
    }
    // Puts the shared stream cursor where the slot reads next.
    bool Position(const NativeSlot& slot) {
        // Summed in 64 bits because Seek takes a 32-bit offset; a place beyond that range fails
        // instead of wrapping. When slots do not alternate, the Tell comparison saves the seek.
        const int64_t target =
            static_cast<int64_t>(tables_.dataOffset) + Segment(slot).offset + slot.bytePos;
        if (target > INT32_MAX) {
            return false;
        }
        return stream_->Tell() == target || stream_->Seek(static_cast<int32_t>(target), 0) == 0;
    }
};

// Uncompressed 16-bit samples, read straight into the output. bytePos and framePos are tied by
// blockAlign_, so moving within a segment is plain arithmetic and touches no stream until the next
// read.
class NativePCM : public SegmentReader {
public:
    NativePCM(StreamCursorInterface* stream, const NativeTables& tables,
              NativePlaylistsManager* playlists)
        : SegmentReader(stream, tables, playlists), blockAlign_(tables.format.blockAlign) {
        // Two bytes per channel is the only layout accepted, as the data is copied without
        // conversion. With any other block size the codec stays invalid.
        valid_ = blockAlign_ == channels_ * 2;
    }

protected:
    int32_t ReadFrames(NativeSlot& slot, int16_t* out, int32_t frames) override {
        if (!Position(slot)) {
            return 0;
        }
        // Nothing here stops at the segment's end, so `frames` must not reach beyond it.
        const int32_t got = stream_->Read(out, frames * blockAlign_);
        if (got <= 0) {
            return 0;
        }
        slot.bytePos += got;
        // Derived from the bytes rather than added up: in stereo, byte 4096 is frame 1024.
        slot.framePos = slot.bytePos / blockAlign_;
        return got / blockAlign_;
    }
    int32_t LoopTo(NativeSlot& slot, int32_t frame) override {
        // -1 stands for the slot's own loop start. A frame equal to sampleCount is accepted and
        // means the segment's end.
        const int32_t f = frame == -1 ? slot.loopStart : frame;
        if (f < 0 || static_cast<uint32_t>(f) > Segment(slot).sampleCount) {
            return -1;
        }
        slot.bytePos = f * blockAlign_;
        slot.framePos = f;
        return 0;
    }
    void SeekInSegment(NativeSlot& slot, int32_t frame) override {
        // framePos is left as it is; the next ReadFrames derives it from bytePos.
        slot.bytePos = frame * blockAlign_;
    }
    void SkipFrames(NativeSlot& slot, int32_t frames) override {
        slot.framePos += frames;
        slot.bytePos = slot.framePos * blockAlign_;
    }

private:
    int32_t blockAlign_;
};

// The block walk both ADPCM kinds share: three block buffers for the three
// slots, decoded one block at a time.
class NativeAdpcm : public SegmentReader {
public:
    NativeAdpcm(StreamCursorInterface* stream, const NativeTables& tables,
                NativePlaylistsManager* playlists)
        : SegmentReader(stream, tables, playlists), blockAlign_(tables.format.blockAlign) {
        // Room for one raw block and, per slot buffer, its decoded samples. A byte holds at most
        // two 4-bit samples, and the extra 16 cover two header samples for each of 8 channels. A
        // 1024-byte stereo IMA block gives 1017 frames, 2034 samples, in a buffer of 2064.
        read_.resize(static_cast<size_t>(blockAlign_));
        for (Block& block : blocks_) {
            block.frames.resize(static_cast<size_t>(blockAlign_) * 2 + 2 * 8);
        }
    }
    void Reset() override {
        SonmoNativeSubDecoder::Reset();
        for (Block& block : blocks_) {
            // A frame count of 0 marks a block as empty: ReadFrames then decodes afresh and
            // PositionAt will not reuse it.
            block.framesInBlock = block.readPos = 0;
        }
    }
    void RestoreFrom(const NativePlayback& in) override {
        SonmoNativeSubDecoder::RestoreFrom(in);
        // The blocks are decoded again where the restored slots stand.
        for (NativeSlot& slot : play_.slots) {
            if (slot.state >= 3) {
                slot.reseek = 1;
            }
        }
        for (Block& block : blocks_) {
            block.framesInBlock = block.readPos = 0;
        }
    }

protected:
    virtual int32_t DecodeBlock(const uint8_t* data, int32_t bytes, int16_t* frames) = 0;

    // Hands out the first free buffer, emptied of what its last user decoded, or -1 when all three
    // are taken.
    int32_t AcquireBuffer() override {
        for (int32_t i = 0; i < 3; ++i) {
            if (!play_.bufferInUse[i]) {
                play_.bufferInUse[i] = 1;
                blocks_[i].framesInBlock = blocks_[i].readPos = 0;
                return i;
            }
        }
        return -1;
    }
    void ReleaseBuffer(int32_t index) override {
        // Ignores -1, the index of a slot that never got a buffer. The slot's blockBuffer is not
        // reset here.
        if (index >= 0 && index < 3) {
            play_.bufferInUse[index] = 0;
        }
    }

    // Serves requests of any length from whole decoded blocks. With 1017 frames per block and
    // readPos at 1000, a request for 100 copies 17, decodes the next block and copies 83. The
    // count comes back short when the segment ends or a block cannot be read.
    int32_t ReadFrames(NativeSlot& slot, int16_t* out, int32_t frames) override {
        if (slot.blockBuffer < 0 && (slot.blockBuffer = AcquireBuffer()) < 0) {
            return 0;
        }
        Block& block = blocks_[slot.blockBuffer];
        int32_t done = 0;
        while (done < frames) {
            if (block.readPos >= block.framesInBlock && !NextBlock(slot, block)) {
                break;
            }
            const int32_t take = std::min(frames - done, block.framesInBlock - block.readPos);
            std::memcpy(out + static_cast<size_t>(done) * channels_,
                        block.frames.data() + static_cast<size_t>(block.readPos) * channels_,
                        static_cast<size_t>(take) * channels_ * 2);
            block.readPos += take;
            done += take;
            slot.framePos += take;
        }
        return done;
    }
    int32_t LoopTo(NativeSlot& slot, int32_t frame) override {
        const int32_t f = frame == -1 ? slot.loopStart : frame;
        if (f < 0 || static_cast<uint32_t>(f) > Segment(slot).sampleCount) {
            return -1;
        }
        slot.framePos = f;
        return PositionAt(slot, f) ? 0 : -1;
    }
    void SeekInSegment(NativeSlot& slot, int32_t frame) override {
        // Goes to the start of the block holding the frame, since ADPCM can only be decoded from a
        // block header. Decoded frames are dropped so that the next read starts from there;
        // standing on an exact frame is the work of PositionAt.
        slot.bytePos = blockAlign_ * (frame / samplesPerBlock_);
        if (slot.blockBuffer >= 0) {
            blocks_[slot.blockBuffer].framesInBlock = blocks_[slot.blockBuffer].readPos = 0;
        }
    }
    void ReseekSlot(NativeSlot& slot) override { PositionAt(slot, slot.framePos); }

    int32_t blockAlign_;
    // 1 until the derived constructor has accepted the format, so that the divisions by it are
    // defined.
    int32_t samplesPerBlock_ = 1;

private:
    struct Block {
        std::vector<int16_t, InternalAllocator<int16_t>> frames;
        int32_t framesInBlock = 0;
        int32_t readPos = 0;
        // Which block this is, so that a loop back into it needs no decode.
        int32_t segment = -1;
        int32_t index = -1;
        // Where the stream goes on after this block, so that a slot sent back into it still reads
        // the right one next.
        int32_t nextBytePos = 0;
    };

    // Decodes the block that holds `frame` and stands on it.
    bool PositionAt(NativeSlot& slot, int32_t frame) {
        if (slot.blockBuffer < 0 && (slot.blockBuffer = AcquireBuffer()) < 0) {
            return false;
        }
        Block& block = blocks_[slot.blockBuffer];
        const int32_t m = frame / samplesPerBlock_;
        if (block.framesInBlock > 0 && block.segment == slot.segment && block.index == m) {
            // A short loop lands in the block it left: it is decoded already.
            slot.bytePos = block.nextBytePos;
        } else {
            slot.bytePos = blockAlign_ * m;
            block.framesInBlock = block.readPos = 0;
            if (!NextBlock(slot, block)) {
                return false;
            }
        }
        // With 1017 frames per block, frame 2500 lies in block 2, which starts at 2034, so readPos
        // becomes 466. The minimum matters for a last block that holds fewer frames.
        block.readPos = std::min(block.framesInBlock, frame - m * samplesPerBlock_);
        slot.framePos = frame;
        return true;
    }

    // Reads and decodes the block at slot.bytePos and moves bytePos past it. Returns false at the
    // segment's end, on a short read and when decoding gives nothing, and the callers then stop.
    bool NextBlock(NativeSlot& slot, Block& block) {
        const NativeSegment& segment = Segment(slot);
        const int64_t left = static_cast<int64_t>(segment.byteSize) - slot.bytePos;
        // The last block of a segment may be shorter than blockAlign_; reading a full one would
        // run into the data that follows.
        const int32_t bytes = static_cast<int32_t>(std::min<int64_t>(blockAlign_, left));
        if (bytes <= 0 || !Position(slot) || stream_->Read(read_.data(), bytes) != bytes) {
            return false;
        }
        // Taken before bytePos moves on, as it names the first frame of this block.
        const int32_t blockStart = slot.bytePos / blockAlign_ * samplesPerBlock_;
        slot.bytePos += bytes;
        int32_t frames = DecodeBlock(read_.data(), bytes, block.frames.data());
        // Cuts off the padding of the last block: with a sampleCount of 2500, the block starting
        // at 2034 yields at most 466 frames.
        frames = std::min(frames, static_cast<int32_t>(segment.sampleCount) - blockStart);
        if (frames <= 0) {
            return false;
        }
        block.framesInBlock = frames;
        block.readPos = 0;
        block.segment = slot.segment;
        block.index = blockStart / samplesPerBlock_;
        block.nextBytePos = slot.bytePos;
        return true;
    }

    std::vector<uint8_t, InternalAllocator<uint8_t>> read_;
    Block blocks_[3];
};

class NativeIMA : public NativeAdpcm {
public:
    NativeIMA(StreamCursorInterface* stream, const NativeTables& tables,
              NativePlaylistsManager* playlists)
        : NativeAdpcm(stream, tables, playlists) {
        // Each channel has a 4-byte header, and a block needs data beyond it; otherwise valid_ is
        // not set.
        if (channels_ < 1 || channels_ > 8 || blockAlign_ <= 4 * channels_) {
            return;
        }
        // Each header carries one sample and every later byte two. 1024 bytes in stereo give 1016
        // * 2 / 2 + 1 = 1017 frames.
        samplesPerBlock_ = ((blockAlign_ - 4 * channels_) * 2) / channels_ + 1;
        valid_ = true;
    }

protected:
    int32_t DecodeBlock(const uint8_t* data, int32_t bytes, int16_t* frames) override {
        // A negative decoder result becomes 0, which NextBlock treats as failure.
        return std::max(adpcm::DecodeImaBlock(data, bytes, channels_, frames), 0);
    }
};

class NativeMS : public NativeAdpcm {
public:
    NativeMS(StreamCursorInterface* stream, const NativeTables& tables,
             NativePlaylistsManager* playlists)
        : NativeAdpcm(stream, tables, playlists) {
        // A 7-byte header per channel already holds two samples, hence the lower limit on samples
        // per block. Decoding also needs the container's coefficient table.
        if (channels_ < 1 || channels_ > 2 || blockAlign_ <= 7 * channels_ ||
            tables.coef1.empty() || tables.msSamplesPerBlock < 2) {
            return;
        }
        samplesPerBlock_ = tables.msSamplesPerBlock;
        valid_ = true;
    }

protected:
    int32_t DecodeBlock(const uint8_t* data, int32_t bytes, int16_t* frames) override {
        return std::max(
            adpcm::DecodeMsBlock(data, bytes, channels_, tables_.coef1.data(), tables_.coef2.data(),
                                 static_cast<int32_t>(tables_.coef1.size()), frames),
            0);
    }
};

// Musepack segments: each slot role decodes its segment as a Musepack
// stream of its own, over a segment stream of the container's cursor.
class NativeMPC : public SegmentReader {
public:
    NativeMPC(StreamCursorInterface* stream, const NativeTables& tables,
              NativePlaylistsManager* playlists)
        : SegmentReader(stream, tables, playlists), factory_(nullptr) {
        valid_ = channels_ >= 1 && channels_ <= 8;
    }
    ~NativeMPC() override {
        // The destructor body runs before factory_ is destroyed, and Drop still needs it to give
        // the cursors back.
        for (Role& role : roles_) {
            Drop(role);
        }
    }
    void RestoreFrom(const NativePlayback& in) override {
        SonmoNativeSubDecoder::RestoreFrom(in);
        for (Role& role : roles_) {
            // -1 matches no frame, so the next read has to seek to the restored place.
            role.position = -1;
        }
    }

protected:
    int32_t ReadFrames(NativeSlot& slot, int16_t* out, int32_t frames) override {
        Role* role = Ready(slot);
        if (role == nullptr) {
            return 0;
        }
        // Seeks only when the decoder stands elsewhere; continuous playback goes on without one.
        if (role->position != slot.framePos && role->cursor->Seek(slot.framePos) != 0) {
            return 0;
        }
        const int32_t want = frames * channels_ * 2;
        const int32_t got = role->cursor->Decode(out, want);
        const int32_t decoded = got / (channels_ * 2);
        slot.framePos += decoded;
        role->position = slot.framePos;
        // Anything less than the full request is reported as 0 frames, so a caller must not ask
        // for more than the segment still has.
        return got < want ? 0 : decoded;
    }
    int32_t LoopTo(NativeSlot& slot, int32_t frame) override {
        const int32_t f = frame == -1 ? slot.loopStart : frame;
        if (f < 0 || static_cast<uint32_t>(f) > Segment(slot).sampleCount) {
            return -1;
        }
        Role* role = Ready(slot);
        // Unlike the PCM codec, the seek is done at once, so a failure shows up in the return
        // value.
        if (role == nullptr || role->cursor->Seek(f) != 0) {
            return -1;
        }
        slot.framePos = f;
        role->position = f;
        return 0;
    }
    void SeekInSegment(NativeSlot& slot, int32_t frame) override {
        if (LoopTo(slot, frame) != 0) {
            // The method returns nothing, so a failed seek is passed on through this flag.
            play_.hasData = 0;
        }
    }

private:
    // Each member depends on the one above it: the decoder cursor reads through the stream cursor,
    // which the segment stream created. The role owns all three. `position` is the frame the
    // decoder stands on.
    struct Role {
        StreamNativeSegment* stream = nullptr;
        StreamCursorInterface* streamCursor = nullptr;
        DecoderCursorInterface* cursor = nullptr;
        int32_t position = -1;
    };
    // Releases in reverse order of creation, then resets the role, so that dropping an empty or
    // half-built one does no harm.
    void Drop(Role& role) {
        if (role.cursor != nullptr) {
            factory_.DestroyCursor(role.cursor);
        }
        if (role.streamCursor != nullptr) {
            role.stream->DestroyCursor(role.streamCursor);
        }
        SonmoDelete(role.stream);
        role = Role{};
    }
    // The slot's segment decoder, made anew when the slot got another segment.
    Role* Ready(NativeSlot& slot) {
        // Roles 1 to 3 map to entries 0 to 2; values outside are clamped to the nearest entry.
        Role& role = roles_[std::clamp(slot.role - 1, 0, 2)];
        if (slot.segmentChanged || role.cursor == nullptr) {
            slot.segmentChanged = 0;
            Drop(role);
            const NativeSegment& segment = Segment(slot);
            const int64_t offset = static_cast<int64_t>(tables_.dataOffset) + segment.offset;
            // The segment stream takes 32-bit offset and size, so a larger value is refused before
            // the casts below could change it.
            if (offset > INT32_MAX || segment.byteSize > INT32_MAX) {
                failed_ = true;
                return nullptr;
            }
            role.stream = SONMO_NEW(StreamNativeSegment,
                                    NativeSegmentParams{stream_, static_cast<int32_t>(offset),
                                                        static_cast<int32_t>(segment.byteSize)});
            if (role.stream != nullptr) {
                // A segment the Musepack decoder refuses is named after its container.
                role.stream->SetName(
                    (std::string(stream_->GetName()) + ", segment " + std::to_string(slot.segment))
                        .c_str());
            }
            role.streamCursor = role.stream != nullptr ? role.stream->CreateNewCursor() : nullptr;
            role.cursor = role.streamCursor != nullptr ? factory_.CreateNewCursor(role.streamCursor)
                                                       : nullptr;
            // A null at any step above ends up here, as does a stream without channels. What was
            // built is dropped and failed_ is set; with no cursor left, a later call tries again.
            if (role.cursor == nullptr || role.cursor->GetTrackParams().channels < 1) {
                Drop(role);
                failed_ = true;
                return nullptr;
            }
            role.position = 0;
        }
        return &role;
    }

    DecoderMPC8Factory factory_;
    Role roles_[3];
};

}  // namespace

// The constructors cannot report a bad format, so a codec that is returned may still be invalid:
// valid_ tells. Null stands for an unknown format tag.
SonmoNativeSubDecoder* CreateNativeCodec(StreamCursorInterface* stream, const NativeTables& tables,
                                         NativePlaylistsManager* playlists) {
    switch (tables.format.formatTag) {
        case nf::kPcm:
            return SONMO_NEW(NativePCM, stream, tables, playlists);
        case nf::kImaAdpcm:
            return SONMO_NEW(NativeIMA, stream, tables, playlists);
        case nf::kMsAdpcm:
            return SONMO_NEW(NativeMS, stream, tables, playlists);
        case nf::kMusepack:
            return SONMO_NEW(NativeMPC, stream, tables, playlists);
        default:
            return nullptr;
    }
}

}  // namespace sonmo
