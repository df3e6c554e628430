/*
 * Builds shaders from a vertex and a fragment source and keeps them registered by name, so that a
 * repeated request returns the object already made. A request runs from createShader to
 * createShaderHere, which gets both codes from getShaderCodeHere, passes them to handler_ and
 * registers the result. Codes have a registry of their own, keyed by source name, options, defines
 * preamble and header text. The header and the shader pak index are read when a code request first
 * needs them. With mainThreadCreation_ set, requests from other threads are passed to the main
 * thread while the caller waits.
 */
#include "vertix/video/shader_manager.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/core/heap.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/task_threads.h"
#include "vertix/video/shader_pak_format.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// The missing header and missing index are reported once per process.
std::atomic<bool> s_headerWarningLogged{false};
// exchange(true) on these flags gives the earlier value, so a single caller gets to log even when
// several threads fail at once.
std::atomic<bool> s_pakIndexWarningLogged{false};

// A process-buffer text released when it goes out of scope.
class CProcessText {
public:
    CProcessText() = default;
    explicit CProcessText(char* text) : text_(text) {}
    ~CProcessText() { reset(nullptr); }
    // Not copyable, because two holders of one text would both release it.
    CProcessText(const CProcessText&) = delete;
    CProcessText& operator=(const CProcessText&) = delete;

    // The old text is released before the new one is taken, so the text already held must not be
    // passed in again.
    void reset(char* text) {
        if (text_) {
            core::releaseProcessBuffer(text_);
        }
        text_ = text;
    }
    char* get() const { return text_; }

private:
    char* text_ = nullptr;
};

// Puts a new process-buffer text into an error slot, freeing the one there.
void putError(char** slot, char* text) {
    // Without a slot the text is freed here, so ownership passes to this function in either case.
    if (!slot) {
        if (text) {
            core::releaseProcessBuffer(text);
        }
        return;
    }
    if (*slot) {
        core::releaseProcessBuffer(*slot);
    }
    *slot = text;
}

// Appends to a process-buffer text of known capacity.
struct SExactText {
    // Not released by this struct; the users below put it into a CProcessText right after allocate
    // succeeds.
    char* text = nullptr;
    size_t used = 0;

    bool allocate(size_t length) {
        // One byte more than the length is allocated for the terminator, and the size must still
        // fit 32 bits after that addition.
        if (length >= UINT32_MAX) {
            return false;
        }
        text = static_cast<char*>(core::allocProcessBuffer(static_cast<uint32_t>(length + 1)));
        used = 0;
        if (text) {
            text[0] = 0;
        }
        return text != nullptr;
    }
    // The capacity is not checked: the parts appended must add up to no more than the length given
    // to allocate. The text is terminated after each part, so it can be read at any stage.
    void append(const char* part, size_t length) {
        std::memcpy(text + used, part, length);
        used += length;
        text[used] = 0;
    }
    void append(const char* part) { append(part, std::strlen(part)); }
};

}  // namespace

// Gives the condition under which a fragment is dropped, that is, the opposite of the comparison
// it has to pass. Entry 1, "a >= ref", drops what fails a < ref; entry 0 drops everything and
// entry 7 nothing. A func of 8 or more gives null and a length of 0.
const char* getAlphaTestDiscardCondition(uint8_t func, uint32_t* length) {
    static constexpr const char* kConditions[8] = {"true",     "a >= ref", "a != ref", "a > ref",
                                                   "a <= ref", "a == ref", "a < ref",  "false"};
    if (func >= 8) {
        if (length) {
            *length = 0;
        }
        return nullptr;
    }
    if (length) {
        *length = static_cast<uint32_t>(std::strlen(kConditions[func]));
    }
    return kConditions[func];
}

// ---------------------------------------------------------------------------
// CShaderManager

CShaderManager::~CShaderManager() = default;

void CShaderManager::init(IVideoDriver* driver, bool addWorkingDirectory) {
    driver_ = driver;
    // Without a file system workingDirectory_ keeps the value it had.
    if (io::CFileSystem* fileSystem = getFileSystem()) {
        const char* directory = fileSystem->getWorkingDirectory();
        workingDirectory_ = directory ? directory : "";
    }
    if (addWorkingDirectory) {
        addSearchPath(workingDirectory_.c_str(), false);
    }
}

uint16_t CShaderManager::removeUnusedShaders() {
    uint16_t removed = 0;
    uint32_t range = shaders_.getIdRange();
    // The counter is wider than the 16-bit ids, so the loop would still end with a range of 65536,
    // where a 16-bit counter would wrap to 0.
    for (uint32_t id = 0; id < range; ++id) {
        if (shaders_.remove(static_cast<uint16_t>(id), false)) {
            ++removed;
        }
    }
    return removed;
}

void CShaderManager::unloadShaders() {
    // The loop runs over a snapshot of references, so a shader stays alive during unload even if
    // it leaves the registry meanwhile.
    for (const Ref<IShader>& shader : shaders_.snapshot()) {
        shader->unload();
    }
}

Ref<IShaderExtension> CShaderManager::createShaderExtension(IShader* shader) {
    return extensionFactory_ != nullptr ? extensionFactory_(shader) : Ref<IShaderExtension>();
}

bool CShaderManager::addShader(IShader* shader) {
    // The registry keeps its own copy of the name: a shader's name can be
    // rewritten (deserializeAttributes) while it stays registered.
    return shaders_.insert(shader->getName(), shader) != IShader::kNoId;
}

bool CShaderManager::addShaderAs(const char* name, IShader* shader) {
    return shaders_.insert(name, shader) != IShader::kNoId;
}

// Returns the extension stored with the shader, creating it on the first request. The result is
// empty when the id is unknown, when no extension can be made, or when the id has passed to
// another shader during creation.
Ref<IShaderExtension> CShaderManager::getShaderExtension(uint16_t id) {
    Ref<IShaderExtension> extension;
    Ref<IShader> shader;
    if (!shaders_.withProperties(
            id, [&](detail::shadermanager::SShaderProperties& properties, IShader* value) {
                extension = properties.extension;
                // This reference keeps the shader alive while the extension is made. It also keeps
                // its address from being reused, which the comparison in the second pass relies
                // on.
                shader = Ref<IShader>(value);
            })) {
        return {};
    }
    if (extension) {
        return extension;
    }
    // Created outside the lock; a concurrent request may have stored one
    // meanwhile, and then that one is kept.
    Ref<IShaderExtension> created = createShaderExtension(shader.get());
    if (!created) {
        return {};
    }
    shaders_.withProperties(
        id, [&](detail::shadermanager::SShaderProperties& properties, IShader* value) {
            // The id may have been freed and given to another shader since the first pass; an
            // extension made for the old shader must not be stored there.
            if (value != shader.get()) {
                return;
            }
            if (!properties.extension) {
                properties.extension = created;
            }
            extension = properties.extension;
        });
    return extension;
}

uint16_t CShaderManager::releaseUnusedShaderExtensions() {
    // The driver's references to the material it last applied keep extension
    // objects alive; they go first.
    if (driver_) {
        driver_->releaseMaterialBinding();
    }
    uint16_t released = 0;
    uint32_t range = shaders_.getIdRange();
    // An extension counts as unused when the registry holds the one remaining reference to it.
    for (uint32_t id = 0; id < range; ++id) {
        Ref<IShaderExtension> unused;
        shaders_.withProperties(
            static_cast<uint16_t>(id),
            [&](detail::shadermanager::SShaderProperties& properties, IShader*) {
                if (properties.extension && properties.extension->getReferenceCount() == 1) {
                    // Moved out here and dropped at the end of the loop body, so the extension is
                    // destroyed after withProperties has returned and not inside its callback.
                    unused = std::move(properties.extension);
                    properties.extension = nullptr;
                }
            });
        if (unused) {
            ++released;
        }
    }
    return released;
}

void CShaderManager::addSearchPath(const char* path, bool atFront) {
    if (!path) {
        return;
    }
    // Paths are compared as plain text. A path already listed keeps its place, even when atFront
    // asks for the front.
    for (const std::string& known : searchPaths_) {
        if (known == path) {
            return;
        }
    }
    if (atFront) {
        searchPaths_.insert(searchPaths_.begin(), path);
    } else {
        searchPaths_.push_back(path);
    }
}

// Goes back to the manager with the shader's own id, since extensions are stored in the registry
// and not in the shader. A shader without a driver or manager has none.
Ref<IShaderExtension> IShader::getExtension() const {
    if (!driver_ || !driver_->getShaderManager()) {
        return {};
    }
    return driver_->getShaderManager()->getShaderExtension(id_);
}

// ---------------------------------------------------------------------------
// Hand-over to the main thread

// A request made on another thread, run by the main thread during its device
// frame. The caller waits for it with a time-out; a request that was given up
// before it started is never run, and one that has started is always waited
// for, so the arguments (which live on the caller's stack) outlive every use.
struct CProgrammableShaderManager::SHandOver : IRefCounted {
    // The state is read and changed under mutex. It goes from kPending to kRunning to kDone, or
    // from kPending to kAbandoned; the last two are final.
    enum EState { kPending, kRunning, kDone, kAbandoned };

    CProgrammableShaderManager* manager = nullptr;
    // A shader request when name is set, otherwise a code request.
    const char* name = nullptr;
    // Points to two entries, vertex then fragment, for a shader request and to one for a code
    // request.
    const SShaderCodeDesc* descs = nullptr;
    bool alphaTest = false;
    uint8_t func = ECF_ALWAYS;
    bool interleaved = false;
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    io::IReadFile* const* files = nullptr;
    void* const* contexts = nullptr;
    char** const* errors = nullptr;
    char** linkError = nullptr;
    uint32_t stage = 0;
    io::IReadFile* file = nullptr;
    void* context = nullptr;
    char** error = nullptr;

    // The result, written before the state becomes kDone; the caller reads it after
    // runOnMainThread has returned true.
    Ref<IShader> shader;
    Ref<IShaderCode> code;

    std::mutex mutex;
    std::condition_variable changed;
    EState state = kPending;

    void run() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // A request abandoned after the time-out ends here, before any of its pointers into
            // the caller's stack is followed.
            if (state != kPending) {
                return;
            }
            // The mutex is released once the state is kRunning, so the build itself does not hold
            // it. A caller whose time-out ends meanwhile can then see that it must go on waiting.
            state = kRunning;
        }
        if (name) {
            shader = manager->createShaderHere(name, descs, alphaTest, func, interleaved, varyings,
                                               semantics, files, contexts, errors, linkError);
        } else {
            code = manager->getShaderCodeHere(stage, *descs, alphaTest, func, file, context, error);
        }
        // The handles taken over are released on this thread.
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
        std::lock_guard<std::mutex> guard(mutex);
        state = kDone;
        changed.notify_all();
    }
};

namespace {

// Holds a reference to the request until the task is destroyed, so a request abandoned by its
// caller still exists when the task gets to run. The request is held as a plain IRefCounted, and
// runner_ casts it back to its real type.
class CHandOverTask : public kqf::Task {
public:
    explicit CHandOverTask(Ref<IRefCounted> keep, void (*runner)(IRefCounted*))
        : kqf::Task(true), keep_(std::move(keep)), runner_(runner) {
        JoinCurrentGroup();
    }
    void Run() override { runner_(keep_.get()); }

private:
    Ref<IRefCounted> keep_;
    void (*runner_)(IRefCounted*);
};

}  // namespace

// On the main thread this is false: handing over from there would make the thread wait for a task
// that it has to run itself.
bool CProgrammableShaderManager::mustHandOver() const {
    return mainThreadCreation_ && !kqf::Thread::IsMainThread();
}

// Returns true once the request has been run, even if the run produced no shader or code, and
// false when it was abandoned. It must not be called on the main thread.
bool CProgrammableShaderManager::runOnMainThread(SHandOver* request) {
    Ref<SHandOver> keep(request);
    auto* task = new CHandOverTask(Ref<IRefCounted>(request), [](IRefCounted* object) {
        static_cast<SHandOver*>(object)->run();
    });
    kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->PushTask(task, true);
    std::unique_lock<std::mutex> lock(request->mutex);
    // The predicate is tested before the first wait, so a request finished between PushTask and
    // the lock above is not missed.
    bool finished =
        request->changed.wait_for(lock, std::chrono::milliseconds(handOverTimeoutMs_),
                                  [request] { return request->state == SHandOver::kDone; });
    if (finished) {
        return true;
    }
    if (request->state == SHandOver::kRunning) {
        // Started: the arguments are in use, so its end is awaited.
        request->changed.wait(lock, [request] { return request->state == SHandOver::kDone; });
        return true;
    }
    // The mutex has been held since the wait ended, so run() cannot start between the test for
    // kRunning and this change.
    request->state = SHandOver::kAbandoned;
    logf(ELL_ERROR, "shader request \"%s\" not served by the main thread within %u ms",
         request->name ? request->name : (request->descs ? request->descs->name : ""),
         handOverTimeoutMs_);
    return false;
}

// ---------------------------------------------------------------------------
// CProgrammableShaderManager

CProgrammableShaderManager::CProgrammableShaderManager(IDevice* device, IShaderHandler* handler,
                                                       bool mainThreadCreation)
    : CProgrammableShaderManager(device ? device->getFileSystem() : nullptr, handler,
                                 mainThreadCreation) {}

// A null file system is accepted; later attempts to open a file by name then end as if the file
// did not exist.
CProgrammableShaderManager::CProgrammableShaderManager(io::CFileSystem* fileSystem,
                                                       IShaderHandler* handler,
                                                       bool mainThreadCreation)
    : fileSystem_(fileSystem),
      handler_(handler),
      pakIndex_(&lessPakKey),
      mainThreadCreation_(mainThreadCreation) {}

CProgrammableShaderManager::~CProgrammableShaderManager() {
    // The index goes before its text, because its keys and file names are pointers into
    // pakIndexText_.
    pakIndex_.clear();
    pakIndexText_.reset();
    header_.reset();
    codes_.clear();
}

// The flags belong to the process, so this makes every manager able to warn again, not just this
// one.
void CProgrammableShaderManager::resetWarningsForTesting() {
    s_headerWarningLogged = false;
    s_pakIndexWarningLogged = false;
}

uint16_t CProgrammableShaderManager::removeUnusedShaders() {
    // Shaders go first, so that a code held by nothing but a removed shader can go in the same
    // call. The count returned covers shaders only.
    uint16_t removed = CShaderManager::removeUnusedShaders();
    uint32_t range = codes_.getIdRange();
    for (uint32_t id = 0; id < range; ++id) {
        codes_.remove(static_cast<uint16_t>(id), false);
    }
    return removed;
}

// A name is returned only when the alpha test has to be part of the code. If the driver has the
// feature, null is returned and one fragment code serves all compare functions; otherwise each
// function gets a code, and a pak key, of its own.
const char* CProgrammableShaderManager::codeAlphaFuncName(bool alphaTest, uint8_t func) const {
    if (!alphaTest || handler_->hasAlphaTestFeature()) {
        return nullptr;
    }
    return getCompareFuncName(func);
}

void CProgrammableShaderManager::loadShaderHeader() {
    const char* fileName = handler_->getHeaderFileName();
    // The header is optional: a bundle without one is told so below, without
    // the error of a failed open first.
    Ref<io::IReadFile> file = fileSystem_ && fileSystem_->fileExists(fileName)
                                  ? fileSystem_->createAndOpenFile(fileName)
                                  : nullptr;
    if (!file) {
        if (!s_headerWarningLogged.exchange(true)) {
            logf(ELL_WARNING, "%s not found; if you do not need one, create an empty one.",
                 fileName);
            headerLength_ = 0;
        }
        return;
    }
    int64_t size = file->getSize();
    // The upper bound leaves room for the terminator and keeps the length within the 32-bit count
    // that read returns.
    if (size < 0 || size >= INT32_MAX) {
        logf(ELL_ERROR, "error reading %s", fileName);
        headerLength_ = 0;
        return;
    }
    header_.reset(new char[static_cast<size_t>(size) + 1]);
    int32_t read = file->read(header_.get(), static_cast<uint32_t>(size));
    // A failed read gives an empty header and a short one gives the part that was read; neither is
    // reported.
    int32_t length = read < 0 ? 0 : read;
    header_[length] = 0;
    for (int32_t i = 0; i < length; ++i) {
        // The marks become real line breaks before the header is used, so the code names and pak
        // keys built from it contain the converted text.
        if (header_[i] == shaderpak::kLineEndMark) {
            header_[i] = '\n';
        }
    }
    headerLength_ = length;
}

void CProgrammableShaderManager::loadShaderPakIndex() {
    // snprintf cuts a path longer than 63 characters, so the pak directory name has to leave room
    // for the index file name.
    char path[64];
    std::snprintf(path, sizeof(path), "%s/%s", handler_->getShaderPakDirectory(),
                  shaderpak::kIndexFileName);
    Ref<io::IReadFile> file = fileSystem_ ? fileSystem_->createAndOpenFile(path) : nullptr;
    if (!file) {
        if (!s_pakIndexWarningLogged.exchange(true)) {
            logf(ELL_WARNING,
                 "%s not found; if you do not use a shader pak, provide an %s (which can be "
                 "empty in some cases)",
                 path, path);
            pakIndexRead_ = true;
        }
        return;
    }
    int64_t size = file->getSize();
    // Set before the size is checked, so an index that cannot be read is not tried again on every
    // code request.
    pakIndexRead_ = true;
    if (size < 0 || size >= INT32_MAX) {
        logf(ELL_ERROR, "error reading %s", path);
        return;
    }
    // The old entries point into the old text and must be gone before that text is replaced.
    pakIndex_.clear();
    pakIndexText_.reset(new char[static_cast<size_t>(size) + 1]);
    int32_t read = file->read(pakIndexText_.get(), static_cast<uint32_t>(size));
    // A failed read counts as an empty text and leaves the index without entries.
    size_t length = read < 0 ? 0 : static_cast<size_t>(read);
    char* text = pakIndexText_.get();
    text[length] = 0;
    file = nullptr;
    parseShaderPakIndex(text, length, pakIndex_);
}

// The entries point into the text, which must therefore stay allocated and unchanged for as long
// as the index is used. The byte at text[length] must be writable, since the last key may be
// terminated there.
void CProgrammableShaderManager::parseShaderPakIndex(char* text, size_t length, TPakIndex& index) {
    // Each line is cut in place. Every position is checked against the line's
    // end, so a malformed or truncated line is skipped and never read past.
    char* end = text + length;
    char* line = text;
    while (line < end) {
        char* newline =
            static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        char* lineEnd = newline ? newline : end;
        char* next = newline ? newline + 1 : end;
        // A line break may also be written as "\n\r"; without this step the '\r' would become the
        // first character of the next line.
        if (newline && next < end && *next == '\r') {
            ++next;
        }
        char* keyEnd = lineEnd;
        if (keyEnd > line && keyEnd[-1] == '\r') {
            --keyEnd;
        }
        char* semicolon =
            static_cast<char*>(std::memchr(line, ';', static_cast<size_t>(keyEnd - line)));
        // The two flags and their separators take four characters after the
        // first ';'; the key starts after them.
        if (semicolon && keyEnd - semicolon >= 5) {
            *semicolon = 0;
            SShaderPakEntry entry;
            // For the line "a.vert;1;0;KEY" the file name is "a.vert", preprocessed is true,
            // canDiscard is false and the key is "KEY". A line that starts with ';' has no file
            // name, and the source is then opened under the name in the code description.
            entry.fileName = semicolon == line ? nullptr : line;
            entry.preprocessed = semicolon[1] != '0';
            entry.canDiscard = semicolon[3] != '0';
            semicolon[1] = entry.preprocessed ? 1 : 0;
            semicolon[3] = entry.canDiscard ? 1 : 0;
            entry.key = semicolon + 5;
            *keyEnd = 0;
            index.emplace(entry.key, entry);
        }
        line = next;
    }
}

// Gives the code for one stage, on the main thread if that is required. When the wait times out
// the result is empty and the error slot is not written.
Ref<IShaderCode> CProgrammableShaderManager::getShaderCode(uint32_t stage,
                                                           const SShaderCodeDesc& desc,
                                                           bool alphaTest, uint8_t func,
                                                           io::IReadFile* file, void* context,
                                                           char** error) {
    if (mustHandOver()) {
        Ref<SHandOver> request(new SHandOver);
        request->manager = this;
        request->descs = &desc;
        request->stage = stage;
        request->alphaTest = alphaTest;
        request->func = func;
        request->file = file;
        request->context = context;
        request->error = error;
        if (!runOnMainThread(request.get())) {
            return {};
        }
        return request->code;
    }
    return getShaderCodeHere(stage, desc, alphaTest, func, file, context, error);
}

// Works in four steps: build the registry name and look for a known code, find the pak entry, read
// the source text, and let handler_ create the code. An empty result means failure. It must run on
// the main thread when mustHandOver() would say so, since it does not check that itself.
Ref<IShaderCode> CProgrammableShaderManager::getShaderCodeHere(uint32_t stage,
                                                               const SShaderCodeDesc& desc,
                                                               bool alphaTest, uint8_t func,
                                                               io::IReadFile* file, void* context,
                                                               char** error) {
    if (!desc.name) {
        return {};
    }
    // A length of -1 means that the header has not been read yet; 0 stands for no header.
    if (headerLength_ == -1) {
        loadShaderHeader();
    }
    const char* header = header_.get();
    int32_t headerLength = headerLength_ > 0 ? headerLength_ : 0;
    uint32_t preambleLength = 0;
    // The holder lives to the end of the function, because preambleText points into it and is
    // passed on to the handler.
    CProcessText preamble(
        handler_->makeDefinesPreamble(desc.defines, header, headerLength, &preambleLength));
    const char* preambleText = preamble.get() ? preamble.get() : "";
    if (!preamble.get()) {
        preambleLength = 0;
    }
    const char* options = handler_->getOptionsText(desc.options);
    if (!options) {
        options = "";
    }
    char separator = handler_->getLineSeparator();
    bool separated =
        shaderpak::needsSeparator(preambleText, preambleLength, separator, headerLength);
    const char* alphaFunc = codeAlphaFuncName(alphaTest, func);

    // The code's registry name.
    SExactText codeName;
    // This sum must match the appends below part by part, since append does not check the space.
    // The 4 is the length of "-at=". With a name of 6 characters, options of 2, no preamble or
    // separator, a header of 10 and a function name of 4, it is 6 + 2 + 10 + 8 = 26, and 27 bytes
    // are allocated.
    size_t nameLength = std::strlen(desc.name) + std::strlen(options) + preambleLength +
                        (separated ? 1 : 0) + static_cast<size_t>(headerLength) +
                        (alphaFunc ? 4 + std::strlen(alphaFunc) : 0);
    if (!codeName.allocate(nameLength)) {
        return {};
    }
    CProcessText codeNameHolder(codeName.text);
    codeName.append(desc.name);
    codeName.append(options);
    codeName.append(preambleText, preambleLength);
    if (separated) {
        codeName.append(&separator, 1);
    }
    if (headerLength > 0) {
        codeName.append(header, static_cast<size_t>(headerLength));
    }
    if (alphaFunc) {
        codeName.append("-at=");
        codeName.append(alphaFunc);
    }
    // A vertex and a fragment source may carry the same name: the registry
    // keeps the stages apart, or a fragment request would answer the vertex
    // code of that name.
    const std::string registryName = std::string(codeName.text) + (stage != 0 ? "\n#frag" : "");
    // A hit is decided by the name alone: a file passed in by the caller is not read, and context
    // and error are left unused.
    if (Ref<IShaderCode> known = codes_.find(registryName.c_str())) {
        return known;
    }

    if (!pakIndexRead_) {
        loadShaderPakIndex();
    }
    const SShaderPakEntry* pakEntry = nullptr;
    {
        // The first call has no buffer and only measures the key; the second writes it. Both need
        // the same arguments, or the key might not fit the space allocated.
        size_t keyLength =
            shaderpak::formatPakKey(nullptr, 0, desc.name, stage, options, preambleText,
                                    preambleLength, separator, header, headerLength, alphaFunc);
        SExactText key;
        if (!key.allocate(keyLength)) {
            return {};
        }
        CProcessText keyHolder(key.text);
        shaderpak::formatPakKey(key.text, keyLength + 1, desc.name, stage, options, preambleText,
                                preambleLength, separator, header, headerLength, alphaFunc);
        auto found = pakIndex_.find(key.text);
        if (found != pakIndex_.end()) {
            // Points into the index, so the index must not be changed until the handler has
            // returned.
            pakEntry = &found->second;
        }
    }

    // A file given by the caller is used as it is, even if the pak entry names another one.
    Ref<io::IReadFile> source(file);
    if (!source) {
        const char* tried = pakEntry && pakEntry->fileName && pakEntry->fileName[0]
                                ? pakEntry->fileName
                                : desc.name;
        source = fileSystem_ ? fileSystem_->createAndOpenFile(tried) : nullptr;
        if (!source) {
            logf(ELL_ERROR, "shader file not found: %s", tried);
            if (error) {
                putError(error, core::formatToProcessBuffer("file not found: %s", tried));
            }
            return {};
        }
    }
    const char* fileName = source->getFileName();
    // The path is copied because the file, which may own the name, is released before the handler
    // gets the path.
    SExactText path;
    if (!path.allocate(std::strlen(fileName ? fileName : ""))) {
        return {};
    }
    CProcessText pathHolder(path.text);
    path.append(fileName ? fileName : "");
    int64_t size = source->getSize();
    CProcessText text;
    // A size outside this range leaves the text null, and the next test then fails without reading
    // anything.
    if (size >= 0 && size < INT32_MAX) {
        text.reset(static_cast<char*>(core::allocProcessBuffer(static_cast<uint32_t>(size) + 1)));
    }
    // Unlike the header, a source that is read only in part is an error.
    if (!text.get() || source->read(text.get(), static_cast<uint32_t>(size)) != size) {
        logf(ELL_ERROR, "error reading %s", path.text);
        if (error) {
            putError(error, core::formatToProcessBuffer("error reading %s", path.text));
        }
        return {};
    }
    text.get()[size] = 0;
    source = nullptr;

    IShaderCode* created =
        handler_->createShaderCode(stage, text.get(), static_cast<uint32_t>(size), path.text,
                                   codeName.text, desc, preambleText, preambleLength, header,
                                   headerLength, alphaTest, func, pakEntry, context, error);
    if (!created) {
        return {};
    }
    Ref<IShaderCode> code = adopt(created);
    // The code is returned whether or not the registry takes it; one that is not registered is
    // built again on the next request.
    codes_.insert(registryName.c_str(), code.get());
    return code;
}

// Joins name, options and defines of both stages, then the alpha test and the varyings. With
// "a.vert" defining A as 1 and a plain "a.frag", the result is "a.vertA1a.frag"; interleaved
// varyings x and y add "-tf=Ixy". The compare function is included even if the driver has the
// alpha test feature, because the shader differs although its codes do not.
std::string CProgrammableShaderManager::makeShaderName(
    const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func, bool interleaved,
    const core::SConstStringArray& varyings) const {
    std::string name;
    for (int stage = 0; stage < 2; ++stage) {
        name += descs[stage].name ? descs[stage].name : "";
        if (descs[stage].options) {
            name += descs[stage].options;
        }
        for (const auto& [define, value] : descs[stage].defines) {
            name += define;
            name += value;
        }
    }
    if (alphaTest) {
        name += "-at=";
        name += getCompareFuncName(func);
    }
    if (varyings.size() != 0) {
        name += "-tf=";
        name += interleaved ? 'I' : 'S';
        for (uint32_t i = 0; i < varyings.size(); ++i) {
            const char* varying = varyings[i].c_str();
            name += varying ? varying : "";
        }
    }
    return name;
}

Ref<IShader> CProgrammableShaderManager::createShaderForCodes(
    const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func, bool interleaved,
    core::SConstStringArray& varyings, core::SConstStringArray& semantics,
    io::IReadFile* const* files, void* const* contexts, char** const* errors, char** linkError) {
    std::string name = makeShaderName(descs, alphaTest, func, interleaved, varyings);
    SExactText text;
    if (!text.allocate(name.size())) {
        return {};
    }
    // Keeps the name alive until createShader returns, which includes the wait for the main
    // thread.
    CProcessText holder(text.text);
    text.append(name.c_str(), name.size());
    return createShader(text.text, descs, alphaTest, func, interleaved, varyings, semantics, files,
                        contexts, errors, linkError);
}

// Returns the registered shader of that name or builds one. Unless the name is null or already
// registered on entry, varyings and semantics are used up: the caller finds both empty, even after
// a failure.
Ref<IShader> CProgrammableShaderManager::createShader(
    const char* name, const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func,
    bool interleaved, core::SConstStringArray& varyings, core::SConstStringArray& semantics,
    io::IReadFile* const* files, void* const* contexts, char** const* errors, char** linkError) {
    if (!name) {
        return {};
    }
    if (Ref<IShader> known = shaders_.find(name); known && known->getId() != IShader::kNoId) {
        return known;
    }
    if (mustHandOver()) {
        Ref<SHandOver> request(new SHandOver);
        request->manager = this;
        request->name = name;
        request->descs = descs;
        request->alphaTest = alphaTest;
        request->func = func;
        request->interleaved = interleaved;
        // Moved rather than copied, so that the request holds these handles and the main thread
        // can release them after the build.
        request->varyings = std::move(varyings);
        request->semantics = std::move(semantics);
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
        request->files = files;
        request->contexts = contexts;
        request->errors = errors;
        request->linkError = linkError;
        if (!runOnMainThread(request.get())) {
            return {};
        }
        return request->shader;
    }
    return createShaderHere(name, descs, alphaTest, func, interleaved, varyings, semantics, files,
                            contexts, errors, linkError);
}

Ref<IShader> CProgrammableShaderManager::createShaderHere(
    const char* name, const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func,
    bool interleaved, core::SConstStringArray& varyings, core::SConstStringArray& semantics,
    io::IReadFile* const* files, void* const* contexts, char** const* errors, char** linkError) {
    // Looked up again: on the main thread another request may have made it.
    if (Ref<IShader> known = shaders_.find(name); known && known->getId() != IShader::kNoId) {
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
        return known;
    }
    // The shader is still built without its outputs. The name is not changed, so the same request
    // finds it again.
    if (varyings.size() != 0 && !handler_->hasTransformFeedbackFeature()) {
        logf(ELL_WARNING,
             "creating shader \"%s\": ignore transform feedback output stuff, driver does not "
             "support transform feedback",
             name);
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
    }
    // The vertex code is requested without alpha test, so variants that differ only in the compare
    // function share it.
    Ref<IShaderCode> vertex =
        getShaderCodeHere(0, descs[0], false, ECF_ALWAYS, files ? files[0] : nullptr,
                          contexts ? contexts[0] : nullptr, errors ? errors[0] : nullptr);
    // The fragment code is not attempted after this, so its error slot stays as it was.
    if (!vertex) {
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
        return {};
    }
    Ref<IShaderCode> fragment = getShaderCodeHere(
        1, descs[1], alphaTest, alphaTest ? func : ECF_ALWAYS, files ? files[1] : nullptr,
        contexts ? contexts[1] : nullptr, errors ? errors[1] : nullptr);
    if (!fragment) {
        varyings = core::SConstStringArray();
        semantics = core::SConstStringArray();
        return {};
    }
    core::SConstStringArray outputNames = std::move(varyings);
    core::SConstStringArray outputSemantics = std::move(semantics);
    varyings = core::SConstStringArray();
    semantics = core::SConstStringArray();
    // Checked after both codes were made; they stay in their registry and are found by a later
    // request.
    if (outputNames.size() != outputSemantics.size()) {
        logf(ELL_ERROR,
             "creating shader %s: transform feedback varyings and semantics size mismatch", name);
        return {};
    }
    IShaderCode* codes[2] = {vertex.get(), fragment.get()};
    // The handler needs the id to make the shader, so it is fetched first; the registry entry
    // itself is made by addShader below.
    uint16_t id = shaders_.getFirstFreeId();
    IShader* created = handler_->createShader(id, name, codes, alphaTest, func, interleaved,
                                              outputNames, outputSemantics, linkError);
    if (!created) {
        return {};
    }
    Ref<IShader> shader = adopt(created);
    // An incomplete shader is dropped without being registered, so the next request for the name
    // tries again.
    if (shader->getId() == IShader::kNoId || !shader->isComplete()) {
        return {};
    }
    // Registration uses the shader's own name. The handler must have given it the name passed in,
    // or the lookups above will not find it.
    if (!addShader(shader.get())) {
        return {};
    }
    return shader;
}

}  // namespace vertix::video
