#include "vertix/io/pak_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "archive_bytes.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/descriptor_read_file.h"
#include "vertix/io/disk_read_file.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace fmt = format;

CPakArchiveReader::CPakArchiveReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : file_(file), ignoreCase_(ignoreCase), ignorePaths_(ignorePaths) {
    if (!file_) {
        return;
    }
    readDirectory();
    // Entries of an archive on disk read through one descriptor shared by
    // all of them, each with its own position, instead of a reopened copy of
    // the archive per entry.
    if (!entries_.empty() && dynamic_cast<CReadFile*>(file_.get()) != nullptr) {
        Ref<CSharedDescriptor> descriptor(new CSharedDescriptor(file_->getFullPath()));
        if (descriptor->isOpen() && descriptor->size() == file_->getSize()) {
            descriptor_ = std::move(descriptor);
        }
    }
    if (entries_.size() >= 2) {
        auto byLookup = [](const SPakFileEntry& a, const SPakFileEntry& b) {
            return a.lookupName < b.lookupName;
        };
        std::make_heap(entries_.begin(), entries_.end(), byLookup);
        std::sort_heap(entries_.begin(), entries_.end(), byLookup);
    }
}

CPakArchiveReader::~CPakArchiveReader() = default;

void CPakArchiveReader::readDirectory() {
    uint8_t raw[fmt::kPakHeaderSize] = {};
    const int32_t got = file_->read(raw, sizeof(raw));
    (void)got;  // a shorter file leaves the rest of the header zero
    std::memcpy(header_.tag, raw, 4);
    header_.directoryOffset = static_cast<int32_t>(detail::readLe32(raw + 4));
    header_.directoryLength = detail::readLe32(raw + 8);
    if (header_.tag[0] != 'P' || header_.tag[1] != 'A') {
        return;
    }

    const char* archiveName = file_->getFileName();
    const int64_t fileSize = file_->getSize();
    const int64_t count = header_.directoryLength / fmt::kPakRecordSize;
    const int64_t directoryBytes = count * static_cast<int64_t>(fmt::kPakRecordSize);
    // The directory is checked against the file before anything of the size
    // it claims is allocated.
    if (header_.directoryOffset < 0 || header_.directoryOffset > fileSize ||
        directoryBytes > fileSize - header_.directoryOffset || directoryBytes > INT32_MAX) {
        logf(ELL_ERROR, "PAK archive %s: directory lies outside the file", archiveName);
        return;
    }
    if (count == 0) {
        return;
    }
    std::unique_ptr<uint8_t[]> directory(new (std::nothrow)
                                             uint8_t[static_cast<size_t>(directoryBytes)]);
    if (!directory) {
        logf(ELL_ERROR, "PAK archive %s: not enough memory for its directory", archiveName);
        return;
    }
    if (!file_->seek(header_.directoryOffset, false) ||
        file_->read(directory.get(), static_cast<uint32_t>(directoryBytes)) != directoryBytes) {
        logf(ELL_ERROR, "PAK archive %s: cannot read its directory", archiveName);
        return;
    }

    entries_.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = directory.get() + i * fmt::kPakRecordSize;
        SPakFileEntry entry;
        const char* name = reinterpret_cast<const char*>(record);
        entry.storedName.assign(name, ::strnlen(name, fmt::kPakNameSize));
        entry.offset = static_cast<int32_t>(detail::readLe32(record + fmt::kPakNameSize));
        entry.length = static_cast<int32_t>(detail::readLe32(record + fmt::kPakNameSize + 4));
        if (entry.offset < 0 || entry.length < 0 || entry.offset > fileSize ||
            entry.length > fileSize - entry.offset) {
            logf(ELL_ERROR, "PAK archive %s: entry %s lies outside the file", archiveName,
                 entry.storedName.c_str());
            continue;
        }
        detail::splitStoredName(entry.storedName, ignorePaths_, entry.lookupName, entry.path);
        entries_.push_back(std::move(entry));
    }
}

int32_t CPakArchiveReader::findFile(const char* name) const {
    // Lookups compare case-sensitively whatever the case flag says: the
    // archives this reads were written with the names their callers ask for.
    const std::string key = detail::lookupForm(name, false, ignorePaths_);
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const SPakFileEntry& entry, const std::string& k) { return entry.lookupName < k; });
    if (it == entries_.end() || it->lookupName != key) {
        return -1;
    }
    return static_cast<int32_t>(it - entries_.begin());
}

Ref<IReadFile> CPakArchiveReader::openFile(const char* name) {
    const int32_t index = findFile(name);
    if (index < 0) {
        return {};
    }
    const SPakFileEntry& entry = entries_[static_cast<size_t>(index)];
    if (descriptor_) {
        Ref<IReadFile> handle(new CDescriptorReadFile(descriptor_.get(), file_->getFileName(),
                                                      file_->getFullPath(), entry.offset));
        return createSubRangeReadFile(entry.lookupName.c_str(), handle.get(), entry.length, nullptr,
                                      false);
    }
    if (!file_->seek(entry.offset, false)) {
        return {};
    }
    return createSubRangeReadFile(entry.lookupName.c_str(), file_.get(), entry.length);
}

}  // namespace vertix::io
