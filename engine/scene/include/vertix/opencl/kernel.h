// The base of the processor kernels: small data-parallel programs run four
// work items at a time over particle data and vertex streams. A kernel has a
// table of named, typed arguments and launches over one or two buffers or over
// the vertex streams of a mesh buffer; the launch bodies are the derived
// kernel's. Kernels are created by name through CKernelRegistry.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/opencl/kernel_registry.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class CMeshBuffer;
}

namespace vertix::opencl {

// Argument type numbers of setArgument (1-54 come in groups of six widths:
// 1, 2, 3, 4, 8 and 16 components).
enum E_KERNEL_ARGUMENT_TYPE : uint8_t {
    EKAT_BOOL = 0,
    EKAT_INT = 25,
    EKAT_INT2 = 26,
    EKAT_INT3 = 27,
    EKAT_INT4 = 28,
    EKAT_FLOAT = 49,
    EKAT_FLOAT2 = 50,
    EKAT_FLOAT3 = 51,
    EKAT_FLOAT4 = 52,
    EKAT_MATRIX2 = 55,
    EKAT_MATRIX3 = 56,
    EKAT_MATRIX4 = 57,
    EKAT_BUFFER = 58,
    EKAT_HANDLE = 59,
    EKAT_HANDLE2 = 60,
};

// One named, typed argument. Values the kernel holds itself (qualifier 0 or
// 2) are stored four lanes wide: an N-component value as N groups of four
// equal 32-bit lanes. Other arguments are copied as they are.
struct SKernelArgument {
    const char* name;  // interned: compared by address
    uint8_t type;
    uint32_t addressQualifier;
    void* storage;
};

// A stream the kernel reads from a mesh buffer: which attribute, what it must
// look like, and where its data pointer and stride go.
struct SKernelStreamBinding {
    uint16_t attribute;
    uint16_t type;
    void** dataSlot;
    uint32_t* strideSlot;
    uint32_t componentCount;
};

class IKernel : public IRefCounted {
public:
    static constexpr uint16_t kNoArgument = 0xFFFF;
    enum { EKF_COMMIT_ARGUMENTS = 1 };

    // Index of the argument named by the interned `name`, kNoArgument if none.
    uint16_t findArgument(const char* name) const;
    // False for a wrong index or type; 8- and 16-wide values are refused.
    bool setArgument(uint32_t index, const void* value, uint32_t type);

    bool runOnBuffer(void* buffer, uint32_t itemCount);
    // Answers the end-of-use hook's result.
    bool runOnTwoBuffers(void* first, void* second, uint32_t itemCount);
    // Fails when a bound stream is missing or differs in type or component
    // count; every buffer mapped is unmapped again, also after a failure.
    bool runOnStreams(scene::CMeshBuffer* meshBuffer, uint32_t byteOffset, void* base,
                      uint32_t itemCount);
    bool runMasked(void* first, void* second, uint32_t byteMask, void* third, void* fourth) {
        return launchMasked(first, second, byteMask, third, fourth);
    }

    // Bytes of one group of four work items of the kernel's data.
    uint32_t getElementStride() const { return elementStride_; }
    uint32_t getWorkGroupCount() const { return workGroupCount_; }
    uint32_t getItemCount() const { return itemCount_; }
    uint32_t getFlags() const { return flags_; }

protected:
    IKernel() = default;
    // Also runs when the last reference goes, with an item count of 0.
    virtual bool endOfUse(uint32_t itemCount) {
        (void)itemCount;
        return true;
    }
    virtual void commitArguments() {}
    virtual void launchOnBuffer() {}
    virtual void launchOnTwoBuffers() {}
    virtual void launchOnStreams() {}
    virtual bool launchMasked(void* first, void* second, uint32_t byteMask, void* third,
                              void* fourth) {
        (void)first, (void)second, (void)byteMask, (void)third, (void)fourth;
        return false;
    }
    void onLastRelease() override { endOfUse(0); }

    void** firstBufferSlot_ = nullptr;
    void** secondBufferSlot_ = nullptr;
    void** baseSlot_ = nullptr;
    uint32_t workGroupCount_ = 0;
    uint32_t itemCount_ = 0;
    uint32_t launchWord_ = 0;
    uint32_t elementStride_ = 0;
    std::vector<SKernelArgument> arguments_;
    std::vector<SKernelStreamBinding> streams_;
    uint32_t flags_ = 0;

private:
    void commitIfNeeded();
};

}  // namespace vertix::opencl
