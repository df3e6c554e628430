// The GLSL shader handler of the programmable drivers (T = 8 for OpenGL ES
// 2.0, T = 16 for OpenGL ES 3.0). It assembles each stage's source (version
// line, option defines, header, defines, alpha-test macros, the source),
// compiles it into a shader code, links two codes into a shader and turns the
// program's active attributes and uniforms into the shader's tables. It is
// the first base of the programmable driver, which answers the hooks below
// (options, features, creation parameters); the shader manager reaches it
// through IShaderHandler.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video {

class IVideoDriver;
struct SGLSLSourceList;

// Reads one "#define NAME VALUE" line at the head of text (after white space
// and // comments) into name and value; answers where the next call goes on,
// or null when text does not go on with a define line.
const char* parseDefineLine(const char* text, std::string* name, std::string* value);

// The semantic a vertex-attribute name stands for (case and brackets
// ignored), or EVA_NONE.
uint8_t findVertexAttributeSemantic(const char* name);

template <uint32_t T>
class CGLSLShaderHandler : public IShaderHandler {
public:
    static constexpr bool kIsES3 = T == 16;

    class CShaderCode : public IShaderCode {
    public:
        CShaderCode(uint32_t stage, const char* name, IVideoDriver* driver, bool canDiscard);
        ~CShaderCode() override;

        void serializeAttributes(io::IAttributes* attributes) const override;
        void deserializeAttributes(io::IAttributes* attributes) override;
        // False when already compiled or when the compile failed (its log
        // goes to the log and to the error slot).
        bool compile(char** errorSlot);

        uint32_t getGLShader() const { return glShader_; }
        void setGLShader(uint32_t shader) { glShader_ = shader; }

    private:
        IVideoDriver* driver_;
        uint32_t glShader_ = 0;
        int16_t binarySlot_ = -1;
    };

    class CShader : public IShader {
    public:
        CShader(CGLSLShaderHandler* handler, uint16_t id, const char* name, IVideoDriver* driver,
                IShaderCode* const codes[2], bool alphaTest, uint8_t func, bool interleaved,
                core::SConstStringArray& outputNames, core::SConstStringArray& outputSemantics);
        ~CShader() override;

        void serializeAttributes(io::IAttributes* attributes) const override;
        void deserializeAttributes(io::IAttributes* attributes) override;
        void unload() override;

        bool link(const char* binaryKey, char** errorSlot);
        void prepare();
        uint32_t getGLProgram() const { return glProgram_; }
        void setGLProgram(uint32_t program) {
            glProgram_ = program;
            sentUniforms_.clear();
            programStamp_ = takeChangeStamp();
        }
        // Taken again whenever the program is replaced: a new program holds
        // none of the uniforms the old one was sent.
        uint64_t getProgramStamp() const { return programStamp_; }
        // Whether `bytes` at uniform `location` are what was last sent to the
        // program in the driver's same `epoch`; when not, they are noted as
        // sent now. Values over 64 bytes are never remembered.
        // A vector or a matrix already held at its location in this epoch
        // is answered here: the call into the general check cost as much
        // as the check on every draw's uniforms.
        bool isUniformSent(uint32_t epoch, int32_t location, const void* bytes, uint32_t size) {
            if (epoch == sentEpoch_ && location >= 0 &&
                static_cast<size_t>(location) < sentUniforms_.size()) {
                SSentUniform& sent = sentUniforms_[static_cast<size_t>(location)];
                if (sent.size == size && size == 64) {
                    return sameOrNoted<64>(sent, bytes);
                }
                if (sent.size == size && size == 16) {
                    return sameOrNoted<16>(sent, bytes);
                }
            }
            return isUniformSentElsewhere(epoch, location, bytes, size);
        }
        // Notes a matrix sent to `location` without the check above, so
        // that the check knows it afterwards.
        void noteMatrixSent(uint32_t epoch, int32_t location, const float* matrix) {
            if (epoch == sentEpoch_ && location >= 0 &&
                static_cast<size_t>(location) < sentUniforms_.size()) {
                SSentUniform& sent = sentUniforms_[static_cast<size_t>(location)];
                sent.size = 64;
                std::memcpy(sent.bytes, matrix, 64);
                return;
            }
            isUniformSentElsewhere(epoch, location, matrix, 64);
        }
        CShaderCode* getCode(uint32_t stage) const { return codes_[stage & 1].get(); }
        const uint16_t* getAttributeLinkTable() const {
            return static_cast<const uint16_t*>(parameterData_);
        }
        void freeTables();
        void addFlags(uint16_t bits) { flags_ |= bits; }

    private:
        struct SActive;
        bool buildTables(SActive* attributes, int32_t attributeCount, SActive* uniforms,
                         int32_t uniformCount, const uint32_t* outputTypes, int32_t outputCount);

        CGLSLShaderHandler* handler_;
        Ref<CShaderCode> codes_[2];
        void* tableBlock_ = nullptr;
        uint32_t glProgram_ = 0;
        // The bytes last sent to each uniform location, for one epoch of
        // the driver: another hand on the context starts a new one.
        struct SSentUniform {
            uint32_t size = 0;
            uint8_t bytes[64];
        };
        std::vector<SSentUniform> sentUniforms_;
        template <uint32_t N>
        static bool sameOrNoted(SSentUniform& sent, const void* bytes) {
            if (std::memcmp(sent.bytes, bytes, N) == 0) {
                return true;
            }
            std::memcpy(sent.bytes, bytes, N);
            return false;
        }
        bool isUniformSentElsewhere(uint32_t epoch, int32_t location, const void* bytes,
                                    uint32_t size);
        uint32_t sentEpoch_ = 0;
        uint64_t programStamp_ = takeChangeStamp();
        int16_t binarySlot_ = -1;
    };

    CGLSLShaderHandler() = default;
    ~CGLSLShaderHandler() override = default;

    // IShaderHandler
    const char* getHeaderFileName() const override { return "glsl.config"; }
    const char* getShaderPakDirectory() const override { return "GLSL"; }
    char getLineSeparator() const override { return '\n'; }
    char* makeDefinesPreamble(const SShaderCodeDesc::TDefines& defines, const char* header,
                              int32_t headerLength, uint32_t* outLength) override;
    const char* getOptionsText(const char*) override { return ""; }
    IShader* createShader(uint16_t id, const char* name, IShaderCode* const codes[2],
                          bool alphaTest, uint8_t func, bool interleaved,
                          core::SConstStringArray& outputNames,
                          core::SConstStringArray& outputSemantics, char** errorSlot) override;
    IShaderCode* createShaderCode(uint32_t stage, char* source, uint32_t size, const char* path,
                                  const char* codeName, const SShaderCodeDesc& desc,
                                  const char* preamble, uint32_t preambleLength, const char* header,
                                  int32_t headerLength, bool alphaTest, uint8_t func,
                                  const SShaderPakEntry* pakEntry, void* context,
                                  char** errorSlot) override;

    // Reads the context's shading-language version (major * 100 + minor) and
    // logs what it offers; 0 when the context cannot run GLSL.
    uint32_t setup(uint32_t contextVersion);
    uint32_t getShadingLanguageVersion() const { return shadingLanguageVersion_; }
    // This platform keeps no program binaries: the cache never opens.
    bool openProgramBinaryCache(const char* extensions, const char* version, const char* renderer,
                                const char* vendor);
    void dropProgramBinaries() {}

    int32_t maxVertexAttributes = 0;
    uint8_t cachedDivisors[30] = {};

    // The driver's answers. Only getShaderDriver must be given: the others
    // read the driver's option word, flags, feature set and device.
    bool hasAlphaTestFeature() const override;
    bool hasTransformFeedbackFeature() const override;

protected:
    virtual IVideoDriver* getShaderDriver() const = 0;
    virtual uint32_t getShaderDriverOptions() const;
    // The material warm-up runs: shaders are not relinked while it does.
    virtual bool isMaterialWarmUpRunning() const;
    // The creation parameters' shading-language version (negative: 100) and
    // optional language text.
    virtual int32_t getCreationShadingLanguageVersion() const;
    virtual const char* getCreationShadingLanguageText() const;
    // One of the program-binary extensions is present.
    virtual bool hasProgramBinaryExtension() const { return false; }

private:
    bool buildSourceList(SGLSLSourceList& list, uint32_t stage, char* source, const char* path,
                         const SShaderCodeDesc& desc, const char* preamble, const char* header,
                         int32_t headerLength, bool alphaTest, uint8_t func,
                         const SShaderPakEntry* pakEntry);

    uint32_t shadingLanguageVersion_ = 0;
};

extern template class CGLSLShaderHandler<8>;
extern template class CGLSLShaderHandler<16>;

}  // namespace vertix::video
