/*
 * Stores integers and strings by key in memory and keeps them in one text file per bundle
 * identifier. The public readers and setters lock the object's mutex and load the file on first
 * use; changes stay in memory until Synchronize() writes them out. That call builds the full
 * content, writes it to a temporary file and renames it over the old one. The remembered path of
 * the last write marks the memory as saved: it is cleared by a load or a real change, and a
 * matching path lets the next save be skipped.
 */
#include "platform/user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bundle.h"
#include "platform/settings.h"

namespace platform {
namespace {

// One value a line: "i" or "s", a tab, the key, a tab, the value; tabs,
// newlines and backslashes inside keys and texts are escaped.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

// Reverses Escape(). A backslash at the end or before an unknown letter gives false, and `out` may
// then hold the part decoded so far.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                return false;
        }
    }
    return true;
}

// 4 MiB, or 4194304 bytes.
constexpr size_t kMaxFileSize = 4 << 20;

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from `done`. An
        // interrupted call is repeated; a result of 0 counts as failure, since repeating it might
        // not end.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

UserDefaults& UserDefaults::Standard() {
    static UserDefaults* defaults = new UserDefaults();
    return *defaults;
}

bool UserDefaults::IsPlainName(const std::string& name) {
    // The length 2 is given because the set holds a zero byte, at which a plain literal would end.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string UserDefaults::FilePath() {
    // The identifier comes from the settings; a path in it would move the file
    // out of the sandbox.
    const std::string identifier = InfoString("CFBundleIdentifier");
    if (!IsPlainName(identifier)) {
        std::fprintf(stderr,
                     "[platform] bundle identifier \"%s\" is not a plain name; the "
                     "user defaults are neither read nor saved\n",
                     identifier.c_str());
        // An empty path tells the callers to leave the disk alone.
        return std::string();
    }
    std::string folder = LibraryPath() + "/Preferences";
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + identifier + ".defaults";
}

// Expects mutex_ held. The flag is set before reading, so a missing or unreadable file leaves an
// empty set of values and is not tried again until Reload().
void UserDefaults::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    values_.clear();
    writtenPath_.clear();
    std::string path = FilePath();
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        // The block that would pass the limit is dropped whole, together with what follows it.
        if (content.size() + n > kMaxFileSize) {
            std::fprintf(stderr, "[platform] %s is too large; its end is ignored\n", path.c_str());
            break;
        }
        content.append(buffer, n);
    }
    std::fclose(file);
    size_t start = 0;
    int line = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // A last line without a newline runs to the end of the content.
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string text = content.substr(start, end - start);
        start = end + 1;
        ++line;
        if (text.empty()) {
            continue;
        }
        size_t tab1 = text.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : text.find('\t', tab1 + 1);
        std::string key;
        std::string value;
        // The first tab at index 1 means the type is a single letter. For "i", tab, "score", tab,
        // "42" the tabs are at 1 and 7, so the key is the five characters from 2 and the value
        // starts at 8. Real tabs in a key were escaped, so the second tab does end the key.
        bool ok = tab1 == 1 && tab2 != std::string::npos && (text[0] == 'i' || text[0] == 's') &&
                  Unescape(text.substr(tab1 + 1, tab2 - tab1 - 1), key) &&
                  Unescape(text.substr(tab2 + 1), value) && !key.empty();
        Value entry;
        if (ok && text[0] == 'i') {
            char* stop = nullptr;
            errno = 0;
            entry.integer = std::strtoll(value.c_str(), &stop, 10);
            // Refuses an empty number, trailing characters such as "42x", and values outside the
            // range, for which strtoll sets errno.
            ok = !value.empty() && stop != nullptr && *stop == '\0' && errno == 0;
        } else if (ok) {
            entry.isString = true;
            entry.text = value;
        }
        if (!ok) {
            std::fprintf(stderr, "[platform] %s:%d: not a default, skipped\n", path.c_str(), line);
            // A skipped line does not reach values_, so the next file written lacks it.
            continue;
        }
        // For a key that appears twice, the later line wins.
        values_[key] = std::move(entry);
    }
}

int64_t UserDefaults::IntegerForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    auto it = values_.find(key);
    // A missing key and a key holding a string both give 0; HasKey() tells whether something is
    // stored.
    return it != values_.end() && !it->second.isString ? it->second.integer : 0;
}

std::optional<std::string> UserDefaults::StringForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    auto it = values_.find(key);
    // An integer is not converted to text; it gives nullopt like a missing key.
    if (it == values_.end() || !it->second.isString) {
        return std::nullopt;
    }
    return it->second.text;
}

bool UserDefaults::HasKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    return values_.count(key) != 0;
}

void UserDefaults::SetInteger(const std::string& key, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    Value entry;
    entry.integer = value;
    Put(key, std::move(entry));
}

void UserDefaults::SetString(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    Value entry;
    entry.isString = true;
    entry.text = value;
    Put(key, std::move(entry));
}

// Expects mutex_ held and the file loaded. Storing an equal value keeps writtenPath_, so it does
// not cause another write; a change of type under the same key counts as a change.
void UserDefaults::Put(const std::string& key, Value entry) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(key, std::move(entry));
        writtenPath_.clear();
    } else if (it->second.isString != entry.isString || it->second.integer != entry.integer ||
               it->second.text != entry.text) {
        it->second = std::move(entry);
        writtenPath_.clear();
    }
}

void UserDefaults::Remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    if (values_.erase(key) != 0) {
        writtenPath_.clear();
    }
}

namespace {
std::atomic<int> gDefaultsSwitch{-1};  // -1: the setting decides
}  // namespace

bool UserDefaults::IsAvailable() {
    int forced = gDefaultsSwitch.load();
    // 0 forces the defaults to be available and 1 forces them not to be. After the first
    // SetUnavailable() call the setting is no longer asked.
    if (forced >= 0)
        return forced == 0;
    return !GetSettingBool("defaults.unavailable", false);
}

void UserDefaults::SetUnavailable(bool unavailable) {
    gDefaultsSwitch.store(unavailable ? 1 : 0);
}

bool UserDefaults::Synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureLoaded();
    // Worked out anew each time: a changed bundle identifier gives another path, which does not
    // match writtenPath_ and so is written.
    const std::string path = FilePath();
    if (path.empty()) {
        return false;
    }
    // Unchanged since the last write: each change is written once, and a
    // file removed from outside since is written again.
    struct stat written {};
    if (path == writtenPath_ && ::stat(path.c_str(), &written) == 0) {
        return true;
    }
    std::string content;
    for (const auto& [key, value] : values_) {
        // Escaping leaves no raw tab or newline in a key or text, so one entry stays one line with
        // its separators where EnsureLoaded() looks for them.
        content += value.isString ? "s\t" + Escape(key) + "\t" + Escape(value.text)
                                  : "i\t" + Escape(key) + "\t" + std::to_string(value.integer);
        content.push_back('\n');
    }
    // A fresh name made with O_EXCL: nothing that already stands in the folder
    // (a link left there, say) is opened and written through.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        std::fprintf(stderr, "[platform] cannot save %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, content);
    // The content is flushed before the rename, so the final name does not come to stand for data
    // still unwritten. The calls stand left of "&& ok" so that the descriptor is closed even after
    // a failed write.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    // The rename replaces the old file in one step; until then it stands untouched, and a failure
    // removes just the temporary one.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "[platform] cannot save %s: %s\n", path.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts once the folder's entry is on disk.
    const std::string folder = path.substr(0, path.rfind('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed does not fail the save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Set last, so a failed save is tried again by the next call.
    writtenPath_ = path;
    return true;
}

// Discards changes not yet saved; the next access reads the file again.
void UserDefaults::Reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = false;
    values_.clear();
    writtenPath_.clear();
}

}  // namespace platform
