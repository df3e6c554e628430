/*
 * Holds what the decoders share: the table that maps type ids to create functions, and base
 * behaviour for factories and cursors. A type id is an index in the table, and the built-in
 * decoders are put in before the first lookup or registration, so their ids stay 0 to 4. The table
 * is reached under its lock; create functions run after the lock is released.
 */
#include "sonmo/decoder.h"

#include <cstdio>

#include "sonmo/debug_json_writer.h"
#include "sonmo/stream.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

void DecoderInterface::DestroyCursor(DecoderCursorInterface* cursor) {
    SonmoDelete(cursor);
}

void DecoderInterface::SayRefused(const StreamCursorInterface* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayRefusedV(stream, format, arguments);
    va_end(arguments);
}

void DecoderInterface::SayRefusedV(const StreamCursorInterface* stream, const char* format,
                                   va_list arguments) {
    // exchange sets the flag and returns its old value in one step, so one caller gets to print
    // and later refusals by the same decoder are silent.
    if (refusalSaid_.exchange(true)) {
        return;
    }
    // Longer reasons are cut to 191 characters.
    char what[192];
    std::vsnprintf(what, sizeof what, format, arguments);
    std::fprintf(stderr, "sonmo: %s: %s; it does not play\n",
                 stream != nullptr ? stream->GetName() : "a stream with no name", what);
}

// Decodes into the buffer that *data already points at and leaves the pointer unchanged.
int32_t DecoderCursorInterface::DecodeRef(const void** data, int32_t bytes) {
    if (data == nullptr || *data == nullptr) {
        return 0;
    }
    return Decode(const_cast<void*>(*data), bytes);
}

int32_t DecoderCursorInterface::DumpDebugInfo(DebugJsonWriter*, uint64_t) {
    return -1;
}

int32_t DecoderCursorInterface::DumpCommon(DebugJsonWriter* writer, uint64_t flags,
                                           const char* type, const char* compression) {
    if (writer == nullptr) {
        return -1;
    }
    writer->BeginObject();
    writer->WriteString("type", type);
    if (flags & kDumpCompression) {
        writer->WriteString("compression", compression);
    }
    if (flags & kDumpChannels) {
        writer->WriteUInt("channel", static_cast<uint32_t>(params_.channels));
    }
    if (flags & kDumpSampleRate) {
        writer->WriteUInt("sample_rate", static_cast<uint32_t>(params_.sampleRate));
    }
    if (flags & kDumpSampleCount) {
        writer->WriteUInt("sample_count", static_cast<uint32_t>(params_.numSamples));
    }
    if (flags & kDumpBitsPerSample) {
        writer->WriteUInt("bit_per_sample", static_cast<uint32_t>(params_.bitsPerSample));
    }
    writer->EndObject();
    return 0;
}

namespace {

struct DecoderTable {
    Mutex lock;
    DecoderCreateFunction functions[kMaxDecoders + 1] = {};
    int32_t count = 0;
    bool registered = false;
};

DecoderTable& Decoders() {
    // Built on first use, so registering from another file's static initializer finds a ready
    // table.
    static DecoderTable table;
    return table;
}

int32_t AppendLocked(DecoderTable& table, DecoderCreateFunction create) {
    // The caller holds the table's lock. Stopping at kMaxDecoders keeps count + 1 inside the
    // array, which has one entry more.
    if (create == nullptr || table.count >= kMaxDecoders) {
        return -1;
    }
    table.functions[table.count] = create;
    // The entry after the last stays empty.
    table.functions[table.count + 1] = nullptr;
    return table.count++;
}

// The engine's five decoders, in the order that gives their type ids.
void RegisterBuiltInsLocked(DecoderTable& table) {
    if (table.registered) {
        return;
    }
    table.registered = true;
    AppendLocked(table, CreateDecoderRaw);
    AppendLocked(table, CreateDecoderMSWav);
    AppendLocked(table, CreateDecoderStbVorbis);
    AppendLocked(table, CreateDecoderMPC8);
    AppendLocked(table, CreateDecoderNative);
}

}  // namespace

int32_t RegisterDecoder(DecoderCreateFunction create) {
    DecoderTable& table = Decoders();
    MutexHold hold(table.lock);
    // Without this, a decoder registered before the first CreateDecoder would take id 0 from the
    // raw decoder.
    RegisterBuiltInsLocked(table);
    return AppendLocked(table, create);
}

DecoderInterface* CreateDecoder(int32_t type, const void* parameter) {
    DecoderCreateFunction create = nullptr;
    {
        DecoderTable& table = Decoders();
        MutexHold hold(table.lock);
        RegisterBuiltInsLocked(table);
        // An id out of range leaves create null, and the caller gets null.
        if (type >= 0 && type < table.count) {
            create = table.functions[type];
        }
    }
    return create != nullptr ? create(parameter) : nullptr;
}

void DestroyDecoder(DecoderInterface* decoder) {
    SonmoDelete(decoder);
}

}  // namespace sonmo
