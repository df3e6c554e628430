// The first 36 bytes are read as the UUID key text, the rest is decrypted
// with it; a text the key reader accepts must give the same key twice, and a
// decrypted text encrypts back to the cipher it came from.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Utilities/text_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t keyLength = size < 36 ? size : 36;
    std::string keyText(bytes, keyLength);
    std::string cipher(bytes + keyLength, size - keyLength);
    icp::XxteaKey key;
    if (icp::ParseUuidKey(keyText, key) == 0 && !icp::IsUuidText(keyText))
        std::abort();
    std::string plain;
    if (icp::XxteaDecryptString(cipher, plain, key) != 0)
        return 0;
    if (plain.size() != cipher.size())
        std::abort();
    std::string again;
    if (!cipher.empty() && (icp::XxteaEncryptString(plain, again, key) != 0 || again != cipher)) {
        std::abort();
    }
    return 0;
}
