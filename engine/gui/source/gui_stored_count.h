// The item count a list, combo box or menu reads from its attributes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vertix/io/attributes.h"
#include "vertix/logger.h"

namespace vertix {

// A stored count outside 0..8,192 is a damaged file: it reads as none, with
// a line in the log naming the element type. Our lists hold a handful of
// items, and a phone reads, draws and saves a list at the bound within a
// second. Within that range a count is still held to the container's size,
// as every item is named in it.
inline int64_t storedItemCount(io::IAttributes* in, const char* typeName) {
    constexpr int32_t kMostItems = 8192;
    const int32_t n = in->getInt("ItemCount");
    if (n < 0 || n > kMostItems) {
        logWithHint("Item count out of range, read as 0", typeName, ELL_WARNING);
        return 0;
    }
    return std::min<int64_t>(n, in->getAttributeCount());
}

}  // namespace vertix
