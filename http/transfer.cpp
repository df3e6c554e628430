// The binding between a connection and libcurl: the callbacks that collect a
// response's header lines and body on the worker thread.
#include <cstring>

#include "impl.h"
#include "kqwebtools/mask.h"
#include "kqwebtools/result.h"
#include "lib_alloc.h"

namespace kqwebtools {

namespace {

bool IsVisible(unsigned char c) {
    return c >= 33 && c <= 126;
}

// The size rounded up to a multiple of `step`; false on overflow.
bool RoundUp(uint64_t size, uint64_t step, uint64_t& out) {
    if (step == 0) {
        out = size;
        return true;
    }
    const uint64_t remainder = size % step;
    if (remainder == 0) {
        out = size;
        return true;
    }
    if (size > UINT64_MAX - (step - remainder)) {
        return false;
    }
    out = size + (step - remainder);
    return true;
}

}  // namespace

// --- DataPacket ---

DataPacket::~DataPacket() {
    LibFree(bytes_);
}

bool DataPacket::Reserve(uint64_t size) {
    if (size <= capacity_) {
        return true;
    }
    uint64_t capacity = 0;
    if (!RoundUp(size, growthStep_, capacity) || capacity > SIZE_MAX) {
        return false;
    }
    if (capacity > blockSize_) {
        auto* grown = static_cast<uint8_t*>(LibRealloc(bytes_, static_cast<size_t>(capacity)));
        if (grown == nullptr) {
            return false;
        }
        bytes_ = grown;
        blockSize_ = capacity;
    }
    capacity_ = capacity;
    return true;
}

uint8_t* DataPacket::Surrender(uint64_t& blockSize) {
    uint8_t* block = bytes_;
    blockSize = blockSize_;
    bytes_ = nullptr;
    blockSize_ = 0;
    capacity_ = 0;
    size_ = 0;
    return block;
}

void DataPacket::Adopt(uint8_t* block, uint64_t blockSize) {
    if (bytes_ != nullptr || block == nullptr) {
        LibFree(block);
        return;
    }
    bytes_ = block;
    blockSize_ = blockSize;
}

bool DataPacket::Append(const void* bytes, uint64_t size) {
    if (size == 0) {
        return true;
    }
    if (size > UINT64_MAX - size_ || !Reserve(size_ + size)) {
        return false;
    }
    std::memcpy(bytes_ + size_, bytes, static_cast<size_t>(size));
    size_ += size;
    return true;
}

// --- Transfer ---

Transfer::Transfer() {
    Reset();
}

Transfer::~Transfer() {
    FreePackets();
}

void Transfer::FreePackets() {
    ScopedMutex lock(packetMutex);
    for (DataPacket* packet : packets) {
        LibDelete(packet);
    }
    packets.clear();
}

void Transfer::Reset() {
    cancelled.store(false);
    body = nullptr;
    bytesReceived = 0;
    inactivityLimitMs = 600000;
    lastActivityMs.store(NowMs());
    FreePackets();
    headerLines.clear();
    headerBytes = 0;
}

std::string_view TrimmedHeaderLine(const char* line, size_t size) {
    size_t begin = 0;
    size_t end = size;
    while (begin < end && !IsVisible(static_cast<unsigned char>(line[begin]))) {
        ++begin;
    }
    while (end > begin && !IsVisible(static_cast<unsigned char>(line[end - 1]))) {
        --end;
    }
    return std::string_view(line + begin, end - begin);
}

std::string TrimHeaderLine(const char* line, size_t size) {
    return std::string(TrimmedHeaderLine(line, size));
}

size_t Transfer::OnHeader(const char* line, size_t size) {
    lastActivityMs.store(NowMs());
    if (line == nullptr || size == 0 || cancelled.load()) {
        return 0;
    }
    return KeepHeaderLine(TrimmedHeaderLine(line, size), size) ? size : 0;
}

bool Transfer::KeepHeaderLine(std::string_view trimmed, size_t size) {
    // A status line starts a new response (a redirect or an interim answer):
    // only the last response's headers are kept. Once body bytes have come,
    // a line is a trailer whatever it begins with, and it cannot start the
    // count again.
    if (trimmed.substr(0, 4) == "HTTP") {
        headerLines.clear();
        if (bytesReceived == 0) {
            headerBytes = 0;
        }
    }
    if (size > kMaxHeaderBytes - headerBytes) {
        Log(2, "The answer's header lines pass the limit of %llu bytes: the transfer stops",
            static_cast<unsigned long long>(kMaxHeaderBytes));
        return false;
    }
    headerBytes += size;
    headerLines.push_back(trimmed);
    return true;
}

bool Transfer::WithinBodyLimit(size_t size) const {
    if (maxBodyBytes == 0 ||
        (bytesReceived <= maxBodyBytes && size <= maxBodyBytes - bytesReceived)) {
        return true;
    }
    Log(2, "The answer is longer than the connection's limit of %llu bytes: the transfer stops",
        static_cast<unsigned long long>(maxBodyBytes));
    return false;
}

size_t Transfer::OnData(const char* bytes, size_t size) {
    lastActivityMs.store(NowMs());
    if (cancelled.load() || !WithinBodyLimit(size)) {
        return 0;
    }
    if (packetMode) {
        auto* packet = LibNew<DataPacket>(16);
        if (packet == nullptr) {
            Log(3, "Could not create data packet for %s", "DataWrite");
            return 0;
        }
        if (!packet->Append(bytes, size)) {
            Log(3, "Could not allocate %d bytes for %s", static_cast<int>(size), "DataWrite");
            LibDelete(packet);
            return 0;
        }
        bytesReceived += size;
        ScopedMutex lock(packetMutex);
        packets.push_back(packet);
        return size;
    }
    if (body == nullptr || size == 0) {
        return 0;
    }
    if (!body->Append(bytes, size)) {
        return 0;
    }
    bytesReceived += size;
    return size;
}

bool Transfer::ShouldAbort() const {
    if (cancelled.load()) {
        return true;
    }
    return inactivityLimitMs != 0 && NowMs() - lastActivityMs.load() > inactivityLimitMs;
}

void Transfer::FillHeaderMap(HeaderMap& headers) const {
    // The masked value is built only for a log that someone reads.
    const bool logged = LogWanted(5);
    for (const std::string& line : headerLines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t nameEnd = colon;
        while (nameEnd > 0 && !IsVisible(static_cast<unsigned char>(line[nameEnd - 1]))) {
            --nameEnd;
        }
        if (nameEnd == 0) {
            continue;
        }
        size_t value = colon + 1;
        while (value < line.size() &&
               (!IsVisible(static_cast<unsigned char>(line[value])) || line[value] == ':')) {
            ++value;
        }
        if (value >= line.size()) {
            continue;
        }
        std::string name(line, 0, nameEnd);
        if (logged) {
            Log(5, "Adding Header %s = %s", name.c_str(),
                MaskHeaderValue(name, line.substr(value)).c_str());
        }
        headers.insert_or_assign(std::move(name), std::string(line, value));
    }
}

// --- libcurl callbacks ---

size_t CurlWriteCallback(char* data, size_t size, size_t count, void* transfer) {
    if (transfer == nullptr) {
        return 0;
    }
    if (count != 0 && size > SIZE_MAX / count) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->OnData(data, size * count);
}

size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* transfer) {
    if (transfer == nullptr) {
        return 0;
    }
    if (count != 0 && size > SIZE_MAX / count) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->OnHeader(data, size * count);
}

int CurlProgressCallback(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (transfer == nullptr) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->ShouldAbort() ? 1 : 0;
}

// --- CurlHandle ---

CurlHandle::CurlHandle() : easy(curl_easy_init()) {}

Transfer* CurlHandle::CreateTransfer() {
    return LibNew<Transfer>();
}

CurlHandle::~CurlHandle() {
    LibDelete(transfer);
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
}

}  // namespace kqwebtools
