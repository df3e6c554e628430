/*
 * Turns a downloaded zip held in memory into an asset folder. Installing checks the id, unpacks
 * into a ".part" folder beside the target and swaps it in by renaming, so a half-written asset
 * does not appear under its final name. Unpacking first walks the whole directory for names, sizes
 * and the page, and only then creates the folder; a failure after that removes it again. Failures
 * come back as false with a text in the error argument.
 */
#include "PopUpsLib/internal/AssetPackage.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace popups {
namespace {

struct ZipArchiveCloser {
    // Discarding closes the archive without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

bool IsPlainAssetId(std::string_view id) {
    if (id.empty() || id == "." || id == "..")
        return false;
    // The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
    if (id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    // Stricter than a path needs: "a..b" is refused as well.
    return id.find("..") == std::string_view::npos;
}

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find_first_of(std::string_view("\\\0:", 3)) != std::string_view::npos)
        return false;
    size_t start = 0;
    // A single closing slash passes, since "img/" leaves start at the size and ends the loop; that
    // is how folder entries look. "a//b" yields an empty piece and is refused.
    while (start < name.size()) {
        const size_t end = name.find('/', start);
        const std::string_view piece = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool UnpackAssetPackage(std::string_view bytes, const std::string& folder, std::string& error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 means the bytes are neither copied nor freed by the source, so the caller's buffer
    // must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    if (source == nullptr) {
        error = "cannot read the package";
        zip_error_fini(&zipError);
        return false;
    }
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!archive) {
        // An opened archive owns its source; after a failed open it still belongs to this
        // function. The error text is copied before zip_error_fini releases it.
        zip_source_free(source);
        error = std::string("not a zip package: ") + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<uint64_t>(count) > kMaxPackageEntries) {
        error = "too many entries";
        return false;
    }
    // Every name and size is checked before anything is written.
    uint64_t total = 0;
    bool hasPage = false;
    std::vector<zip_stat_t> entries(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& stat = entries[static_cast<size_t>(i)];
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            error = "unreadable entry";
            return false;
        }
        const std::string_view name(stat.name);
        if (!IsSafeEntryName(name)) {
            error = "entry leaves its folder: " + std::string(name);
            return false;
        }
        // Subtracting from the cap avoids overflow in the sum, and total never exceeds the cap, so
        // the difference cannot wrap. Were the cap 100 and total 60, an entry of 50 would exceed
        // the 40 left.
        if (stat.size > kMaxPackageBytes - total) {
            error = "package too large";
            return false;
        }
        total += stat.size;
        if (name == "index.html")
            hasPage = true;
    }
    if (!hasPage) {
        error = "no index.html";
        return false;
    }
    std::error_code fsError;
    // Also false when the folder already exists, so nothing is merged into old content. The parent
    // folder must be there.
    if (!std::filesystem::create_directory(folder, fsError)) {
        error = "cannot make " + folder;
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& stat = entries[static_cast<size_t>(i)];
        const std::string name(stat.name);
        const std::string path = folder + "/" + name;
        if (name.back() == '/') {
            std::filesystem::create_directories(path, fsError);
            // The code is checked rather than the result, which is false for a folder that an
            // earlier entry already made.
            if (fsError) {
                error = "cannot make " + path;
                RemoveQuietly(folder);
                return false;
            }
            continue;
        }
        // An archive may hold "img/a.txt" without an entry for "img/". A failure here shows when
        // the file cannot be opened.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), fsError);
        std::unique_ptr<zip_file_t, ZipFileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!file || !out) {
            error = "cannot unpack " + name;
            RemoveQuietly(folder);
            return false;
        }
        // The sizes were checked in the directory; the data must agree.
        uint64_t written = 0;
        while (true) {
            const zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
            if (read < 0) {
                error = "damaged entry " + name;
                RemoveQuietly(folder);
                return false;
            }
            if (read == 0)
                break;
            written += static_cast<uint64_t>(read);
            // Checked before the write, so a file never grows past its declared size.
            if (written > stat.size) {
                error = "entry larger than it claims: " + name;
                RemoveQuietly(folder);
                return false;
            }
            out.write(buffer.data(), read);
        }
        // Closing flushes the buffer, so a full disk shows in the stream's state before the entry
        // counts as written.
        out.close();
        if (!out || written != stat.size) {
            error = "cannot write " + name;
            RemoveQuietly(folder);
            return false;
        }
    }
    return true;
}

bool InstallAssetPackage(std::string_view bytes, const std::string& workDirectory,
                         const std::string& id, std::string& error) {
    if (!IsPlainAssetId(id)) {
        error = "not a plain asset id";
        return false;
    }
    // The names are joined directly, so the work directory must end in a slash: "/w/" and "ad"
    // give "/w/ad" and "/w/ad.part".
    const std::string target = workDirectory + id;
    const std::string part = target + ".part";
    const std::string old = target + ".old";
    // A folder left by an interrupted run would make UnpackAssetPackage refuse.
    RemoveQuietly(part);
    if (!UnpackAssetPackage(bytes, part, error))
        return false;
    std::error_code fsError;
    // A folder cannot be renamed onto one that has content, so a leftover ".old" goes first, and
    // the present asset is then moved aside to free its name.
    RemoveQuietly(old);
    if (std::filesystem::exists(target, fsError)) {
        std::filesystem::rename(target, old, fsError);
        if (fsError) {
            error = "cannot replace " + target;
            RemoveQuietly(part);
            return false;
        }
    }
    std::filesystem::rename(part, target, fsError);
    if (fsError) {
        error = "cannot install " + target;
        RemoveQuietly(part);
        return false;
    }
    // The previous asset is deleted only once the new one is in place.
    RemoveQuietly(old);
    return true;
}

}  // namespace popups
