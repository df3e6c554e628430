// The decoders of WAV files and of the native music container, until they
// are built: the table keeps their type ids and refuses loads of them.
#include "sonmo/decoder.h"

namespace sonmo {

DecoderInterface* CreateDecoderMSWav(const void*) {
    return nullptr;
}

DecoderInterface* CreateDecoderNative(const void*) {
    return nullptr;
}

}  // namespace sonmo
