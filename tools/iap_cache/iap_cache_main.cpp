// iap_cache seal IN.json OUT.bin [--cut N] [--lying-length] [--wrong-digest]
//                              [--key HEX32]
// iap_cache open IN.bin [--key HEX32]
// seal enciphers a document the way the store's pending-items cache does (the
// u64 LE length, the text, the lower-case MD5 text of both, XXTEA under the
// cache key); its options damage the result: cut to N bytes, a length word
// past the record, a digest off by one bit, another key. open prints the
// document of a cache file, or fails naming the file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Utilities/text_codecs.h"
#include "platform/settings.h"
#include "service/common/iap_pending_items.h"

namespace {

bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    out = text.str();
    return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    return static_cast<bool>(file.flush());
}

icp::XxteaKey KeyOf(const std::string& digits) {
    icp::XxteaKey key;
    for (int i = 0; i < 4 && digits.size() == 32; ++i)
        key.words[i] = static_cast<uint32_t>(std::stoul(digits.substr(i * 8, 8), nullptr, 16));
    return key;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: iap_cache seal IN.json OUT.bin [--cut N] [--lying-length] "
                 "[--wrong-digest] [--key HEX32]\n       iap_cache open IN.bin [--key HEX32]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    long cut = -1;
    bool lying = false;
    bool wrongDigest = false;
    std::string otherKey;
    const int first = mode == "seal" ? 4 : 3;
    if (mode == "seal" && argc < 4)
        return Usage();
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--cut" && i + 1 < argc) {
            cut = std::strtol(argv[++i], nullptr, 10);
        } else if (option == "--lying-length") {
            lying = true;
        } else if (option == "--wrong-digest") {
            wrongDigest = true;
        } else if (option == "--key" && i + 1 < argc) {
            otherKey = argv[++i];
            if (otherKey.size() != 32)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (!otherKey.empty())
        platform::SetSetting("store.cacheKey", otherKey);
    std::string input;
    if (!ReadWhole(argv[2], input)) {
        std::fprintf(stderr, "iap_cache: cannot read %s\n", argv[2]);
        return 1;
    }
    if (mode == "open") {
        std::string document;
        if (iap::DecodeCacheText(input, document) != 0) {
            std::fprintf(stderr, "iap_cache: %s is no pending-items cache under this key\n",
                         argv[2]);
            return 1;
        }
        std::fwrite(document.data(), 1, document.size(), stdout);
        return 0;
    }
    if (mode != "seal")
        return Usage();
    std::string cipher;
    if (!lying && !wrongDigest) {
        if (iap::EncodeCacheText(input, cipher) != 0) {
            std::fprintf(stderr, "iap_cache: the cipher refused %s\n", argv[2]);
            return 1;
        }
    } else {
        // The damaged forms are built from the record itself.
        std::string record(8, '\0');
        uint64_t length = input.size() + (lying ? 1000000 : 0);
        for (int i = 0; i < 8; ++i)
            record[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
        record += input;
        std::string digest = icp::Md5HexText(record.substr(0, 8 + input.size()));
        if (wrongDigest)
            digest[0] = digest[0] == '0' ? '1' : '0';
        record += digest;
        const std::string key =
            otherKey.empty() ? platform::GetSetting("store.cacheKey", "") : otherKey;
        if (key.empty()) {
            std::fprintf(stderr, "iap_cache: damaged forms need --key HEX32\n");
            return 2;
        }
        icp::XxteaEncryptString(record, cipher, KeyOf(key));
    }
    if (cut >= 0 && static_cast<size_t>(cut) < cipher.size())
        cipher.resize(static_cast<size_t>(cut));
    if (!WriteWhole(argv[3], cipher)) {
        std::fprintf(stderr, "iap_cache: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
