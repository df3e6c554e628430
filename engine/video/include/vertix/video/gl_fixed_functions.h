// The OpenGL ES 1.1 entry points of the fixed-function driver, as a table of
// function pointers beside the common one (gl_functions.h), loaded from the
// current ES-CM context. The ES 1.1 headers come after the ES 2.0/3.0 ones:
// they add the fixed-function names and the OES forms.
#pragma once

#include "vertix/video/gl_functions.h"
// After the ES 3.0 headers: the ES 1.1 headers add what they lack.
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace vertix::video {

// One list of entry points, each given as a name and its function pointer type, that is turned
// into code by whatever macro is passed as X. Core ES 1.1 functions take their type from the
// header's declaration through decltype, which keeps parameters and calling convention in step
// and, being unevaluated, does not by itself make the linker need the function. The OES entries
// use the PFN typedefs of glext.h instead, since these do not depend on extension prototypes being
// declared. Every line but the last must end in a backslash, and a // comment inside the list
// would swallow the lines joined after it.
#define VERTIX_GL_FIXED_FUNCTIONS(X)                                     \
    X(glAlphaFunc, decltype(&::glAlphaFunc))                             \
    X(glBlendFunc, decltype(&::glBlendFunc))                             \
    X(glHint, decltype(&::glHint))                                       \
    X(glIsEnabled, decltype(&::glIsEnabled))                             \
    X(glClientActiveTexture, decltype(&::glClientActiveTexture))         \
    X(glClipPlanef, decltype(&::glClipPlanef))                           \
    X(glColor4f, decltype(&::glColor4f))                                 \
    X(glColor4ub, decltype(&::glColor4ub))                               \
    X(glColorPointer, decltype(&::glColorPointer))                       \
    X(glDisableClientState, decltype(&::glDisableClientState))           \
    X(glEnableClientState, decltype(&::glEnableClientState))             \
    X(glFogf, decltype(&::glFogf))                                       \
    X(glFogfv, decltype(&::glFogfv))                                     \
    X(glLightModelf, decltype(&::glLightModelf))                         \
    X(glLightModelfv, decltype(&::glLightModelfv))                       \
    X(glLightf, decltype(&::glLightf))                                   \
    X(glLightfv, decltype(&::glLightfv))                                 \
    X(glLoadIdentity, decltype(&::glLoadIdentity))                       \
    X(glLoadMatrixf, decltype(&::glLoadMatrixf))                         \
    X(glMaterialf, decltype(&::glMaterialf))                             \
    X(glMaterialfv, decltype(&::glMaterialfv))                           \
    X(glMatrixMode, decltype(&::glMatrixMode))                           \
    X(glMultMatrixf, decltype(&::glMultMatrixf))                         \
    X(glNormal3f, decltype(&::glNormal3f))                               \
    X(glNormalPointer, decltype(&::glNormalPointer))                     \
    X(glPushMatrix, decltype(&::glPushMatrix))                           \
    X(glPopMatrix, decltype(&::glPopMatrix))                             \
    X(glMultiTexCoord4f, decltype(&::glMultiTexCoord4f))                 \
    X(glCopyTexImage2D, decltype(&::glCopyTexImage2D))                   \
    X(glPointParameterf, decltype(&::glPointParameterf))                 \
    X(glPointParameterfv, decltype(&::glPointParameterfv))               \
    X(glPointSize, decltype(&::glPointSize))                             \
    X(glShadeModel, decltype(&::glShadeModel))                           \
    X(glTexCoordPointer, decltype(&::glTexCoordPointer))                 \
    X(glTexEnvf, decltype(&::glTexEnvf))                                 \
    X(glTexEnvfv, decltype(&::glTexEnvfv))                               \
    X(glTexEnvi, decltype(&::glTexEnvi))                                 \
    X(glVertexPointer, decltype(&::glVertexPointer))                     \
    X(glBlendEquationOES, PFNGLBLENDEQUATIONOESPROC)                     \
    X(glBlendEquationSeparateOES, PFNGLBLENDEQUATIONSEPARATEOESPROC)     \
    X(glBlendFuncSeparateOES, PFNGLBLENDFUNCSEPARATEOESPROC)             \
    X(glGenerateMipmapOES, PFNGLGENERATEMIPMAPOESPROC)                   \
    X(glGenFramebuffersOES, PFNGLGENFRAMEBUFFERSOESPROC)                 \
    X(glBindFramebufferOES, PFNGLBINDFRAMEBUFFEROESPROC)                 \
    X(glCheckFramebufferStatusOES, PFNGLCHECKFRAMEBUFFERSTATUSOESPROC)   \
    X(glFramebufferTexture2DOES, PFNGLFRAMEBUFFERTEXTURE2DOESPROC)       \
    X(glFramebufferRenderbufferOES, PFNGLFRAMEBUFFERRENDERBUFFEROESPROC) \
    X(glDeleteFramebuffersOES, PFNGLDELETEFRAMEBUFFERSOESPROC)           \
    X(glGenRenderbuffersOES, PFNGLGENRENDERBUFFERSOESPROC)               \
    X(glBindRenderbufferOES, PFNGLBINDRENDERBUFFEROESPROC)               \
    X(glRenderbufferStorageOES, PFNGLRENDERBUFFERSTORAGEOESPROC)         \
    X(glDeleteRenderbuffersOES, PFNGLDELETERENDERBUFFERSOESPROC)

// Holds one pointer per list entry, under the same name as the GL function, so a call reads
// glFixed().glFogf(...) and goes through the table, while a plain glFogf(...) outside the struct
// names the header's function. A default-constructed table is all null, and calling through a null
// entry is undefined behaviour, so load() has to come before the first call. The OES entries
// belong to extensions in ES 1.1, so whether they can be used depends on the context.
struct SGLFixedFunctions {
// For glFogf this yields decltype(&::glFogf) glFogf = nullptr; with the leading :: in the type
// naming the global function. Without it the name would mean the function in the type and the
// member afterwards, which C++ does not allow inside a class.
#define VERTIX_GL_FIXED_MEMBER(name, type) type name = nullptr;
    // No semicolon follows because each expanded entry brings its own. A name listed twice fails
    // to compile here as a redeclared member.
    VERTIX_GL_FIXED_FUNCTIONS(VERTIX_GL_FIXED_MEMBER)
#undef VERTIX_GL_FIXED_MEMBER

    // Fills every entry from the current context; false when a
    // fixed-function core entry point is missing.
    bool load();
};

// The process-wide ES 1.1 table; loaded by the ES 1.1 driver's
// initialisation with its context current.
SGLFixedFunctions& glFixed();

}  // namespace vertix::video
