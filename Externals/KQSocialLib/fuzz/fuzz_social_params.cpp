// A request's parameter stream as a backend reads it, from any bytes: the
// first byte picks the order of the readers, the rest is the stream. Texts,
// lists and counts claim any length; large claimed sizes are the point.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KQSocialLib/MemoryStream.h"
#include "KQSocialLib/SNSRequestState.h"

using namespace sociallib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    const uint8_t order = data[0];
    SNSRequestState request(4, nullptr, SNS_REQUEST_TYPE_USER_DATA, SNS_RESPONSE_USER_DATA, 0);
    request.m_parameters.write(data + 1, static_cast<uint32_t>(size - 1));
    request.rewindAndReadInt();
    for (int step = 0; step < 8; ++step) {
        switch ((order >> (step % 4 * 2)) & 3) {
            case 0:
                request.readInt();
                break;
            case 1:
                request.readString();
                break;
            case 2:
                request.readStringList();
                break;
            default:
                request.readBool();
                request.readDouble();
                break;
        }
    }
    // The plain stream's own readers and seeks over the same bytes.
    CDynamicMemoryStream stream(data, static_cast<uint32_t>(size));
    std::string text;
    stream.seek(0, static_cast<int8_t>(order));
    stream.readString(text);
    stream.seek(2, -static_cast<int32_t>(order) * 1000);
    uint8_t buffer[64];
    stream.read(buffer, sizeof buffer);
    stream.seek(1, static_cast<int32_t>(order) - 128);
    stream.write(data, static_cast<uint32_t>(size));
    CDynamicMemoryStream copy(stream);
    copy.readString(text);
    return 0;
}
