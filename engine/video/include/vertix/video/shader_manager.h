// The driver's shader registry. CShaderManager keeps every shader of a driver
// under its name and a 16-bit id; CProgrammableShaderManager adds the shader
// codes, finds each stage's source in the file system or through the shader
// pak index, derives the registry names of codes and shaders from what was
// asked for, and moves creation requested on other threads to the main
// thread. Compiling and linking is the shader handler's work. The driver owns
// its manager for its whole life.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/ref_counted.h"
#include "vertix/video/shader.h"
#include "vertix/video/shader_ided_collection.h"

namespace vertix {
class IDevice;
}
namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

namespace vertix::video {

class IVideoDriver;

// The description of one stage in a shader request.
struct SShaderCodeDesc {
    using TDefines = std::map<std::string, std::string>;

    // Source name: a file name, or the name part of the pak key.
    const char* name = nullptr;
    // Handler-specific options, or null.
    const char* options = nullptr;
    TDefines defines;
};

// One line of the shader pak index; the texts point into the index text.
struct SShaderPakEntry {
    const char* key = nullptr;
    // Null when the line names no file: the requested source name is opened.
    const char* fileName = nullptr;
    // F1: the source is already preprocessed.
    bool preprocessed = false;
    // F2: the stage can discard fragments.
    bool canDiscard = false;
};

// The GLSL condition under which a fragment with alpha a fails the alpha test
// against ref, and its length; null and 0 for a value outside the table.
const char* getAlphaTestDiscardCondition(uint8_t func, uint32_t* length);

// What the programmable manager asks of a shader handler (the driver's GLSL
// part). Texts answered in the process-buffer heap are freed by the caller.
class IShaderHandler {
public:
    virtual ~IShaderHandler() = default;

    virtual const char* getHeaderFileName() const = 0;
    virtual const char* getShaderPakDirectory() const = 0;
    virtual char getLineSeparator() const = 0;
    // A process-buffer text (never null on success) of the stage's define
    // lines; its length goes to outLength.
    virtual char* makeDefinesPreamble(const SShaderCodeDesc::TDefines& defines, const char* header,
                                      int32_t headerLength, uint32_t* outLength) = 0;
    virtual const char* getOptionsText(const char* options) = 0;
    // A new shader with one reference for the caller, or null. Takes over
    // both handles.
    virtual IShader* createShader(uint16_t id, const char* name, IShaderCode* const codes[2],
                                  bool alphaTest, uint8_t func, bool interleaved,
                                  core::SConstStringArray& outputNames,
                                  core::SConstStringArray& outputSemantics, char** errorSlot) = 0;
    // A new compiled code with one reference for the caller, or null. The
    // source text may be edited while the call runs and is restored.
    virtual IShaderCode* createShaderCode(uint32_t stage, char* source, uint32_t size,
                                          const char* path, const char* codeName,
                                          const SShaderCodeDesc& desc, const char* preamble,
                                          uint32_t preambleLength, const char* header,
                                          int32_t headerLength, bool alphaTest, uint8_t func,
                                          const SShaderPakEntry* pakEntry, void* context,
                                          char** errorSlot) = 0;

    // The driver features the manager's naming depends on.
    virtual bool hasAlphaTestFeature() const = 0;
    virtual bool hasTransformFeedbackFeature() const = 0;
};

namespace detail::shadermanager {
// What a shader entry keeps beside the shader.
struct SShaderProperties {
    Ref<IShaderExtension> extension;
};
}  // namespace detail::shadermanager

class CShaderManager {
public:
    using TShaderCollection =
        core::detail::SIDedCollection<IShader, uint16_t, false,
                                      detail::shadermanager::SShaderProperties>;

    CShaderManager() = default;
    virtual ~CShaderManager();
    CShaderManager(const CShaderManager&) = delete;
    CShaderManager& operator=(const CShaderManager&) = delete;

    // Stores the driver and the file system's working directory; with
    // addWorkingDirectory that directory becomes a search path as well.
    virtual void init(IVideoDriver* driver, bool addWorkingDirectory);
    // Removes every shader only the registry still holds; answers how many.
    virtual uint16_t removeUnusedShaders();
    // Makes every shader give up its GPU program and codes.
    virtual void unloadShaders();
    // A new extension object for the shader, one reference for the caller;
    // null while the material system provides none.
    virtual Ref<IShaderExtension> createShaderExtension(IShader* shader);
    // What createShaderExtension makes: the material system installs its
    // per-shader batcher here (null: none).
    using ExtensionFactory = Ref<IShaderExtension> (*)(IShader* shader);
    void setExtensionFactory(ExtensionFactory factory) { extensionFactory_ = factory; }
    ExtensionFactory getExtensionFactory() const { return extensionFactory_; }

    // Registers the shader under its own name.
    bool addShader(IShader* shader);
    bool addShaderAs(const char* name, IShader* shader);
    Ref<IShader> getShader(uint16_t id) const { return shaders_.get(id); }
    Ref<IShader> findShader(const char* name) const { return shaders_.find(name); }
    uint16_t getShaderId(const char* name) const { return shaders_.getId(name); }
    uint32_t getShaderCount() const { return shaders_.size(); }
    // The shader registered under name, or a new do-nothing shader made and
    // registered under it with the first free id. A registered shader of
    // that name is answered whatever its kind.
    Ref<IShader> getNullShader(const char* name);
    // The extension kept for the shader of id, created on first request.
    Ref<IShaderExtension> getShaderExtension(uint16_t id);
    // Drops the driver's current material binding, then every extension object
    // only its entry still holds; answers how many went.
    uint16_t releaseUnusedShaderExtensions();
    void addSearchPath(const char* path, bool atFront);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    const std::string& getWorkingDirectory() const { return workingDirectory_; }
    IVideoDriver* getDriver() const { return driver_; }

protected:
    // The file system whose working directory init reads; null: none.
    virtual io::CFileSystem* getFileSystem() const { return nullptr; }

    TShaderCollection shaders_;
    IVideoDriver* driver_ = nullptr;
    ExtensionFactory extensionFactory_ = nullptr;
    std::vector<std::string> searchPaths_;
    std::string workingDirectory_ = ".";
};

class CProgrammableShaderManager : public CShaderManager {
public:
    // How long a request made on another thread waits for the main thread
    // before it gives up (milliseconds).
    static constexpr uint32_t kDefaultHandOverTimeoutMs = 30000;

    // The device is only used to reach its file system.
    CProgrammableShaderManager(IDevice* device, IShaderHandler* handler, bool mainThreadCreation);
    // With a file system of the caller's (tests and tools without a device).
    CProgrammableShaderManager(io::CFileSystem* fileSystem, IShaderHandler* handler,
                               bool mainThreadCreation);
    ~CProgrammableShaderManager() override;

    uint16_t removeUnusedShaders() override;

    // The shader of that registry name, created from the two stage
    // descriptions when it is not registered yet. Null on failure. When the
    // shader is not found, varyings and semantics are taken over.
    Ref<IShader> createShader(const char* name, const SShaderCodeDesc descs[2], bool alphaTest,
                              uint8_t func, bool interleaved, core::SConstStringArray& varyings,
                              core::SConstStringArray& semantics,
                              io::IReadFile* const* files = nullptr,
                              void* const* contexts = nullptr, char** const* errors = nullptr,
                              char** linkError = nullptr);
    // As createShader, under the name derived from the request.
    Ref<IShader> createShaderForCodes(const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func,
                                      bool interleaved, core::SConstStringArray& varyings,
                                      core::SConstStringArray& semantics,
                                      io::IReadFile* const* files = nullptr,
                                      void* const* contexts = nullptr,
                                      char** const* errors = nullptr, char** linkError = nullptr);
    // The code of one stage, found or created.
    Ref<IShaderCode> getShaderCode(uint32_t stage, const SShaderCodeDesc& desc, bool alphaTest,
                                   uint8_t func, io::IReadFile* file = nullptr,
                                   void* context = nullptr, char** error = nullptr);

    // The registry name of a shader request (a std::string for callers; the
    // manager itself builds it in the process buffer).
    std::string makeShaderName(const SShaderCodeDesc descs[2], bool alphaTest, uint8_t func,
                               bool interleaved, const core::SConstStringArray& varyings) const;

    Ref<IShaderCode> findShaderCode(const char* name) const { return codes_.find(name); }
    uint32_t getShaderCodeCount() const { return codes_.size(); }
    const std::map<const char*, SShaderPakEntry, bool (*)(const char*, const char*)>& getPakIndex()
        const {
        return pakIndex_;
    }
    bool isPakIndexRead() const { return pakIndexRead_; }
    const char* getHeader() const { return header_.get(); }
    int32_t getHeaderLength() const { return headerLength_; }
    void setHandOverTimeout(uint32_t milliseconds) { handOverTimeoutMs_ = milliseconds; }

    using TPakIndex = std::map<const char*, SShaderPakEntry, bool (*)(const char*, const char*)>;
    // Cuts an index text of length bytes (NUL-terminated after them) into
    // lines in place and adds their entries to index; a key already there
    // keeps its first entry. Malformed and truncated lines are skipped.
    static void parseShaderPakIndex(char* text, size_t length, TPakIndex& index);
    // The index's order: byte-wise, as strcmp compares.
    static bool lessPakKey(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

    // For tests: forgets that the missing-file warnings were logged.
    static void resetWarningsForTesting();

protected:
    io::CFileSystem* getFileSystem() const override { return fileSystem_; }

private:
    struct SHandOver;

    Ref<IShader> createShaderHere(const char* name, const SShaderCodeDesc descs[2], bool alphaTest,
                                  uint8_t func, bool interleaved, core::SConstStringArray& varyings,
                                  core::SConstStringArray& semantics, io::IReadFile* const* files,
                                  void* const* contexts, char** const* errors, char** linkError);
    Ref<IShaderCode> getShaderCodeHere(uint32_t stage, const SShaderCodeDesc& desc, bool alphaTest,
                                       uint8_t func, io::IReadFile* file, void* context,
                                       char** error);
    bool mustHandOver() const;
    bool runOnMainThread(SHandOver* request);
    void loadShaderHeader();
    void loadShaderPakIndex();
    // The alpha-function name that code names and pak keys carry, or null.
    const char* codeAlphaFuncName(bool alphaTest, uint8_t func) const;

    using TCodeCollection = core::detail::SIDedCollection<IShaderCode, uint16_t>;

    io::CFileSystem* fileSystem_;
    TCodeCollection codes_;
    IShaderHandler* handler_;
    std::unique_ptr<char[]> header_;
    int32_t headerLength_ = -1;
    std::unique_ptr<char[]> pakIndexText_;
    std::map<const char*, SShaderPakEntry, bool (*)(const char*, const char*)> pakIndex_;
    bool pakIndexRead_ = false;
    bool mainThreadCreation_;
    uint32_t handOverTimeoutMs_ = kDefaultHandOverTimeoutMs;
};

}  // namespace vertix::video
