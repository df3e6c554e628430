// The rendering framework: it creates the main OpenGL ES context (the API
// chosen from the creation settings), the spare contexts in its share group
// that worker threads borrow, and the views of the screens. The shell's
// delegate owns it; it owns every context it made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class GLContext;
}

namespace kqf {

struct CreationSettings;
struct PlatformInfo;
class GenericGLView;

class GLRenderingFramework {
public:
    // A framework with its contexts, or null (after "Error while creating
    // OpenGL context....") when no context of an allowed API can be made.
    // With neither the ES 1.1 nor the ES 2.0 bit in `graphicsApi` it answers
    // a framework without a context.
    static std::unique_ptr<GLRenderingFramework> GetRenderingFrameworkWith(
        CreationSettings* settings, PlatformInfo* info);
    ~GLRenderingFramework();
    GLRenderingFramework(const GLRenderingFramework&) = delete;
    GLRenderingFramework& operator=(const GLRenderingFramework&) = delete;

    // A new, not yet initialised view: a MainGLView for the main screen, a
    // GenericGLView for any other. The caller owns it.
    GenericGLView* NewView(bool isMainScreen);

    platform::GLContext* GetContext() const { return mContext.get(); }
    int32_t GetSpareContextCount() const { return static_cast<int32_t>(mSpares.size()); }

private:
    GLRenderingFramework() = default;
    bool InitWith(CreationSettings* settings, PlatformInfo* info);

    std::unique_ptr<platform::GLContext> mContext;
    std::vector<std::unique_ptr<platform::GLContext>> mSpares;
};

}  // namespace kqf
