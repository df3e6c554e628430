// Feeds the stream a table as a reader would take it: the dictionary header
// first, then strings and values until the data is exhausted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    stream.ReadDictionary();
    std::string text;
    std::u32string wide;
    for (int step = 0; stream.Remaining() > 0 && step < 4096; ++step) {
        switch (stream.ReadS8() & 7) {
            case 0:
                stream.ReadString(text);
                break;
            case 1:
                stream.ReadStringRef();
                break;
            case 2:
                stream.ReadLengthString(text);
                break;
            case 3:
                stream.ReadWString(wide);
                break;
            case 4:
                stream.ReadInt64();
                break;
            case 5:
                stream.ReadFloat();
                break;
            case 6:
                stream.ReadS16();
                break;
            default:
                stream.PeekInt32();
                stream.ReadInt32();
                break;
        }
    }
    stream.ClearDictionary();
    // A borrowed stream refuses writes.
    stream.WriteInt32(1);
    return 0;
}
