#include "Nimbra/NimbraDeviceIdentity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error != nullptr) {
        *error = what + ": " + std::strerror(errno);
    }
    return false;
}

// The stored identifier: true when the file holds exactly 16 bytes that are
// not all zero. A missing file and a damaged one both answer false.
bool readStored(const std::string& path, std::array<uint8_t, 16>& id) {
    // A link put in place of the file is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    uint8_t bytes[17];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = ::read(fd, bytes + got, sizeof(bytes) - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != id.size()) {
        return false;
    }
    bool zero = true;
    for (size_t i = 0; i < id.size(); ++i) {
        zero = zero && bytes[i] == 0;
    }
    if (zero) {
        return false;
    }
    std::memcpy(id.data(), bytes, id.size());
    return true;
}

bool randomBytes(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Writes the identifier to a fresh temporary name (never through whatever
// stands in the folder) and renames it over the record, readable by this
// user only.
bool store(const std::string& path, const std::array<uint8_t, 16>& id, std::string* error) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return fail(error, "cannot create " + temporary);
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    ok = ::write(fd, id.data(), id.size()) == static_cast<ssize_t>(id.size()) && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
        return fail(error, "cannot store " + path);
    }
    return true;
}

}  // namespace

std::string NimbraDeviceIdentity::FilePath(const std::string& libraryFolder) {
    return libraryFolder + "/NimbraDeviceIdentity.dat";
}

bool NimbraDeviceIdentity::LoadOrCreate(const std::string& libraryFolder, NimbraDeviceIdentity& out,
                                        std::string* error) {
    const std::string path = FilePath(libraryFolder);
    std::array<uint8_t, 16> id{};
    if (readStored(path, id)) {
        out.deviceId = id;
        return true;
    }
    // A new install, or a record nobody can read any more: the saves bound
    // to the old identifier are lost either way, so a new one is made.
    do {
        if (!randomBytes(id.data(), id.size())) {
            return fail(error, "no random bytes for a device identifier");
        }
    } while (id == std::array<uint8_t, 16>{});
    if (!store(path, id, error)) {
        return false;
    }
    out.deviceId = id;
    return true;
}
