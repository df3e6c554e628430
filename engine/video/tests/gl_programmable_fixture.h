// The programmable GL driver on a real context for the tests that draw
// through it: a device whose file system mounts a sandbox's folder "pak",
// the driver made and initialised over it, shaders made from pak variants
// and the uniform values GL holds for the current shader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_test_support.h"
#include "pak_test_device.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_pak_support.h"
#include "shader_test_support.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video::test {

using TProgrammableTestDriver = CProgrammableGLDriverFinal<kTestDriverType>;

class GLProgrammableFixture : public GLDrawFixture, protected testing::ShaderSandbox {
protected:
    // The sandbox's folder name.
    explicit GLProgrammableFixture(const char* sandboxName) : sandboxName_(sandboxName) {}

    void SetUp() override {
        GLDrawFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openShaderSandbox(sandboxName_);
        if (HasFatalFailure()) {
            return;
        }
        device_ = Ref<CPakTestDevice>(new CPakTestDevice(fileSystem_.get()));
        driver = Ref<TProgrammableTestDriver>(new TProgrammableTestDriver(device_.get()));
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->initPlatform(nullptr));
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize)) << logger_->all();
    }
    void TearDown() override {
        driver = nullptr;
        drawingDriver_ = nullptr;
        device_ = nullptr;
        closeShaderSandbox();
        GLDrawFixture::TearDown();
    }

    // Adds the variant `name` whose stages read the two pak files.
    static void addShaderVariant(kqtools::ShaderPakWriter& writer, const std::string& name,
                                 const std::string& vertexFile, const std::string& fragmentFile) {
        test::addShaderVariant(writer, name, vertexFile, fragmentFile);
    }
    // The shader of the pak's variant `name` for both stages (null, or not
    // complete, where it does not build).
    Ref<IShader> createShader(const char* name) { return createPakShader(*driver, name); }
    // A one-pass renderer over the shader; parameters named as the
    // definitions are bound per draw.
    Ref<CMaterialRenderer> onePassRenderer(Ref<IShader> shader,
                                           std::vector<SShaderParameterDef> defs) {
        STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = std::move(shader);
        buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        std::vector<uint8_t> types;
        for (const SShaderParameterDef& d : defs) {
            types.push_back(d.type);
        }
        Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, types, nullptr));
        renderer->setParameterDefinitions(std::move(defs));
        return renderer;
    }
    static SShaderParameterDef def(const char* name, uint8_t valueType, uint32_t offset,
                                   uint16_t count = 1) {
        SShaderParameterDef d;
        d.name = name;
        d.valueType = valueType;
        d.arraySize = count;
        d.offset = offset;
        return d;
    }
    // The uniform's value as GL holds it for the current shader (glGetUniformfv
    // is not among the driver's entry points).
    std::vector<float> uniform(const char* name, size_t count) {
        using TGetUniform = void (*)(GLuint, GLint, GLfloat*);
        auto get = reinterpret_cast<TGetUniform>(platform::GetGLProcAddress("glGetUniformfv"));
        auto* shader = static_cast<TProgrammableTestDriver::CShader*>(driver->getCurrentShader());
        std::vector<float> v(count, -99.0f);
        if (get == nullptr || shader == nullptr) {
            ADD_FAILURE() << "no glGetUniformfv or no shader";
            return v;
        }
        const GLint loc = gl().glGetUniformLocation(shader->getGLProgram(), name);
        EXPECT_GE(loc, 0) << name;
        get(shader->getGLProgram(), loc, v.data());
        return v;
    }

    Ref<CPakTestDevice> device_;
    Ref<TProgrammableTestDriver> driver;

private:
    const char* sandboxName_;
};

}  // namespace vertix::video::test
