/*
 * GetInstance shares one services object for as long as somebody holds it and builds a new one
 * afterwards. The constructor creates the five interfaces and the destructor deletes them, with
 * module-wide slots recording the current instance of each. The file system base answers most
 * operations with failure values and leaves them to the platform class, but composes paths and
 * handles whole files itself: WriteFile and ReadFile go through BuildPath, which calls Tokenize
 * and, for writing, the overridable CreateDirectories.
 */
#include "PlatformBaseInterface/PlatformBase.h"

#include <sys/stat.h>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "Utilities/text_codecs.h"
#include "platform/assertion_handler.h"

namespace platformbase {
namespace {

// The module's locks: one for the services object, one per interface (each
// guarding that interface's current instance). The services lock is always
// taken first.
struct ServicesModule {
    std::mutex servicesMutex;
    // Weak, so the module does not keep the services alive and the last outside holder decides
    // when they are destroyed.
    std::weak_ptr<PlatformServices> current;
    std::mutex locationMutex, descriptionMutex, fileSystemMutex, statusMutex, notificationsMutex;
    PlatformGeoLocation* location = nullptr;
    PlatformDeviceDescription* description = nullptr;
    PlatformFileSystem* fileSystem = nullptr;
    PlatformStatus* status = nullptr;
    PlatformNotifications* notifications = nullptr;
};

ServicesModule& Module() {
    // Never freed, so a services object released during program exit still finds its locks.
    static auto* module = new ServicesModule();
    return *module;
}

// With single set, an occupied slot means null is returned and nothing is made. Without it, the
// new object simply takes over the slot.
template <class Impl, class Base>
Base* Create(std::mutex& mutex, Base*& current, bool single) {
    std::lock_guard<std::mutex> lock(mutex);
    if (single && current)
        return nullptr;
    Base* made = new Impl();
    current = made;
    return made;
}

// Destroys exactly the object this services object made.
template <class Base>
void Destroy(std::mutex& mutex, Base*& current, Base* mine) {
    std::lock_guard<std::mutex> lock(mutex);
    // The slot may already name a newer object, which must stay recorded. A null mine, left by a
    // refused Create, makes the delete do nothing.
    if (current == mine)
        current = nullptr;
    delete mine;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

std::shared_ptr<PlatformServices> PlatformServices::GetInstance() {
    ServicesModule& module = Module();
    std::lock_guard<std::mutex> lock(module.servicesMutex);
    if (auto live = module.current.lock())
        return live;
    // Made by hand so that its interfaces are built under the services lock,
    // which the constructor does not take again.
    std::shared_ptr<PlatformServices> made = std::make_shared<IosPlatformServices>();
    module.current = made;
    return made;
}

PlatformServices::PlatformServices() {
    ServicesModule& m = Module();
    location_ = Create<IosGeoLocation>(m.locationMutex, m.location, false);
    description_ = Create<IosDeviceDescription>(m.descriptionMutex, m.description, false);
    fileSystem_ = Create<IosFileSystem>(m.fileSystemMutex, m.fileSystem, false);
    // These two are refused while their slots are occupied, so the pointers can be null, unlike
    // the three above.
    status_ = Create<IosStatus>(m.statusMutex, m.status, true);
    notifications_ = Create<IosNotifications>(m.notificationsMutex, m.notifications, true);
}

PlatformServices::~PlatformServices() {
    ServicesModule& m = Module();
    // Taken before the interface locks, in the order GetInstance uses. The last reference must
    // therefore not be released by code already holding this lock, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m.servicesMutex);
    Destroy(m.locationMutex, m.location, location_);
    Destroy(m.descriptionMutex, m.description, description_);
    Destroy(m.fileSystemMutex, m.fileSystem, fileSystem_);
    Destroy(m.statusMutex, m.status, status_);
    Destroy(m.notificationsMutex, m.notifications, notifications_);
}

std::string Md5Hex(const std::string& text) {
    return icp::Md5Hex(text);
}

int PlatformFileSystem::Rename(const PlatformString&, const PlatformString&) {
    return -1;
}
int PlatformFileSystem::Remove(const PlatformString&) {
    return -1;
}
FILE* PlatformFileSystem::Open(const PlatformString&, const std::string&) {
    return nullptr;
}
int PlatformFileSystem::Close(FILE*) {
    return 0;
}
int PlatformFileSystem::GetFileSize(const PlatformString&, int64_t&) {
    return -1;
}
PlatformString PlatformFileSystem::GetDocumentsPath() {
    return PlatformString();
}
PlatformString PlatformFileSystem::GetDataPath() {
    return PlatformString();
}

// Appends to pieces without clearing it. Runs of delimiters count as one and those at the ends
// produce nothing, so "//a//b/" split at "/" adds "a" and "b".
void PlatformFileSystem::Tokenize(const PlatformString& text, std::vector<PlatformString>& pieces,
                                  const std::string& delimiters) {
    const PlatformString delimiterSet = ToPlatformString(delimiters);
    size_t start = text.find_first_not_of(delimiterSet);
    while (start != PlatformString::npos) {
        size_t end = text.find_first_of(delimiterSet, start);
        // A count of npos takes everything up to the end of the text.
        pieces.emplace_back(text, start, end == PlatformString::npos ? end : end - start);
        if (end == PlatformString::npos)
            break;
        start = text.find_first_not_of(delimiterSet, end);
    }
}

int32_t PlatformFileSystem::CreateDirectories(const PlatformString&,
                                              const std::vector<PlatformString>&) {
    platform::ReportAssertion("CreateDirectories",
                              "../../../include/PlatformBaseInterface/PlatformBase", 270, "false");
    return kFileCannotOpen;
}

// Returns an empty string when the path is refused. Both slash kinds split the directory and plain
// slashes join it: root "/r/", directory "a\\b//c/" and file "f.dat" give "/r/a/b/c/f.dat". The
// root is used unchanged, so "/r" with "a" becomes "/ra".
PlatformString PlatformFileSystem::BuildPath(const PlatformFilePath& path, bool createFolders) {
    std::vector<PlatformString> pieces;
    Tokenize(path.directory, pieces, "/\\");
    for (const PlatformString& piece : pieces) {
        // A path made of outside names must stay inside its root.
        if (piece == "." || piece == "..")
            return PlatformString();
    }
    for (char c : path.fileName) {
        // A separator would bring in folders that missed the piece check above, and a null would
        // cut the name short when the file is opened.
        if (IsSeparator(c) || c == '\0')
            return PlatformString();
    }
    if (path.fileName == "." || path.fileName == "..")
        return PlatformString();
    // Runs after all the name checks, so a refused path leaves no folders behind.
    if (createFolders && CreateDirectories(path.root, pieces) != kFileOk)
        return PlatformString();
    PlatformString result = ToPlatformString(path.root.c_str());
    for (const PlatformString& piece : pieces) {
        result += piece;
        result += "/";
    }
    result += path.fileName;
    return result;
}

int32_t PlatformFileSystem::WriteFile(const PlatformFilePath& path, const std::string& content) {
    // Checked before BuildPath, so an empty name creates no folders.
    if (path.root.empty() || path.fileName.empty())
        return kFileEmptyName;
    PlatformString full = BuildPath(path, true);
    FILE* file = full.empty() ? nullptr : std::fopen(full.c_str(), "wb");
    if (!file)
        return kFileCannotOpen;
    std::fwrite(content.data(), 1, content.size(), file);
    bool clean = std::ferror(file) == 0;
    std::fclose(file);
    return clean ? kFileOk : kFileWriteFailed;
}

int32_t PlatformFileSystem::ReadFile(const PlatformFilePath& path, std::string& content) {
    if (path.root.empty() || path.fileName.empty())
        return kFileEmptyName;
    PlatformString full = BuildPath(path, false);
    FILE* file = full.empty() ? nullptr : std::fopen(full.c_str(), "rb");
    if (!file)
        return kFileCannotOpen;
    // A size that cannot be read (a folder, a pipe) is a failed read, and the
    // content is left as it was rather than resized to a negative length.
    int64_t size = -1;
    struct stat info {};
    // The open handle is examined rather than the path, so the type and size belong to the very
    // file being read.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
        fseeko(file, 0, SEEK_END) == 0) {
        size = static_cast<int64_t>(ftello(file));
    }
    // Measuring left the position at the end; without going back, fread would find no bytes.
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return kFileReadFailed;
    }
    // Sized in advance so that fread fills the string directly. From here on the old content is
    // gone, even if the read then fails.
    content.assign(static_cast<size_t>(size), '\0');
    size_t read = size > 0 ? std::fread(content.data(), 1, content.size(), file) : 0;
    // A short read counts as a failure too. The error flag must be read before fclose ends the
    // stream.
    bool clean = std::ferror(file) == 0 && read == content.size();
    std::fclose(file);
    return clean ? kFileOk : kFileReadFailed;
}

}  // namespace platformbase
