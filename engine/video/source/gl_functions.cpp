#include "vertix/video/gl_functions.h"

#include <cstring>

#include "platform/gl_context.h"

namespace vertix::video {

bool SGLFunctions::load() {
#define VERTIX_GL_LOAD(name, type) name = reinterpret_cast<type>(platform::GetGLProcAddress(#name));
    VERTIX_GL_FUNCTIONS(VERTIX_GL_LOAD)
#undef VERTIX_GL_LOAD
    // The ES 2.0 core calls are what every driver needs; the later entries
    // are only called once the capabilities have said they exist.
    return glActiveTexture && glBindBuffer && glBufferData && glClear && glDrawArrays &&
           glDrawElements && glGetString && glGetIntegerv && glReadPixels && glViewport &&
           glUseProgram;
}

SGLFunctions& gl() {
    static SGLFunctions table;
    return table;
}

}  // namespace vertix::video
