#include "kqtools/zip_host_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kqtools {
namespace {

// A host file over bytes held in memory.
class MemoryHostFile final : public swf::HostFile {
public:
    explicit MemoryHostFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool isOpen() const override { return true; }
    int32_t read(void* buffer, int32_t count) override {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - at_);
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + at_, static_cast<size_t>(n));
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    int32_t seek(int64_t offset, Origin origin) override {
        const int64_t base = origin == kSet ? 0 : origin == kCurrent ? at_ : size();
        if (base + offset < 0 || base + offset > size()) {
            return -1;
        }
        at_ = base + offset;
        return 0;
    }
    int64_t tell() const override { return at_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t at_ = 0;
};

}  // namespace

swf::HostFile* openZipEntry(zip_t* archive, const char* path) {
    zip_stat_t st;
    if (zip_stat(archive, path, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > (64u << 20)) {
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive, path, 0);
    if (file == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> bytes(st.size);
    const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(st.size)) {
        return nullptr;
    }
    return new MemoryHostFile(std::move(bytes));
}

}  // namespace kqtools
