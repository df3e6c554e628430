// The engine file system: the one service through which the engine and the
// game open files by name. It keeps three ordered lists of mounted archives
// (folders, zips, PAKs), serves an open from them before it falls back to the
// device's storage, and hands out memory files, write files, directory
// listings, XML readers and writers and attribute containers.
//
// The engine device creates one through the object factory; the game's
// factory creates a subclass that replaces createAndOpenFile. Every operation
// that answers an object answers one reference for the caller, or an empty
// reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/ref_counted.h"

namespace kqf {
class FileSystem;
}

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::io {

class CFolderArchive;
class CPakArchiveReader;
class CXMLWriter;
class CZipReader;
class IAttributes;
template <class Char>
class CXMLReaderT;
using CXMLReader = CXMLReaderT<wchar_t>;
using CXMLReaderUTF8 = CXMLReaderT<char>;

// A sorted listing of one directory: folders first, then files, each group by
// name in ASCII order ignoring case.
class CDirectoryList : public IRefCounted {
public:
    struct SEntry {
        std::string name;
        std::string fullName;
        int64_t size = 0;
        bool isDirectory = false;
    };

    // Lists `path` (resolved by the framework); an unreadable folder lists nothing.
    explicit CDirectoryList(const char* path);

    virtual uint32_t getFileCount() const { return static_cast<uint32_t>(entries_.size()); }
    // Null beyond the end.
    virtual const char* getFileName(uint32_t index) const;
    // The entry's full path; the name when the full path is shorter than it.
    virtual const char* getFullFileName(uint32_t index) const;
    // False beyond the end.
    virtual bool isDirectory(uint32_t index) const;

private:
    std::vector<SEntry> entries_;
};

class CFileSystem : public IRefCounted {
public:
    // The working directory holds at most this many characters; a longer text
    // is cut.
    static constexpr size_t kMaxWorkingDirectory = 1023;

    // Keeps the framework's file system (not otherwise used) and clears the
    // process-wide working directory.
    explicit CFileSystem(kqf::FileSystem* frameworkFileSystem);
    ~CFileSystem() override;
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // Folder archives, then zip archives, then PAK archives, each in the order
    // they were added; then the device's storage.
    virtual Ref<IReadFile> createAndOpenFile(const char* name);
    // Empty for a null block. With `ownsMemory` the file frees the block
    // (allocated with new[]) when its last user goes.
    virtual Ref<IReadFile> createMemoryReadFile(void* memory, int32_t length, const char* name,
                                                bool ownsMemory);
    virtual Ref<IWriteFile> createWriteFile(const char* name, bool append, bool checksummed);
    // Always empty.
    virtual Ref<IReadFile> createUnsupportedFile(const char* name);

    // Opens `name` through createAndOpenFile (so an archive may lie inside one
    // already mounted) and appends a zip archive over it; false when the name
    // can't be opened.
    virtual bool addZipArchive(const char* name, bool ignoreCase, bool ignorePaths,
                               uint32_t handleCount);
    // Appends a folder archive rooted at `name`; the folder need not exist.
    virtual bool addFolderArchive(const char* name, bool ignoreCase, bool ignorePaths);
    // As addZipArchive; a file without a PAK directory still mounts (empty).
    virtual bool addPakArchive(const char* name, bool ignoreCase, bool ignorePaths);
    // Fills the framework's checksum registry from the manifest `name` and its
    // ".crc" and ".dyn.crc" lists.
    virtual bool loadChecksumManifest(const char* name, int32_t key);

    // Zip, then PAK, then folder archives; true at the first removal.
    virtual bool removeArchive(const char* name);
    virtual bool removeZipArchive(const char* name);
    virtual bool removeFolderArchive(const char* name);
    virtual bool removePakArchive(const char* name);

    virtual uint32_t getArchiveCount() const;
    // Zip archives, then PAK archives, then folder archives (root path with a
    // trailing '/'); the empty text beyond the end.
    virtual const char* getArchiveName(uint32_t index) const;
    virtual int32_t getNothing() const { return 0; }
    virtual CFileSystem* getSelf() { return this; }

    virtual const char* getWorkingDirectory();
    virtual bool setWorkingDirectory(const char* directory);
    virtual std::string getAbsolutePath(const std::string& name) const;
    virtual std::string getDirectoryPart(const std::string& name) const;
    virtual std::string getBaseName(const std::string& name, bool keepExtension) const;
    // Lists the working directory.
    virtual Ref<CDirectoryList> createDirectoryList();
    virtual bool fileExists(const char* name) const;
    virtual bool fileExists(const std::string& name) const { return fileExists(name.c_str()); }

    virtual Ref<CXMLReader> createXMLReader(const char* name);
    virtual Ref<CXMLReader> createXMLReader(IReadFile* file);
    virtual Ref<CXMLReaderUTF8> createXMLReaderUTF8(const char* name);
    virtual Ref<CXMLReaderUTF8> createXMLReaderUTF8(IReadFile* file);
    virtual Ref<CXMLWriter> createXMLWriter(const char* name);
    virtual Ref<CXMLWriter> createXMLWriter(IWriteFile* file);
    virtual Ref<IAttributes> createAttributes(video::IVideoDriver* driver);

    // Releases every archive, each list emptied from its end.
    virtual void removeAllArchives();
    // Sum of the spare handles every zip archive released.
    virtual uint32_t releaseSpareZipHandles();
    // The same for the first zip archive whose file has this name; 0 when none.
    virtual uint32_t releaseSpareZipHandlesOf(const char* name);

    kqf::FileSystem* getFrameworkFileSystem() const { return frameworkFileSystem_; }

protected:
    // Opens `name` on the device's storage. Names that would leave the
    // application's sandbox are refused.
    Ref<IReadFile> openDeviceFile(const char* name);

private:
    kqf::FileSystem* frameworkFileSystem_;
    std::vector<Ref<CZipReader>> zipArchives_;
    std::vector<Ref<CPakArchiveReader>> pakArchives_;
    std::vector<Ref<CFolderArchive>> folderArchives_;
};

// Creates the engine's own file system with one reference.
Ref<CFileSystem> createFileSystem(kqf::FileSystem* frameworkFileSystem);

// True when `name` may be handed to the device's storage: a relative name
// that stays inside the folder it is resolved against, or an absolute name
// inside the application's sandbox (the framework's home root).
bool isSafeDeviceName(const char* name);
// True when `name`, relative to some folder, stays inside it: not absolute
// and no ".." that climbs above its start.
bool isContainedRelativeName(const char* name);

}  // namespace vertix::io
