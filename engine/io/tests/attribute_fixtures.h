// Test doubles for the attribute tests: a driver that only owns a texture
// manager, and a texture that reports its destruction.
#pragma once

#include <string>

#include "../../video/tests/stub_driver.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::io::testing {

using TestDriver = video::test::CStubDriver;

class TestTexture : public video::ITexture {
public:
    TestTexture(const char* name, bool* destroyed = nullptr)
        : ITexture(name), destroyed_(destroyed) {}
    ~TestTexture() override {
        if (destroyed_ != nullptr) {
            *destroyed_ = true;
        }
    }

private:
    bool* destroyed_;
};

// A texture registered with the driver's manager as read from `file`.
inline boost::intrusive_ptr<video::ITexture> registerTestTexture(TestDriver& driver,
                                                                 const char* name, const char* file,
                                                                 bool* destroyed = nullptr) {
    boost::intrusive_ptr<video::ITexture> texture(new TestTexture(name, destroyed));
    driver.getTextureManager()->registerTexture(texture.get(), file);
    return texture;
}

}  // namespace vertix::io::testing
