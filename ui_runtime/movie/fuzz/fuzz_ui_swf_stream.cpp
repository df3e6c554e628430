// The bit stream's readers in any order over any bytes: the input is both
// the stream and, read from its end backwards, the list of operations, so
// a fuzzer steers bit counts, string lengths, nested tags and seeks.
#include <cstddef>
#include <cstdint>

#include "ui/movie/movie_stream.h"
#include "ui/script/swf_file.h"
#include "ui/script/swf_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    swf::SwfFile* file = swf::makeMemoryFile(data, length);
    {
        swf::SwfStream s(file, length, false);
        swf::SwfString text;
        // At most 4096 operations, taken from the input's last bytes.
        const int32_t operations = length < 4096 ? length : 4096;
        for (int32_t i = 0; i < operations; ++i) {
            const uint8_t op = data[length - 1 - i];
            const int bits = op % 40;  // includes counts past 32
            switch (op % 23) {
                case 0:
                    s.readUInt(bits);
                    break;
                case 1:
                    s.readSInt(bits);
                    break;
                case 2:
                    s.readBit();
                    break;
                case 3:
                    s.align();
                    break;
                case 4:
                    s.readU8();
                    break;
                case 5:
                    s.readS16();
                    break;
                case 6:
                    s.readU32();
                    break;
                case 7:
                    s.readFixed();
                    break;
                case 8:
                    s.readHalfFloat();
                    break;
                case 9:
                    s.readFloat();
                    break;
                case 10:
                    s.readDouble();
                    break;
                case 11:
                    s.readEncodedU32();
                    break;
                case 12:
                    s.readString(text);
                    break;
                case 13:
                    s.readLengthString(text);
                    break;
                // Counts from small to past any data, as a damaged field gives.
                case 14:
                    s.readFixedString(static_cast<int32_t>(s.readU32() & 0x7FFFFFFF), text);
                    break;
                case 15:
                    s.openTag();
                    break;
                case 16:
                    s.closeTag();
                    break;
                case 17:
                    s.setPosition(static_cast<int32_t>(s.readU32()));
                    break;
                case 18:
                    s.setPosition(s.getPosition() - bits);
                    break;
                case 19:
                    s.getTagEndPosition();
                    break;
                case 20: {
                    uint8_t buffer[64];
                    s.readBytes(buffer, bits);
                    break;
                }
                case 21:
                    s.readS8();
                    break;
                default:
                    s.readU16();
                    break;
            }
        }
    }
    delete file;
    return 0;
}
