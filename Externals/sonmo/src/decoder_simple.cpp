/*
 * Turns raw PCM, Ogg Vorbis and Musepack SV8 streams into interleaved PCM bytes for the engine. A
 * create function makes a factory, the factory makes a cursor per stream, and the Vorbis and
 * Musepack cursors open and check their file in the constructor before filling params_, which the
 * later calls rely on. A file they cannot play is reported through SayRefused, and the cursor then
 * yields no data instead of throwing. Raw and Musepack read the stream while decoding, whereas
 * Vorbis copies it into memory first and decodes from there. With loop_ set, Decode and HasData
 * may both rewind, so asking for data can move the position.
 */
#include "sonmo/decoder_simple.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY
#include <mpc/mpcdec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sonmo/debug_json_writer.h"
#include "sonmo/stream.h"
#include "sonmo_memory.h"

namespace sonmo {

// The cast is unchecked, so the caller has to pass a TrackParams here. Raw data has no header,
// which makes this the source of its format.
DecoderInterface* CreateDecoderRaw(const void* parameter) {
    return SONMO_NEW(DecoderRawFactory, static_cast<const TrackParams*>(parameter));
}

DecoderInterface* CreateDecoderStbVorbis(const void*) {
    return SONMO_NEW(DecoderStbVorbisFactory);
}

// The untyped parameter is read as an int32_t pointer, unlike the raw decoder's.
DecoderInterface* CreateDecoderMPC8(const void* parameter) {
    return SONMO_NEW(DecoderMPC8Factory, static_cast<const int32_t*>(parameter));
}

namespace {

// Bytes of `frames` frames, in 64 bits.
int64_t FrameBytes(const TrackParams& params, int64_t frames) {
    // The 64-bit frames operand comes first, so the whole product is computed in 64 bits. 1000
    // frames of 16-bit stereo give 1000 * 2 * 2 = 4000 bytes.
    return frames * params.channels * (params.bitsPerSample / 8);
}

uint32_t LittleU32(const uint8_t* p) {
    // Built byte by byte, so neither the alignment of p nor the host's byte order matters. Each
    // byte is widened before the shift to keep the top one out of the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Whether the stream's comment header (its second packet) is whole and every
// length in it lies inside it. stb_vorbis allocates each length it reads
// there plus one before it checks them against the packet, and writes past
// the block when a length wraps, so such a file is refused before it is
// handed over.
bool VorbisCommentHeaderIsSound(const uint8_t* data, int64_t size) {
    // Gathers the second packet in one piece. It lives outside the page loop, as does packetIndex,
    // because a packet may run on into the next page.
    std::vector<uint8_t, InternalAllocator<uint8_t>> packet;
    int32_t packetIndex = 0;
    int64_t at = 0;
    // A page starts with 27 fixed bytes, the last of which counts the lacing values that follow.
    // The body comes after those values.
    while (at + 27 <= size) {
        if (std::memcmp(data + at, "OggS", 4) != 0) {
            return false;
        }
        const int32_t segments = data[at + 26];
        const int64_t bodyStart = at + 27 + segments;
        if (bodyStart > size) {
            return false;
        }
        int64_t body = bodyStart;
        for (int32_t i = 0; i < segments; ++i) {
            const int32_t lacing = data[at + 27 + i];
            if (body + lacing > size) {
                return false;
            }
            if (packetIndex == 1) {
                packet.insert(packet.end(), data + body, data + body + lacing);
            }
            body += lacing;
            // A lacing value below 255 ends a packet, and 255 means it goes on. A packet of 300
            // bytes is laced 255, 45, and one of exactly 255 bytes is laced 255, 0.
            if (lacing < 255) {
                if (packetIndex == 1) {
                    goto complete;
                }
                ++packetIndex;
            }
        }
        at = body;
    }
    // The data ran out before the second packet ended, so the header is cut.
    return false;
complete:
    if (packet.size() < 7 || packet[0] != 3 || std::memcmp(&packet[1], "vorbis", 6) != 0) {
        // Not a comment header: stb_vorbis refuses the stream on its own.
        return true;
    }
    size_t p = 7;
    // Reads a 32-bit length at p and steps over it. p never passes packet.size(), because each
    // advance is checked first, so the unsigned subtraction cannot wrap.
    const auto length = [&](uint64_t* value) {
        if (packet.size() - p < 4) {
            return false;
        }
        *value = LittleU32(&packet[p]);
        p += 4;
        return true;
    };
    uint64_t vendor = 0;
    // Compared with the bytes that remain, not by adding to p, so a huge length cannot slip
    // through by overflow.
    if (!length(&vendor) || vendor > packet.size() - p) {
        return false;
    }
    p += vendor;
    uint64_t count = 0;
    // Every comment needs at least its own 4-byte length, so 40 remaining bytes allow at most 10
    // comments. This also bounds the loop below before it starts.
    if (!length(&count) || count > (packet.size() - p) / 4) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t comment = 0;
        if (!length(&comment) || comment > packet.size() - p) {
            return false;
        }
        p += comment;
    }
    return true;
}

}  // namespace

// --- Raw ---

DecoderCursorInterface* DecoderRawFactory::CreateNewCursor(StreamCursorInterface* stream) {
    return SONMO_NEW(DecoderRawCursor, this, stream);
}

DecoderRawCursor::DecoderRawCursor(DecoderRawFactory* factory, StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
    params_ = *factory->GetRawTrackParams();
}

// Fills the buffer across the loop seam: with 100 bytes left and 300 wanted, a looping stream
// gives 100 from its tail and 200 from its top. A read that returns nothing ends the loop, so an
// empty looping stream cannot spin here.
int32_t DecoderRawCursor::Decode(void* buffer, int32_t bytes) {
    if (stream_ == nullptr || buffer == nullptr || bytes < 1) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        if (loop_ && stream_->IsEndOfStream() && stream_->Seek(0, 0) != 0) {
            break;
        }
        const int32_t got = stream_->Read(out + done, bytes - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

int32_t DecoderRawCursor::DecodeRef(const void** data, int32_t bytes) {
    if (stream_ == nullptr || data == nullptr) {
        return 0;
    }
    int32_t got = 0;
    if (stream_->HasDirectAccess()) {
        got = stream_->ReadRef(data, bytes);
        // Rewinds after the read, so the next call starts at the top. Unlike Decode, one call on
        // this path does not join the tail to the beginning, and the result may be shorter than
        // asked.
        if (loop_ && stream_->IsEndOfStream()) {
            stream_->Seek(0, 0);
        }
    } else {
        got = DecoderCursorInterface::DecodeRef(data, bytes);
    }
    if (got == 0) {
        ended_ = true;
    }
    return got;
}

// Not a pure query: a looping stream that stands at its end is rewound here before the answer is
// given.
bool DecoderRawCursor::HasData() {
    if (ended_ || stream_ == nullptr) {
        return false;
    }
    if (loop_ && stream_->IsEndOfStream()) {
        Seek(0);
    }
    return !stream_->IsEndOfStream();
}

bool DecoderRawCursor::CanSeek() {
    return stream_ != nullptr && params_.numSamples != 0 && stream_->CanSeek();
}

// A sample equal to numSamples is accepted and means the end of the data.
int32_t DecoderRawCursor::Seek(int32_t sample) {
    if (stream_ == nullptr || sample < 0 || sample > params_.numSamples) {
        return -1;
    }
    const int64_t offset = FrameBytes(params_, sample);
    // The stream takes 32-bit offsets. In 16-bit stereo, frame 536870912 lies at byte 2147483648,
    // one more than INT32_MAX, and is refused.
    if (offset < 0 || offset > INT32_MAX) {
        return -1;
    }
    ended_ = false;
    return stream_->Seek(static_cast<int32_t>(offset), 0);
}

bool DecoderRawCursor::HasDirectAccess() {
    return stream_ != nullptr && stream_->HasDirectAccess();
}

int32_t DecoderRawCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    return DumpCommon(writer, flags, "RAW", "none");
}

// --- Ogg Vorbis ---

DecoderCursorInterface* DecoderStbVorbisFactory::CreateNewCursor(StreamCursorInterface* stream) {
    return SONMO_NEW(DecoderStbVorbisCursor, this, stream);
}

// Each refusal leaves vorbis_ null, which Decode, HasData and Seek test. Buffers already taken
// stay with the cursor until the destructor frees them.
DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbisFactory* factory,
                                               StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
    if (stream_ == nullptr) {
        return;
    }
    // The section from here to the end of the stream.
    const int32_t start = stream_->Tell();
    // The size is found by seeking to the end and asking for the position. The stream then has to
    // go back to start, or the read below would begin at the end.
    if (start < 0 || stream_->Seek(0, 2) != 0) {
        factory->SayRefused(stream_, "an Ogg Vorbis file that cannot be measured");
        return;
    }
    const int32_t end = stream_->Tell();
    stream_->Seek(start, 0);
    if (end <= start) {
        factory->SayRefused(stream_, "an empty Ogg Vorbis file");
        return;
    }
    sectionSize_ = end - start;
    // stb_vorbis_open_memory keeps pointing into this block and does not copy it, so section_ has
    // to outlive vorbis_.
    section_ = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(sectionSize_)));
    if (section_ == nullptr || stream_->Read(section_, sectionSize_) != sectionSize_) {
        factory->SayRefused(stream_, "an Ogg Vorbis file whose %d bytes cannot be read",
                            sectionSize_);
        return;
    }
    if (sectionSize_ < 4 || std::memcmp(section_, "OggS", 4) != 0) {
        factory->SayRefused(stream_, "not an Ogg Vorbis file");
        return;
    }
    if (!VorbisCommentHeaderIsSound(section_, sectionSize_)) {
        factory->SayRefused(stream_, "an Ogg Vorbis file whose headers are damaged or cut");
        return;
    }
    // stb_vorbis works inside an arena of ours: its memory is counted with
    // the engine's, and a file it refuses halfway cannot leak what it took.
    // A stream whose set-up needs more gets a larger arena.
    int error = 0;
    // Only an out-of-memory error moves on to the next size; success or any other error stops the
    // loop. A stream that needs 600 KB fails at 256 KB and opens at 1 MB. The arena of the failed
    // try is released first, so two are not held at once.
    for (const int32_t arenaBytes : {256 * 1024, 1024 * 1024, 4 * 1024 * 1024}) {
        SonmoFree(arena_);
        arena_ = static_cast<char*>(SONMO_ALLOC(static_cast<uint64_t>(arenaBytes)));
        if (arena_ == nullptr) {
            return;
        }
        const stb_vorbis_alloc alloc{arena_, arenaBytes};
        error = 0;
        vorbis_ = stb_vorbis_open_memory(section_, sectionSize_, &error, &alloc);
        if (vorbis_ != nullptr || error != VORBIS_outofmem) {
            break;
        }
    }
    if (vorbis_ == nullptr) {
        if (error == VORBIS_outofmem) {
            factory->SayRefused(stream_, "an Ogg Vorbis file whose set-up needs more than 4 MB");
        } else {
            factory->SayRefused(
                stream_, "an Ogg file whose Vorbis stream cannot be opened (error %d)", error);
        }
        return;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis_);
    const unsigned int length = stb_vorbis_stream_length_in_samples(vorbis_);
    // The library reports rate and length as unsigned, while params_ holds int32_t, so values
    // beyond that range are refused before the casts below.
    if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1 ||
        info.sample_rate > 0x7FFFFFFFu || length > static_cast<unsigned int>(INT32_MAX)) {
        factory->SayRefused(stream_,
                            "an Ogg Vorbis file of %d channel%s at %u Hz and %u samples, which "
                            "it does not play",
                            info.channels, info.channels == 1 ? "" : "s", info.sample_rate, length);
        stb_vorbis_close(vorbis_);
        vorbis_ = nullptr;
        return;
    }
    params_.channels = info.channels;
    params_.sampleRate = static_cast<int32_t>(info.sample_rate);
    params_.bitsPerSample = 16;
    params_.numSamples = static_cast<int32_t>(length);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor() {
    // The decoder's state lies inside arena_ and refers to section_, so it is closed before either
    // is freed.
    if (vorbis_ != nullptr) {
        stb_vorbis_close(vorbis_);
    }
    SonmoFree(arena_);
    SonmoFree(section_);
}

// The library takes the room as a count of shorts but returns frames per channel. In stereo, 4096
// bytes are 2048 shorts, and 1024 decoded frames return 1024 * 2 * 2 = 4096 bytes.
int32_t DecoderStbVorbisCursor::Decode(void* buffer, int32_t bytes) {
    if (vorbis_ == nullptr || buffer == nullptr || bytes < 2 || ended_) {
        return 0;
    }
    const int frames = stb_vorbis_get_samples_short_interleaved(
        vorbis_, params_.channels, static_cast<short*>(buffer), bytes / 2);
    position_ += std::max(frames, 0);
    // A looping stream is rewound as soon as its end is reached, so the call that meets the seam
    // may return less than asked and the next one starts at the top. Without looping, ended_ is
    // set only once a call yields nothing.
    if (frames <= 0 || position_ >= params_.numSamples) {
        if (loop_) {
            Seek(0);
        } else if (frames <= 0) {
            ended_ = true;
        }
    }
    return std::max(frames, 0) * params_.channels * 2;
}

bool DecoderStbVorbisCursor::HasData() {
    if (vorbis_ == nullptr || stream_ == nullptr || ended_) {
        return false;
    }
    if (position_ < params_.numSamples) {
        return true;
    }
    if (loop_) {
        Seek(0);
        return position_ < params_.numSamples;
    }
    return false;
}

bool DecoderStbVorbisCursor::CanSeek() {
    return stream_ != nullptr && params_.numSamples != 0 && stream_->CanSeek();
}

// Sample 0 is the one target accepted, which is what looping needs; any other returns -1 and
// leaves the position alone.
int32_t DecoderStbVorbisCursor::Seek(int32_t sample) {
    if (sample != 0 || vorbis_ == nullptr || stb_vorbis_seek_start(vorbis_) == 0) {
        return -1;
    }
    position_ = 0;
    ended_ = false;
    return 0;
}

int32_t DecoderStbVorbisCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    // The average data rate in kibibytes per second.
    char rate[32] = "0";
    if (params_.numSamples > 0 && params_.sampleRate > 0) {
        // Holds the duration times 1024, so that bytes divided by it come out in kibibytes per
        // second. 441000 samples at 44100 Hz give 10240, and a section of 163840 bytes then prints
        // 16.000.
        const double seconds =
            static_cast<double>(params_.numSamples) * 1024.0 / params_.sampleRate;
        std::snprintf(rate, sizeof rate, "%.3f", sectionSize_ / seconds);
    }
    return DumpCommon(writer, flags, "VORBIS", rate);
}

// --- Musepack SV8 ---

namespace {

// The callbacks below get their stream back from reader->data, which the cursor's constructor
// sets.
StreamCursorInterface* ReaderStream(mpc_reader* reader) {
    return static_cast<StreamCursorInterface*>(reader->data);
}
mpc_int32_t MpcRead(mpc_reader* reader, void* buffer, mpc_int32_t size) {
    return ReaderStream(reader)->Read(buffer, size);
}
// The stream reports success as 0 and libmpcdec expects true, hence the comparison.
mpc_bool_t MpcSeek(mpc_reader* reader, mpc_int32_t offset) {
    return ReaderStream(reader)->Seek(offset, 0) == 0;
}
mpc_int32_t MpcTell(mpc_reader* reader) {
    return ReaderStream(reader)->Tell();
}
mpc_int32_t MpcSize(mpc_reader* reader) {
    return ReaderStream(reader)->GetSize();
}
mpc_bool_t MpcCanSeek(mpc_reader*) {
    return MPC_TRUE;
}

}  // namespace

// 0.5 becomes 16384, and a scaled value of -0.3 becomes -1, where a plain cast would give 0. Full
// scale 1.0 reaches 32768 and is clamped to 32767; clamping comes before the cast because
// converting an out-of-range double is undefined.
int16_t MpcSampleToPcm(float sample) {
    // libmpcdec is built with float samples; the same scale as the
    // fixed-point build's (sample >> 14), rounded down.
    const double scaled = std::floor(static_cast<double>(sample) * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

DecoderCursorInterface* DecoderMPC8Factory::CreateNewCursor(StreamCursorInterface* stream) {
    return SONMO_NEW(DecoderMPC8Cursor, this, stream);
}

DecoderMPC8Cursor::DecoderMPC8Cursor(DecoderMPC8Factory* factory, StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
    // libmpcdec writes a decoded frame into samples_ without being told its size, so the two
    // constants have to agree.
    static_assert(kBufferBytes == MPC_DECODER_BUFFER_LENGTH * sizeof(float));
    if (stream_ == nullptr) {
        return;
    }
    samples_ = static_cast<float*>(SONMO_ALLOC(kBufferBytes));
    // Allocated apart because the demuxer keeps the pointer and calls through it for as long as it
    // lives.
    reader_ = SONMO_NEW(mpc_reader);
    if (samples_ == nullptr || reader_ == nullptr) {
        return;
    }
    *reader_ = mpc_reader{MpcRead, MpcSeek, MpcTell, MpcSize, MpcCanSeek, stream_};
    demux_ = mpc_demux_init(reader_);
    if (demux_ == nullptr) {
        factory->SayRefused(stream_, "not a Musepack SV8 file, or its header is damaged");
        return;
    }
    mpc_streaminfo info;
    mpc_demux_get_info(demux_, &info);
    const mpc_int64_t length = mpc_streaminfo_get_length_samples(&info);
    // The sample buffer holds one frame of at most two channels.
    if (info.channels < 1 || info.channels > 2 || info.sample_freq < 1 || length < 0 ||
        length > INT32_MAX) {
        // demux_ stays set after this refusal, which is why the other methods also test for zero
        // channels.
        factory->SayRefused(stream_,
                            "a Musepack file of %u channel%s at %u Hz and %lld samples, which "
                            "it does not play",
                            static_cast<unsigned>(info.channels), info.channels == 1 ? "" : "s",
                            static_cast<unsigned>(info.sample_freq),
                            static_cast<long long>(length));
        return;
    }
    params_.channels = static_cast<int32_t>(info.channels);
    // The override changes only the rate that is reported; Decode does not resample.
    params_.sampleRate = factory->SampleRateOverride() > 0 ? factory->SampleRateOverride()
                                                           : static_cast<int32_t>(info.sample_freq);
    params_.bitsPerSample = 16;
    params_.numSamples = static_cast<int32_t>(length);
    profile_ = info.profile_name;
}

// The demuxer goes first, since it still holds reader_.
DecoderMPC8Cursor::~DecoderMPC8Cursor() {
    if (demux_ != nullptr) {
        mpc_demux_exit(demux_);
    }
    SonmoDelete(reader_);
    SonmoFree(samples_);
}

// Replaces the contents of samples_ with the next frame. False has two meanings, told apart by
// lastError_: a decoding error sets it, while bits of -1 marks the normal end of the stream and
// leaves it as it was.
bool DecoderMPC8Cursor::DecodeFrame() {
    mpc_frame_info frame{};
    frame.buffer = samples_;
    const mpc_status status = mpc_demux_decode(demux_, &frame);
    if (status != MPC_STATUS_OK) {
        lastError_ = status;
        return false;
    }
    if (frame.bits == -1) {
        return false;
    }
    framesInBuffer_ = static_cast<int32_t>(std::min<mpc_uint32_t>(frame.samples, MPC_FRAME_LENGTH));
    framesTaken_ = 0;
    return true;
}

// Each pass delivers buffered frames, decodes a new one or rewinds. For a looping file of 1000
// samples and 1500 wanted, it takes 1000, rewinds, then takes 500. A partial frame at the end of
// the buffer is left unwritten: 10 bytes in stereo hold 2 frames, so 8 are returned.
int32_t DecoderMPC8Cursor::Decode(void* buffer, int32_t bytes) {
    if (demux_ == nullptr || params_.channels == 0 || buffer == nullptr || lastError_ != 0) {
        return 0;
    }
    auto* out = static_cast<int16_t*>(buffer);
    const int32_t channels = params_.channels;
    const int32_t wanted = bytes / (channels * 2);
    int32_t delivered = 0;
    bool restarted = false;
    while (delivered < wanted) {
        // Caps delivery at numSamples, so whatever the last decoded frame holds beyond the track's
        // length is not played.
        const int32_t left = params_.numSamples - position_;
        if (framesTaken_ < framesInBuffer_ && left > 0) {
            const int32_t take =
                std::min({wanted - delivered, framesInBuffer_ - framesTaken_, left});
            const float* from = samples_ + static_cast<size_t>(framesTaken_) * channels;
            for (int32_t i = 0; i < take * channels; ++i) {
                out[static_cast<size_t>(delivered) * channels + i] = MpcSampleToPcm(from[i]);
            }
            framesTaken_ += take;
            delivered += take;
            position_ += take;
            restarted = false;
            continue;
        }
        if (left > 0 && DecodeFrame()) {
            continue;
        }
        // restarted is cleared only when samples are delivered. A second end straight after a
        // rewind therefore stops the loop, where a file that yields nothing would otherwise spin
        // forever.
        if (lastError_ != 0 || !loop_ || restarted) {
            break;
        }
        // The end (the decoder said so, or numSamples is reached): from the top.
        if (mpc_demux_seek_sample(demux_, 0) != MPC_STATUS_OK) {
            lastError_ = MPC_STATUS_FAIL;
            break;
        }
        // The buffer is emptied along with the position, or leftovers from the end would be played
        // as the beginning.
        position_ = 0;
        framesInBuffer_ = 0;
        framesTaken_ = 0;
        restarted = true;
    }
    return delivered * channels * 2;
}

bool DecoderMPC8Cursor::HasData() {
    if (demux_ == nullptr || stream_ == nullptr || lastError_ != 0 || params_.channels == 0) {
        return false;
    }
    if (position_ < params_.numSamples) {
        return true;
    }
    if (loop_) {
        Seek(0);
        return position_ < params_.numSamples;
    }
    return false;
}

bool DecoderMPC8Cursor::CanSeek() {
    return stream_ != nullptr && params_.numSamples != 0 && stream_->CanSeek();
}

int32_t DecoderMPC8Cursor::Seek(int32_t sample) {
    if (demux_ == nullptr || params_.channels == 0 || sample < 0) {
        return -1;
    }
    // With 1000 samples, a seek to 2500 lands on 500 when looping and on 1000, the end, when not.
    // Exactly 1000 is not wrapped in either case.
    if (sample > params_.numSamples) {
        sample =
            loop_ && params_.numSamples != 0 ? sample % params_.numSamples : params_.numSamples;
    }
    if (mpc_demux_seek_sample(demux_, static_cast<mpc_uint64_t>(sample)) != MPC_STATUS_OK) {
        return -1;
    }
    // Changed only after the demuxer has moved, so a failed seek keeps the old position and
    // buffered frames.
    framesInBuffer_ = 0;
    framesTaken_ = 0;
    position_ = sample;
    return 0;
}

int32_t DecoderMPC8Cursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    return DumpCommon(writer, flags, "MPC", profile_ != nullptr ? profile_ : "Unknown");
}

}  // namespace sonmo
