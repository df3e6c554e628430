/*
 * Decodes WAV files, PCM of 16 or 24 bits, IMA ADPCM and MS ADPCM, to interleaved 16-bit samples.
 * The factory walks the file's chunks and keeps the headers for its cursors; a cursor then picks a
 * sub-decoder by format tag and passes Decode, Seek and HasData on to it. The sub-decoder tracks
 * its own place in the data chunks and reads on from where it left the stream, so nothing else may
 * move that stream between calls. Zero channels in params_ mark a cursor that cannot play, and its
 * calls then yield nothing. Positions and lengths count frames, one sample for each channel.
 */
#include "sonmo/decoder_mswav.h"
#include "adpcm_blocks.h"

#include <algorithm>
#include <cstring>

#include "sonmo/debug_json_writer.h"
#include "sonmo/stream.h"

namespace sonmo {

namespace {

// Packs four characters with the first in the lowest byte, the order in which U32 reads a tag from
// the file: "RIFF" becomes 0x46464952, so tags compare as plain integers.
constexpr uint32_t Tag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
int16_t S16(const uint8_t* p) {
    return static_cast<int16_t>(U16(p));
}

bool IsRiffWave(const MSWavHeaders& headers) {
    return headers.riffTag == Tag("RIFF") && headers.formType == Tag("WAVE");
}

constexpr char kNotAWavFile[] = "not a WAV file";

void SayFormatRefused(DecoderInterface* factory, const StreamCursorInterface* stream,
                      const MSWavFormat& f) {
    factory->SayRefused(stream,
                        "a WAV file in format %u with %u channel%s of %u bits at %u Hz, which it "
                        "does not decode",
                        f.formatTag, f.channels, f.channels == 1 ? "" : "s", f.bitsPerSample,
                        f.sampleRate);
}

}  // namespace

// --- Sub-decoders ---

class MSWavSubDecoder {
public:
    // The stream and the headers are borrowed: headers_ is a reference, so the headers must
    // outlive the sub-decoder. Valid() stays false until a derived constructor has accepted the
    // format.
    MSWavSubDecoder(StreamCursorInterface* stream, const MSWavHeaders& headers)
        : stream_(stream), headers_(headers) {}
    virtual ~MSWavSubDecoder() = default;
    virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
    virtual int32_t Seek(int32_t sample) = 0;
    virtual bool HasData() = 0;

    const TrackParams& Params() const { return params_; }
    bool Valid() const { return valid_; }
    void SetLoop(bool loop) { loop_ = loop; }

protected:
    // Brings a position into 0 to numSamples_. With 1000 frames, 2500 becomes 500 when looping and
    // 1000 when not; exactly 1000 stays 1000 in both cases, and the next Decode handles the end.
    int32_t ClampSeek(int32_t sample) const {
        if (sample < 0) {
            return 0;
        }
        if (sample > numSamples_) {
            return loop_ && numSamples_ != 0 ? sample % numSamples_ : numSamples_;
        }
        return sample;
    }

    StreamCursorInterface* stream_;
    const MSWavHeaders& headers_;
    TrackParams params_;
    bool valid_ = false;
    bool loop_ = false;
    // Stops further decoding until a successful Seek clears it.
    bool ended_ = false;
    int32_t chunkIndex_ = 0;
    // Bytes of the current data chunk already consumed, not counting its 8-byte header.
    int64_t positionInChunk_ = 0;
    // Frames handed out, counted from the start of the sound; a Seek sets it to the new position.
    int32_t delivered_ = 0;
    int32_t numSamples_ = 0;
};

namespace {

// Treats all data chunks as one run of frames. Decode moves from chunk to chunk as each runs out,
// and Seek finds the chunk for a frame by taking chunk sizes off its byte offset.
class SubDecoderPCM : public MSWavSubDecoder {
public:
    SubDecoderPCM(StreamCursorInterface* stream, const MSWavHeaders& headers)
        : MSWavSubDecoder(stream, headers) {
        const MSWavFormat& f = headers.format;
        if ((f.bitsPerSample != 16 && f.bitsPerSample != 24) || f.channels == 0) {
            return;
        }
        sourceBytes_ = f.bitsPerSample / 8;
        // A frame's size in the file: 6 bytes for 24-bit stereo, which comes out as 4 because the
        // output is 16-bit for both widths.
        frameBytes_ = sourceBytes_ * f.channels;
        int64_t total = 0;
        for (const MSWavDataChunk& chunk : headers.chunks) {
            total += chunk.size;
        }
        const int64_t frames = total / frameBytes_;
        if (frames > INT32_MAX) {
            return;
        }
        numSamples_ = static_cast<int32_t>(frames);
        params_ = TrackParams{f.channels, static_cast<int32_t>(f.sampleRate), 16, numSamples_};
        // Seek tests frameBytes_ and the chunk list, not valid_, because it runs here before
        // valid_ is set.
        valid_ = Seek(0) == 0;
    }
    ~SubDecoderPCM() override { SonmoFree(convert_); }

    int32_t Decode(void* buffer, int32_t bytes) override {
        if (!valid_ || ended_ || buffer == nullptr) {
            return 0;
        }
        const int32_t channels = params_.channels;
        auto* out = static_cast<int16_t*>(buffer);
        // Rounds down to whole frames; spare bytes at the buffer's end are not written.
        const int32_t wanted = bytes / (channels * 2);
        int32_t done = 0;
        // Set by a loop restart and cleared once frames are read. A second restart with none
        // between them breaks out, as the loop would otherwise spin without filling the buffer.
        bool restarted = false;
        while (done < wanted) {
            if (delivered_ >= numSamples_) {
                if (!loop_ || numSamples_ == 0 || restarted || Seek(0) != 0) {
                    break;
                }
                restarted = true;
                continue;
            }
            const MSWavDataChunk& chunk = headers_.chunks[static_cast<size_t>(chunkIndex_)];
            // Rounds down, so a partial frame at a chunk's end is dropped rather than joined to
            // the next chunk.
            const int64_t framesLeft = (chunk.size - positionInChunk_) / frameBytes_;
            if (framesLeft <= 0) {
                if (chunkIndex_ + 1 >= static_cast<int32_t>(headers_.chunks.size())) {
                    ended_ = true;
                    break;
                }
                ++chunkIndex_;
                positionInChunk_ = 0;
                // Positions name the chunk's header; the samples start 8 bytes later, after the
                // tag and size.
                if (stream_->Seek(headers_.chunks[static_cast<size_t>(chunkIndex_)].position + 8,
                                  0) != 0) {
                    ended_ = true;
                    break;
                }
                continue;
            }
            // The smallest of what the chunk, the buffer and the sound still allow. A short read
            // is fine: the counters advance by what came and the loop asks again.
            const int32_t take = static_cast<int32_t>(
                std::min<int64_t>({framesLeft, wanted - done, numSamples_ - delivered_}));
            const int32_t got = ReadFrames(out + static_cast<size_t>(done) * channels, take);
            if (got <= 0) {
                ended_ = true;
                break;
            }
            positionInChunk_ += static_cast<int64_t>(got) * frameBytes_;
            delivered_ += got;
            done += got;
            restarted = false;
        }
        return done * channels * 2;
    }

    int32_t Seek(int32_t sample) override {
        if (headers_.chunks.empty() || frameBytes_ == 0) {
            return -1;
        }
        sample = ClampSeek(sample);
        int64_t left = static_cast<int64_t>(sample) * frameBytes_;
        size_t index = 0;
        // With chunks of 400 and 800 bytes and 4-byte frames, frame 150 is byte 600: 400 comes off
        // and the target is 200 bytes into the second chunk. The last chunk is never passed, so a
        // seek to the end has a chunk to stand in.
        while (index + 1 < headers_.chunks.size() && left >= headers_.chunks[index].size) {
            left -= headers_.chunks[index].size;
            ++index;
        }
        const int64_t target = headers_.chunks[index].position + 8 + left;
        if (target > INT32_MAX || stream_->Seek(static_cast<int32_t>(target), 0) != 0) {
            return -1;
        }
        // The state changes after the stream has moved, so a failed seek leaves the counters as
        // they were.
        chunkIndex_ = static_cast<int32_t>(index);
        positionInChunk_ = left;
        delivered_ = sample;
        ended_ = false;
        return 0;
    }

    bool HasData() override {
        if (!valid_ || stream_ == nullptr || ended_) {
            return false;
        }
        if (delivered_ < numSamples_) {
            return true;
        }
        // For a looping sound at its end, asking rewinds the stream to the first frame, so that
        // the next Decode carries on from there.
        return loop_ && Seek(0) == 0 && delivered_ < numSamples_;
    }

private:
    // Whole frames into 16-bit samples; the count read.
    int32_t ReadFrames(int16_t* out, int32_t frames) {
        if (sourceBytes_ == 2) {
            const int32_t got = stream_->Read(out, frames * frameBytes_);
            return got / frameBytes_;
        }
        const int32_t bytes = frames * frameBytes_;
        // The buffer grows and is never shrunk. Its old bytes are not needed, so it is freed
        // before the new allocation, and a failed one sets the capacity to 0 so that a later call
        // tries again.
        if (convertCapacity_ < bytes) {
            SonmoFree(convert_);
            convert_ = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(bytes)));
            convertCapacity_ = convert_ != nullptr ? bytes : 0;
            if (convert_ == nullptr) {
                return 0;
            }
        }
        const int32_t got = stream_->Read(convert_, bytes) / frameBytes_;
        // 24-bit samples keep their two high bytes.
        for (int32_t i = 0; i < got * params_.channels; ++i) {
            // Bytes 0x56 0x34 0x12 give 0x1234: the low byte is dropped without rounding.
            out[i] = static_cast<int16_t>(convert_[3 * i + 1] | convert_[3 * i + 2] << 8);
        }
        return got;
    }

    int32_t sourceBytes_ = 0;
    int32_t frameBytes_ = 0;
    uint8_t* convert_ = nullptr;
    int32_t convertCapacity_ = 0;
};

// The block-based ADPCM kinds share their walk over the first data chunk.
class SubDecoderAdpcm : public MSWavSubDecoder {
public:
    SubDecoderAdpcm(StreamCursorInterface* stream, const MSWavHeaders& headers)
        : MSWavSubDecoder(stream, headers) {}
    ~SubDecoderAdpcm() override {
        SonmoFree(block_);
        SonmoFree(frames_);
    }

    // Serves frames from the decoded block in frames_ and calls NextBlock when they run out, so a
    // block may be spread over several calls.
    int32_t Decode(void* buffer, int32_t bytes) override {
        if (!valid_ || ended_ || buffer == nullptr) {
            return 0;
        }
        const int32_t channels = params_.channels;
        auto* out = static_cast<int16_t*>(buffer);
        const int32_t wanted = bytes / (channels * 2);
        int32_t done = 0;
        // A loop restart that yields nothing (an empty chunk) ends the sound
        // instead of spinning.
        bool restarted = false;
        while (done < wanted) {
            if (blockRead_ < blockFrames_) {
                restarted = false;
                const int32_t take = std::min(wanted - done, blockFrames_ - blockRead_);
                std::memcpy(out + static_cast<size_t>(done) * channels,
                            frames_ + static_cast<size_t>(blockRead_) * channels,
                            static_cast<size_t>(take) * channels * 2);
                blockRead_ += take;
                done += take;
                delivered_ += take;
                continue;
            }
            const bool chunkLeft = positionInChunk_ < headers_.chunks[0].size;
            // started_ counts decoded frames; reaching this line means the current block is used
            // up, so the frames up to started_ have been handed out.
            if (started_ >= numSamples_ || !chunkLeft) {
                if (!loop_ || restarted || Seek(0) != 0) {
                    // Reaching the end without looping does not set ended_, so turning the loop on
                    // later lets the sound start over.
                    ended_ = ended_ || restarted;
                    break;
                }
                restarted = true;
                continue;
            }
            if (!NextBlock()) {
                ended_ = true;
                break;
            }
        }
        return done * channels * 2;
    }

    int32_t Seek(int32_t sample) override {
        // SetUp seeks before the derived constructor has stored valid_; seekable_ lets that first
        // call through.
        if (!valid_ && !seekable_) {
            return -1;
        }
        sample = ClampSeek(sample);
        // Decoding has to begin at a block's start. With 505 frames a block and 256-byte blocks,
        // frame 1200 lies in block 2: the stream goes to byte 512 of the chunk, started_ is 1010,
        // and 190 frames of the block are skipped.
        const int32_t block = sample / samplesPerBlock_;
        const int64_t offset = static_cast<int64_t>(block) * blockAlign_;
        const int64_t target = headers_.chunks[0].position + 8 + offset;
        if (target > INT32_MAX || stream_->Seek(static_cast<int32_t>(target), 0) != 0) {
            return -1;
        }
        positionInChunk_ = offset;
        started_ = block * samplesPerBlock_;
        delivered_ = started_;
        blockFrames_ = 0;
        blockRead_ = 0;
        ended_ = false;
        const int32_t blockStart = started_;
        if (sample > blockStart) {
            // Decode the block that holds the sample and skip up to it.
            if (!NextBlock()) {
                ended_ = true;
                return -1;
            }
            blockRead_ = std::min(blockFrames_, sample - blockStart);
            delivered_ = blockStart + blockRead_;
        }
        return 0;
    }

    bool HasData() override {
        if (!valid_ || stream_ == nullptr || ended_) {
            return false;
        }
        // Frames are still due and there is something to make them from: bytes left in the chunk,
        // or decoded frames not yet handed out.
        if (delivered_ < numSamples_ &&
            (positionInChunk_ < headers_.chunks[0].size || blockRead_ < blockFrames_)) {
            return true;
        }
        return loop_ && Seek(0) == 0 && delivered_ < numSamples_;
    }

protected:
    // Sets up the shared fields; false leaves the sub-decoder invalid.
    bool SetUp(int32_t headerBytesPerChannel, int32_t samplesPerBlock) {
        const MSWavFormat& f = headers_.format;
        // The length is taken from the fact chunk, because the data size gives whole blocks and
        // does not tell where in the last one the sound stops. A block no larger than its channel
        // headers (4 bytes each for IMA, 7 for MS) would have no sample data after them.
        if (headers_.chunks.empty() || !headers_.hasFact || headers_.factSamples == 0 ||
            headers_.factSamples > INT32_MAX || f.channels == 0 ||
            f.blockAlign <= headerBytesPerChannel * f.channels || samplesPerBlock <= 0) {
            return false;
        }
        blockAlign_ = f.blockAlign;
        samplesPerBlock_ = samplesPerBlock;
        numSamples_ = static_cast<int32_t>(headers_.factSamples);
        // Two frames a byte at most, plus the header's.
        frameCapacity_ = blockAlign_ * 2 + 2;
        block_ = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(blockAlign_)));
        frames_ = static_cast<int16_t*>(
            SONMO_ALLOC(static_cast<uint64_t>(frameCapacity_) * f.channels * 2));
        if (block_ == nullptr || frames_ == nullptr) {
            return false;
        }
        params_ = TrackParams{f.channels, static_cast<int32_t>(f.sampleRate), 16, numSamples_};
        seekable_ = true;
        return Seek(0) == 0;
    }

    // Decodes `bytes` bytes of block_ into frames_; the frame count, or -1.
    virtual int32_t DecodeBlock(int32_t bytes) = 0;

    uint8_t* block_ = nullptr;
    int16_t* frames_ = nullptr;
    int32_t frameCapacity_ = 0;

private:
    bool NextBlock() {
        const int64_t left = headers_.chunks[0].size - positionInChunk_;
        // The last block may be shorter than blockAlign_.
        const int32_t bytes = static_cast<int32_t>(std::min<int64_t>(blockAlign_, left));
        if (bytes <= 0 || stream_->Read(block_, bytes) != bytes) {
            return false;
        }
        positionInChunk_ += bytes;
        int32_t frames = DecodeBlock(bytes);
        if (frames <= 0) {
            return false;
        }
        // Drops the padding after the sound's end: with 1200 frames and blocks of 505, the third
        // block gives 1200 - 1010 = 190.
        frames = std::min(frames, numSamples_ - started_);
        if (frames <= 0) {
            return false;
        }
        started_ += frames;
        blockFrames_ = frames;
        blockRead_ = 0;
        return true;
    }

    int32_t blockAlign_ = 0;
    int32_t samplesPerBlock_ = 1;
    int32_t blockFrames_ = 0;
    int32_t blockRead_ = 0;
    // Frames of the blocks decoded so far (the current one included).
    int32_t started_ = 0;
    bool seekable_ = false;
};

class SubDecoderIMA : public SubDecoderAdpcm {
public:
    SubDecoderIMA(StreamCursorInterface* stream, const MSWavHeaders& headers)
        : SubDecoderAdpcm(stream, headers) {
        const MSWavFormat& f = headers.format;
        if (f.channels == 0 || f.channels > 8) {
            return;
        }
        // Each channel's 4-byte header holds one sample, and each further byte holds two. A mono
        // block of 256 bytes gives 252 * 2 + 1 = 505 frames. A block too small for its headers is
        // refused by SetUp.
        const int32_t spb = ((f.blockAlign - 4 * f.channels) * 2) / f.channels + 1;
        valid_ = SetUp(4, spb);
    }

protected:
    int32_t DecodeBlock(int32_t bytes) override {
        return adpcm::DecodeImaBlock(block_, bytes, params_.channels, frames_);
    }
};

class SubDecoderMS : public SubDecoderAdpcm {
public:
    SubDecoderMS(StreamCursorInterface* stream, const MSWavHeaders& headers)
        : SubDecoderAdpcm(stream, headers) {
        const MSWavFormat& f = headers.format;
        const auto& ext = headers.extension;
        if (f.channels < 1 || f.channels > 2 || headers.extensionTooLong || ext.size() < 6) {
            return;
        }
        // Bytes 0 and 1 are not used; the frames per block are at 2, the pair count at 4 and the
        // pairs from 6, so 7 pairs need 6 + 28 = 34 bytes.
        const int32_t spb = U16(ext.data() + 2);
        numCoef_ = U16(ext.data() + 4);
        // The coefficient pairs must all be inside the extension.
        if (numCoef_ < 1 || numCoef_ > 256 || ext.size() < 6 + 4 * static_cast<size_t>(numCoef_)) {
            return;
        }
        for (int32_t i = 0; i < numCoef_; ++i) {
            coef1_[i] = S16(ext.data() + 6 + 4 * i);
            coef2_[i] = S16(ext.data() + 8 + 4 * i);
        }
        valid_ = SetUp(7, spb);
    }

protected:
    int32_t DecodeBlock(int32_t bytes) override {
        return adpcm::DecodeMsBlock(block_, bytes, params_.channels, coef1_, coef2_, numCoef_,
                                    frames_);
    }

private:
    int32_t numCoef_ = 0;
    // As many entries as the constructor accepts pairs.
    int32_t coef1_[256] = {};
    int32_t coef2_[256] = {};
};

}  // namespace

// --- Factory and cursor ---

DecoderInterface* CreateDecoderMSWav(const void*) {
    return SONMO_NEW(DecoderMSWavFactory);
}

// Reads the chunk headers into `headers` and puts the stream back where it was. Fails when the
// stream cannot be rewound, a chunk is damaged or there is no data chunk; `headers` then keeps
// what was read so far, from which the caller picks its message.
bool DecoderMSWavFactory::ParseFile(StreamCursorInterface* stream, MSWavHeaders* headers) {
    if (stream == nullptr) {
        return false;
    }
    const int32_t start = stream->Tell();
    if (stream->Seek(0, 0) != 0) {
        return false;
    }
    const int64_t fileSize = stream->GetSize();
    // Covers the 12-byte RIFF head until its size is known; a first chunk of another kind ends the
    // walk below.
    int64_t walkEnd = 12;
    bool riffSeen = false;
    bool ok = true;
    while (!stream->IsEndOfStream()) {
        int64_t position = stream->Tell();
        if (position < 0) {
            ok = false;
            break;
        }
        if (position >= walkEnd) {
            break;
        }
        // A 5-byte data chunk at 36 ends at 49, so the next header is read at 50.
        if (position & 1) {
            // Chunks start at even positions: a pad byte follows an odd size.
            if (stream->Seek(1, 1) != 0) {
                break;
            }
            ++position;
        }
        uint8_t header[8];
        // Too few bytes for a header end the walk without marking the file damaged.
        if (stream->Read(header, 8) < 8) {
            break;
        }
        const uint32_t tag = U32(header);
        const uint32_t rawSize = U32(header + 4);
        // Keeps the size positive as an int32_t; the chunk's end is then added up in 64 bits,
        // where it cannot overflow.
        if (rawSize > INT32_MAX) {
            ok = false;
            break;
        }
        const int32_t size = static_cast<int32_t>(rawSize);
        const int64_t chunkEnd = position + 8 + size;
        // A chunk must end inside the RIFF form (which the file holds).
        if (riffSeen && tag != Tag("RIFF") && chunkEnd > walkEnd) {
            ok = false;
            break;
        }
        bool skipTo = true;
        if (tag == Tag("RIFF")) {
            uint8_t form[4];
            if (stream->Read(form, 4) < 4) {
                ok = false;
                break;
            }
            headers->riffTag = tag;
            headers->riffSize = size;
            headers->formType = U32(form);
            // The RIFF size leaves out its own tag and size fields: 1036 means the form ends at
            // byte 1044.
            walkEnd = static_cast<int64_t>(size) + 8;
            if (walkEnd > fileSize) {
                ok = false;
                break;
            }
            riffSeen = true;
            // The other chunks lie inside the RIFF chunk, so the walk goes on after the form type
            // instead of skipping to its end.
            skipTo = false;
        } else if (tag == Tag("fmt ")) {
            uint8_t record[16];
            if (size < 16 || stream->Read(record, 16) < 16) {
                ok = false;
                break;
            }
            headers->fmtTag = tag;
            headers->fmtSize = size;
            headers->format = MSWavFormat{U16(record),     U16(record + 2),  U32(record + 4),
                                          U32(record + 8), U16(record + 12), U16(record + 14)};
            // The MS-ADPCM extension is read inside the chunk, wherever
            // the chunk lies.
            const int32_t extension = size - 16;
            headers->extension.clear();
            // An extension that is too long is flagged and left unread, which stops MS ADPCM but
            // not the other formats.
            headers->extensionTooLong = extension > kMaxMSAdpcmExtension;
            if (extension > 0 && !headers->extensionTooLong) {
                headers->extension.resize(static_cast<size_t>(extension));
                if (stream->Read(headers->extension.data(), extension) < extension) {
                    ok = false;
                    break;
                }
            }
        } else if (tag == Tag("fact")) {
            uint8_t count[4];
            if (size < 4 || stream->Read(count, 4) < 4) {
                ok = false;
                break;
            }
            headers->factTag = tag;
            headers->factSize = size;
            headers->factSamples = U32(count);
            headers->hasFact = true;
        } else if (tag == Tag("data")) {
            headers->dataTag = tag;
            if (headers->chunks.empty()) {
                headers->dataSize = size;
            }
            // The audio itself is not read here. The stored position is the header's, so the
            // sub-decoders add 8.
            headers->chunks.push_back(MSWavDataChunk{static_cast<int32_t>(position), size});
        }
        if (skipTo &&
            (chunkEnd > INT32_MAX || stream->Seek(static_cast<int32_t>(chunkEnd), 0) != 0)) {
            break;
        }
        if (!riffSeen) {
            break;
        }
    }
    if (ok && headers->chunks.empty()) {
        ok = false;
    }
    stream->Seek(std::max(start, 0), 0);
    return ok;
}

DecoderCursorInterface* DecoderMSWavFactory::CreateNewCursor(StreamCursorInterface* stream) {
    // Held through the walk, so cursors made at the same time wait for it and do not see
    // half-moved headers. notParsed_ stays true after a failure, and the next cursor tries again.
    MutexHold hold(mutex_);
    if (notParsed_) {
        // The walk fills headers of its own: the factory's headers are
        // written once, by the walk that succeeds, and never again while
        // cursors read them. A walk that fails gives a cursor of empty
        // headers (zero TrackParams), whatever it read before failing.
        MSWavHeaders parsed;
        if (!ParseFile(stream, &parsed)) {
            static const MSWavHeaders kNone{};
            // A RIFF WAVE file whose walk fails is damaged; other bytes are
            // not a WAV (said once, as the cursor says it of a walk that
            // succeeds over some other RIFF form).
            if (stream != nullptr) {
                SayRefused(stream, IsRiffWave(parsed) ? "a WAV file's chunks are damaged"
                                                      : kNotAWavFile);
            }
            return SONMO_NEW(DecoderMSWavCursor, this, stream, kNone);
        }
        headers_ = std::move(parsed);
        notParsed_ = false;
    }
    return SONMO_NEW(DecoderMSWavCursor, this, stream, headers_);
}

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWavFactory* factory, StreamCursorInterface* stream,
                                       const MSWavHeaders& headers)
    : DecoderCursorInterface(factory, stream), headers_(headers) {
    // Headers without chunks are those of a walk that failed, which the
    // factory has said.
    if (stream_ == nullptr || headers.chunks.empty()) {
        return;
    }
    if (!IsRiffWave(headers)) {
        factory->SayRefused(stream_, kNotAWavFile);
        return;
    }
    const MSWavFormat& f = headers.format;
    switch (f.formatTag) {
        case 1:
            sub_ = SONMO_NEW(SubDecoderPCM, stream_, headers);
            break;
        case 17:
            sub_ = SONMO_NEW(SubDecoderIMA, stream_, headers);
            break;
        case 2:
            sub_ = SONMO_NEW(SubDecoderMS, stream_, headers);
            break;
        default:
            SayFormatRefused(factory, stream_, f);
            return;
    }
    if (sub_ == nullptr) {
        return;
    }
    // An empty sound is not refused: it plays nothing and says nothing.
    const TrackParams& p = sub_->Params();
    // The sub-decoders' own checks allow more channels; playback takes mono or stereo. A refused
    // or empty sound leaves params_ with no channels, and the calls below test that before using
    // sub_.
    if (!sub_->Valid() || (p.channels != 1 && p.channels != 2) || p.sampleRate < 1 ||
        p.bitsPerSample != 16) {
        SayFormatRefused(factory, stream_, f);
    } else if (p.numSamples != 0) {
        params_ = p;
    }
}

DecoderMSWavCursor::~DecoderMSWavCursor() {
    SonmoDelete(sub_);
}

int32_t DecoderMSWavCursor::Decode(void* buffer, int32_t bytes) {
    return sub_ != nullptr && params_.channels > 0 ? sub_->Decode(buffer, bytes) : 0;
}

bool DecoderMSWavCursor::HasData() {
    return sub_ != nullptr && params_.channels > 0 && sub_->HasData();
}

bool DecoderMSWavCursor::CanSeek() {
    // An empty or refused sound has no frames to seek in.
    return stream_ != nullptr && params_.numSamples != 0 && stream_->CanSeek();
}

int32_t DecoderMSWavCursor::Seek(int32_t sample) {
    return sub_ != nullptr && params_.channels > 0 ? sub_->Seek(sample) : -1;
}

void DecoderMSWavCursor::SetLoop(bool loop) {
    loop_ = loop;
    // The sub-decoder does the restart, so it needs its own copy of the flag.
    if (sub_ != nullptr) {
        sub_->SetLoop(loop);
    }
}

int32_t DecoderMSWavCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    const uint16_t tag = headers_.format.formatTag;
    const char* compression = tag == 1    ? "PCM"
                              : tag == 2  ? "MSADPCM"
                              : tag == 17 ? "IMAADPCM"
                                          : "Unsupported";
    return DumpCommon(writer, flags, "WAV", compression);
}

}  // namespace sonmo
