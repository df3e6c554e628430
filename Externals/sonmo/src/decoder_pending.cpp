// The decoder of the native music container, until it is built: the table
// keeps its type id and refuses loads of it.
#include "sonmo/decoder.h"

namespace sonmo {

DecoderInterface* CreateDecoderNative(const void*) {
    return nullptr;
}

}  // namespace sonmo
