// Feeds the readers of "GameObjectAttributeNum.bin" and "ObjDamageInfo.bin"
// the same bytes, any counts included, and looks entries up in what they
// kept.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "object_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        MemStream stream(const_cast<uint8_t*>(data), size, false);
        std::vector<ObjectNumber> numbers;
        ReadObjectNumbers(stream, numbers);
        FindObjectNumber(numbers, size > 0 ? data[0] : 0);
    }
    {
        MemStream stream(const_cast<uint8_t*>(data), size, false);
        std::vector<ObjectDamageInfo> damage;
        ReadDamageInfos(stream, damage);
        FindDamageInfo(damage, size > 0 ? data[0] : 0);
    }
    return 0;
}
