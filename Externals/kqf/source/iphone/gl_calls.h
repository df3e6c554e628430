// The OpenGL ES calls the views make, resolved per API: ES 1.1 has its
// framebuffer objects only as the OES extension, and multisampling and
// discarding come as the APPLE and EXT extensions below ES 3.0. Every entry
// may be null when the current driver lacks it; callers check.
#pragma once

#include <GLES3/gl3.h>

#include "platform/gl_context.h"

namespace kqf::gl {

// Extension entry points, declared here so that this header needs no
// extension header of its own.
using PFNRENDERBUFFERSTORAGEMULTISAMPLE = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using PFNRESOLVEMULTISAMPLEFRAMEBUFFER = void (*)();
using PFNDISCARDFRAMEBUFFER = void (*)(GLenum, GLsizei, const GLenum*);

struct Calls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLGETSTRINGPROC getString = nullptr;
    PFNGLGETERRORPROC getError = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
    PFNGLCLEARCOLORPROC clearColor = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    // ES 3.0 core.
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
    PFNGLINVALIDATEFRAMEBUFFERPROC invalidateFramebuffer = nullptr;
    // Extensions below ES 3.0.
    PFNRENDERBUFFERSTORAGEMULTISAMPLE renderbufferStorageMultisampleAPPLE = nullptr;
    PFNRESOLVEMULTISAMPLEFRAMEBUFFER resolveMultisampleFramebufferAPPLE = nullptr;
    PFNDISCARDFRAMEBUFFER discardFramebufferEXT = nullptr;

    // Whether the framebuffer-object calls every view needs are all there.
    bool HasFramebufferObjects() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage &&
               framebufferRenderbuffer && checkFramebufferStatus && getRenderbufferParameteriv &&
               getIntegerv && getString && getError;
    }
};

// The calls of contexts of that API, resolved once.
const Calls& CallsFor(platform::GLApi api);

}  // namespace kqf::gl
