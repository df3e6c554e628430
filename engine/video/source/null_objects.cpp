/*
 * Supplies the null driver's buffers and shaders. A buffer is cloned by building another null
 * buffer on the same driver, and getNullShader answers a name with the shader already registered
 * for it or registers a new one on a miss.
 */
#include "vertix/video/null_objects.h"

#include "vertix/video/shader_manager.h"

namespace vertix::video {

Ref<IBuffer> CNullBuffer::cloneImpl(const SDescription& description) {
    return Ref<IBuffer>(new CNullBuffer(driver_, description));
}

namespace {
// The array is shared by both base constructor arguments, one per thread, and emptied on each call
// so nothing left in it carries over to the next shader.
core::SConstStringArray& noNullShaderOutputs() {
    thread_local core::SConstStringArray none;
    none = core::SConstStringArray();
    return none;
}
}  // namespace

CNullShader::CNullShader(uint16_t id, const char* name, IVideoDriver* driver)
    : IShader(id, name, driver, false, 7, false, noNullShaderOutputs(), noNullShaderOutputs()),
      currentId_(id) {
    vertexAttributeMask_ = 1;
}

void CNullShader::deserializeAttributes(io::IAttributes* attributes) {
    IShader::deserializeAttributes(attributes);
    // Runs after the base call, so that currentId_ follows whatever id_ holds by then.
    currentId_ = id_;
    changed_ = false;
}

Ref<IShader> CShaderManager::getNullShader(const char* name) {
    if (name == nullptr) {
        return {};
    }
    const uint16_t id = shaders_.getId(name);
    if (id != TShaderCollection::kInvalidId) {
        return shaders_.get(id);
    }
    Ref<IShader> shader(new CNullShader(shaders_.getFirstFreeId(), name, driver_));
    // Another thread may have registered the name in the meantime; its
    // shader is the one answered then.
    if (shaders_.insert(shader->getName(), shader.get()) == TShaderCollection::kInvalidId) {
        return shaders_.find(name);
    }
    return shader;
}

}  // namespace vertix::video
