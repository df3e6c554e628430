/*
 * Sets kernel arguments and starts kernels over one buffer, two buffers or the vertex streams of a
 * mesh. setArgument writes values into each argument's storage and raises a flag when a buffer
 * argument changes; the run methods commit such changes once before launching. Each run method
 * also fills its pointer slots and derives a work group count at four items per group.
 */
#include "vertix/opencl/kernel.h"

#include <cstring>

#include "vertix/opencl/sampler.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::opencl {

// Gives the index of the first argument with this name, so a later duplicate is not found;
// kNoArgument doubles as the search limit and the answer for a miss.
uint16_t IKernel::findArgument(const char* name) const {
    for (size_t i = 0; i < arguments_.size() && i < kNoArgument; ++i) {
        if (arguments_[i].name == name) {
            return uint16_t(i);
        }
    }
    return kNoArgument;
}

namespace {

// Copies `components` 32-bit values, each into four consecutive lanes.
void kernelStoreFourWide(void* storage, const void* value, uint32_t components) {
    // Sixteen lanes hold at most four components. Two components a and b become a a a a b b b b,
    // so storage needs 32 bytes.
    uint32_t lanes[16];
    for (uint32_t c = 0; c < components; ++c) {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(value) + 4 * c, 4);
        for (uint32_t l = 0; l < 4; ++l) {
            lanes[4 * c + l] = v;
        }
    }
    std::memcpy(storage, lanes, 16 * components);
}

bool kernelAcceptsWithoutStoring(uint32_t type) {
    return type <= 4 || (type >= 7 && type <= 10) || (type >= 13 && type <= 16) ||
           (type >= 19 && type <= 22) || (type >= 31 && type <= 34) || (type >= 37 && type <= 40) ||
           (type >= 43 && type <= 46) || (type >= EKAT_MATRIX2 && type <= EKAT_MATRIX4);
}

}  // namespace

bool IKernel::setArgument(uint32_t index, const void* value, uint32_t type) {
    if (index >= arguments_.size() || type != arguments_[index].type || value == nullptr) {
        return false;
    }
    SKernelArgument& a = arguments_[index];
    // Arguments with any qualifier other than 0 and 2 are stored as they are, in their natural
    // size; the rest go through the switch, where numbers are widened to four lanes.
    if (a.addressQualifier != 0 && a.addressQualifier != 2) {
        if (type == EKAT_BUFFER) {
            flags_ |= EKF_COMMIT_ARGUMENTS;
        }
        if (a.storage != nullptr) {
            std::memcpy(a.storage, value, cpp::getParameterSize(int32_t(type)));
        }
        return true;
    }
    uint32_t components = 0;
    switch (type) {
        case EKAT_INT:
        case EKAT_FLOAT:
            components = 1;
            break;
        case EKAT_INT2:
        case EKAT_FLOAT2:
            components = 2;
            break;
        case EKAT_INT3:
        case EKAT_FLOAT3:
            components = 3;
            break;
        case EKAT_INT4:
        case EKAT_FLOAT4:
            components = 4;
            break;
        case EKAT_BUFFER:
            flags_ |= EKF_COMMIT_ARGUMENTS;
            [[fallthrough]];
        case EKAT_HANDLE:
        case EKAT_HANDLE2:
            if (a.storage != nullptr) {
                std::memcpy(a.storage, value, 8);
            }
            return true;
        default:
            // These types report success although nothing is written; any other type left over is
            // refused.
            return kernelAcceptsWithoutStoring(type);
    }
    if (a.storage != nullptr) {
        kernelStoreFourWide(a.storage, value, components);
    }
    return true;
}

void IKernel::commitIfNeeded() {
    if (flags_ & EKF_COMMIT_ARGUMENTS) {
        // The flag is cleared before the commit, so a request raised while committing survives for
        // the next run.
        flags_ &= ~uint32_t(EKF_COMMIT_ARGUMENTS);
        commitArguments();
    }
}

bool IKernel::runOnBuffer(void* buffer, uint32_t itemCount) {
    if (firstBufferSlot_ != nullptr) {
        *firstBufferSlot_ = buffer;
    }
    commitIfNeeded();
    // Rounds up to groups of four: 10 items give 3 groups and 0 items give 0. The 64-bit sum keeps
    // counts near the 32-bit limit from wrapping.
    workGroupCount_ = uint32_t((uint64_t(itemCount) + 3) / 4);
    launchOnBuffer();
    return true;
}

bool IKernel::runOnTwoBuffers(void* first, void* second, uint32_t itemCount) {
    // Slots are optional, and both are filled before the commit and the launch.
    if (firstBufferSlot_ != nullptr) {
        *firstBufferSlot_ = first;
    }
    if (secondBufferSlot_ != nullptr) {
        *secondBufferSlot_ = second;
    }
    commitIfNeeded();
    workGroupCount_ = uint32_t((uint64_t(itemCount) + 3) / 4);
    launchOnTwoBuffers();
    return endOfUse(itemCount);
}

bool IKernel::runOnStreams(scene::CMeshBuffer* meshBuffer, uint32_t byteOffset, void* base,
                           uint32_t itemCount) {
    if (meshBuffer == nullptr || !meshBuffer->streams) {
        return false;
    }
    std::vector<video::IBuffer*> mapped;
    bool ok = true;
    for (const SKernelStreamBinding& binding : streams_) {
        const uint8_t at = meshBuffer->streams->findStream(binding.attribute);
        // 255 stands for an attribute that the mesh does not have.
        if (at == 255 || at >= meshBuffer->streams->getStreamCount()) {
            ok = false;
            break;
        }
        video::SVertexStream& s = meshBuffer->streams->getStream(at);
        // The stream must match the binding in type and component count exactly; no conversion
        // takes place.
        if (s.type != binding.type || s.count != binding.componentCount || !s.buffer) {
            ok = false;
            break;
        }
        video::IBuffer* buffer = s.buffer.get();
        void* data = buffer->map(video::EBMA_READ_WRITE, 0, buffer->getSize(), 0);
        if (data == nullptr) {
            ok = false;
            break;
        }
        // Recorded right after mapping, so a failure at a later binding still gets this buffer
        // unmapped. A buffer shared by two bindings is mapped twice and listed twice.
        mapped.push_back(buffer);
        if (binding.dataSlot != nullptr) {
            *binding.dataSlot = static_cast<uint8_t*>(data) + s.offset + byteOffset;
        }
        if (binding.strideSlot != nullptr) {
            *binding.strideSlot = s.stride;
        }
    }
    // One failed binding cancels the launch, though slots filled for earlier bindings keep their
    // new values.
    if (ok) {
        commitIfNeeded();
        if (baseSlot_ != nullptr) {
            *baseSlot_ = base;
        }
        workGroupCount_ = uint32_t((uint64_t(itemCount) + 3) / 4);
        itemCount_ = itemCount;
        launchWord_ = 0;
        launchOnStreams();
    }
    // Unmapping comes after the launch call because the data slots point into the mapped memory.
    for (video::IBuffer* buffer : mapped) {
        buffer->unmap();
    }
    return ok;
}

}  // namespace vertix::opencl
