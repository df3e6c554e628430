#include "cutscene_info.h"

#include <cinttypes>
#include <cstdio>

#include "cutscene_info_format.h"
#include "mem_stream.h"

namespace {

std::string Describe(const char* format, int32_t record, int32_t declared, uint64_t offset) {
    char text[160];
    std::snprintf(text, sizeof text, format, record + 1, declared, offset);
    return text;
}

}  // namespace

CutsceneInfoReadResult ReadCutsceneInfo(const uint8_t* data, uint64_t size, CutsceneInfoMap& out) {
    CutsceneInfoReadResult result;
    if (data == nullptr || size < 4) {
        result.error = "the file is shorter than its record count";
        return result;
    }
    // Borrowed: the stream never writes or frees the caller's bytes.
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    result.declared = stream.ReadInt32();
    if (result.declared < 0) {
        result.error = "the record count " + std::to_string(result.declared) + " is negative";
        return result;
    }
    CCutsceneInfo scratch;
    for (int32_t i = 0; i < result.declared; ++i) {
        const uint64_t start = stream.Position();
        // Each string's length is checked against what remains by the stream;
        // a length past the end fails it and nothing of the record is kept.
        stream.ReadLengthString(scratch.text1);
        stream.ReadLengthString(scratch.text2);
        stream.ReadLengthString(scratch.text3);
        stream.ReadLengthString(scratch.name);
        scratch.value1 = stream.ReadInt32();
        scratch.yaw = stream.ReadInt32();
        if (stream.Failed()) {
            result.error = Describe("record %" PRId32 " of %" PRId32
                                    " at offset %" PRIu64 " runs past the end of the data",
                                    i, result.declared, start);
            return result;
        }
        out[scratch.name] = scratch;
        ++result.read;
    }
    result.trailingBytes = stream.Remaining();
    return result;
}
