#include "packet_checksum.h"

void CrcContext::Init() {
    mValue = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) {
            entry = (entry & 1u) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        }
        mTable[i] = entry;
    }
}

uint32_t CrcContext::Update(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        return Value();
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t value = static_cast<uint32_t>(mValue);
    for (int32_t i = 0; i < length; ++i) {
        value = static_cast<uint32_t>(mTable[(value >> 24) ^ p[i]]) ^ (value << 8);
    }
    mValue = value;
    return value;
}

uint32_t PacketChecksum(const void* bytes, int32_t length) {
    CrcContext context;
    return context.Update(bytes, length);
}
