// The OpenGL ES entry points the GL drivers call, as one table of function
// pointers loaded by name from the current context (eglGetProcAddress). Going
// through the table lets the ES 2.0 and ES 3.0 drivers pick the extension or
// core form of a call, and lets tests wrap single entries to count or record
// what reaches GL. Which extensions a context really has is decided from its
// extension text, never from a pointer being non-null: Mesa answers pointers
// for entry points it does not implement.
#pragma once

#include <GLES3/gl3.h>
// After the ES 3.0 header: the extension header completes it.
#include <GLES2/gl2ext.h>

namespace vertix::video {

// X(member, pointer type): core OpenGL ES 2.0 calls, then OpenGL ES 3.0 core
// calls, then the extension forms of the ES 2.0 driver.
#define VERTIX_GL_FUNCTIONS(X)                                                           \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                             \
    X(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC)                       \
    X(glTexParameterf, PFNGLTEXPARAMETERFPROC)                                           \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                           \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                             \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                 \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                 \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                       \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                     \
    X(glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC)                                   \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                                               \
    X(glBlendColor, PFNGLBLENDCOLORPROC)                                                 \
    X(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                           \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                   \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                                 \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                           \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                         \
    X(glClear, PFNGLCLEARPROC)                                                           \
    X(glClearColor, PFNGLCLEARCOLORPROC)                                                 \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC)                                               \
    X(glClearStencil, PFNGLCLEARSTENCILPROC)                                             \
    X(glColorMask, PFNGLCOLORMASKPROC)                                                   \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                           \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                           \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                             \
    X(glCullFace, PFNGLCULLFACEPROC)                                                     \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                           \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                 \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                           \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                               \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                             \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                         \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                                   \
    X(glDepthMask, PFNGLDEPTHMASKPROC)                                                   \
    X(glDepthRangef, PFNGLDEPTHRANGEFPROC)                                               \
    X(glDetachShader, PFNGLDETACHSHADERPROC)                                             \
    X(glDisable, PFNGLDISABLEPROC)                                                       \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                     \
    X(glDrawArrays, PFNGLDRAWARRAYSPROC)                                                 \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)                                             \
    X(glEnable, PFNGLENABLEPROC)                                                         \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                       \
    X(glFinish, PFNGLFINISHPROC)                                                         \
    X(glFlush, PFNGLFLUSHPROC)                                                           \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                       \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                             \
    X(glFrontFace, PFNGLFRONTFACEPROC)                                                   \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                 \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                       \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                     \
    X(glGenTextures, PFNGLGENTEXTURESPROC)                                               \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                         \
    X(glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC)                                       \
    X(glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC)                                     \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                   \
    X(glGetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC)                             \
    X(glGetError, PFNGLGETERRORPROC)                                                     \
    X(glGetFloatv, PFNGLGETFLOATVPROC)                                                   \
    X(glGetIntegerv, PFNGLGETINTEGERVPROC)                                               \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                   \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                             \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                     \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                               \
    X(glGetShaderSource, PFNGLGETSHADERSOURCEPROC)                                       \
    X(glGetString, PFNGLGETSTRINGPROC)                                                   \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                 \
    X(glLineWidth, PFNGLLINEWIDTHPROC)                                                   \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                               \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                               \
    X(glPolygonOffset, PFNGLPOLYGONOFFSETPROC)                                           \
    X(glReadPixels, PFNGLREADPIXELSPROC)                                                 \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                               \
    X(glSampleCoverage, PFNGLSAMPLECOVERAGEPROC)                                         \
    X(glScissor, PFNGLSCISSORPROC)                                                       \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                             \
    X(glStencilFunc, PFNGLSTENCILFUNCPROC)                                               \
    X(glStencilMask, PFNGLSTENCILMASKPROC)                                               \
    X(glStencilOp, PFNGLSTENCILOPPROC)                                                   \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                                 \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                           \
    X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                           \
    X(glUniform1fv, PFNGLUNIFORM1FVPROC)                                                 \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                   \
    X(glUniform1iv, PFNGLUNIFORM1IVPROC)                                                 \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC)                                                 \
    X(glUniform2iv, PFNGLUNIFORM2IVPROC)                                                 \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                                 \
    X(glUniform3iv, PFNGLUNIFORM3IVPROC)                                                 \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                 \
    X(glUniform4iv, PFNGLUNIFORM4IVPROC)                                                 \
    X(glUniformMatrix2fv, PFNGLUNIFORMMATRIX2FVPROC)                                     \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                     \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                     \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                 \
    X(glVertexAttrib4fv, PFNGLVERTEXATTRIB4FVPROC)                                       \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                               \
    X(glViewport, PFNGLVIEWPORTPROC)                                                     \
    X(glBeginQuery, PFNGLBEGINQUERYPROC)                                                 \
    X(glBeginTransformFeedback, PFNGLBEGINTRANSFORMFEEDBACKPROC)                         \
    X(glTexStorage2D, PFNGLTEXSTORAGE2DPROC)                                             \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC)                                             \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                 \
    X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC)                                           \
    X(glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC)                             \
    X(glCompressedTexSubImage3D, PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC)                       \
    X(glBindBufferRange, PFNGLBINDBUFFERRANGEPROC)                                       \
    X(glBindTransformFeedback, PFNGLBINDTRANSFORMFEEDBACKPROC)                           \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                       \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC)                                               \
    X(glReadBuffer, PFNGLREADBUFFERPROC)                                                 \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)         \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                         \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC)                                           \
    X(glDeleteSync, PFNGLDELETESYNCPROC)                                                 \
    X(glDeleteTransformFeedbacks, PFNGLDELETETRANSFORMFEEDBACKSPROC)                     \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                               \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                           \
    X(glEndQuery, PFNGLENDQUERYPROC)                                                     \
    X(glEndTransformFeedback, PFNGLENDTRANSFORMFEEDBACKPROC)                             \
    X(glFenceSync, PFNGLFENCESYNCPROC)                                                   \
    X(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC)                         \
    X(glGenQueries, PFNGLGENQUERIESPROC)                                                 \
    X(glGenTransformFeedbacks, PFNGLGENTRANSFORMFEEDBACKSPROC)                           \
    X(glGetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC)                                   \
    X(glGetTransformFeedbackVarying, PFNGLGETTRANSFORMFEEDBACKVARYINGPROC)               \
    X(glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC)                           \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                         \
    X(glTransformFeedbackVaryings, PFNGLTRANSFORMFEEDBACKVARYINGSPROC)                   \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                               \
    X(glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)                               \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                       \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                       \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                 \
    X(glTexStorage2DEXT, PFNGLTEXSTORAGE2DEXTPROC)                                       \
    X(glBeginQueryEXT, PFNGLBEGINQUERYEXTPROC)                                           \
    X(glClientWaitSyncAPPLE, PFNGLCLIENTWAITSYNCAPPLEPROC)                               \
    X(glDeleteQueriesEXT, PFNGLDELETEQUERIESEXTPROC)                                     \
    X(glDeleteSyncAPPLE, PFNGLDELETESYNCAPPLEPROC)                                       \
    X(glDiscardFramebufferEXT, PFNGLDISCARDFRAMEBUFFEREXTPROC)                           \
    X(glDrawArraysInstancedEXT, PFNGLDRAWARRAYSINSTANCEDEXTPROC)                         \
    X(glDrawElementsInstancedEXT, PFNGLDRAWELEMENTSINSTANCEDEXTPROC)                     \
    X(glEndQueryEXT, PFNGLENDQUERYEXTPROC)                                               \
    X(glFenceSyncAPPLE, PFNGLFENCESYNCAPPLEPROC)                                         \
    X(glFlushMappedBufferRangeEXT, PFNGLFLUSHMAPPEDBUFFERRANGEEXTPROC)                   \
    X(glGenQueriesEXT, PFNGLGENQUERIESEXTPROC)                                           \
    X(glGetQueryObjectuivEXT, PFNGLGETQUERYOBJECTUIVEXTPROC)                             \
    X(glMapBufferOES, PFNGLMAPBUFFEROESPROC)                                             \
    X(glMapBufferRangeEXT, PFNGLMAPBUFFERRANGEEXTPROC)                                   \
    X(glResolveMultisampleFramebufferAPPLE, PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC) \
    X(glUnmapBufferOES, PFNGLUNMAPBUFFEROESPROC)                                         \
    X(glVertexAttribDivisorEXT, PFNGLVERTEXATTRIBDIVISOREXTPROC)

// Each entry of the list becomes one public pointer member, so a driver calls through a member as
// it would call the GL function itself, and a test can save or swap one entry by plain assignment.
// Core and extension forms are separate members: glMapBufferRange and glMapBufferRangeEXT can hold
// different pointers, and the caller chooses between them. A true result from load() vouches only
// for the core ES 2.0 entries, so code that uses an ES 3.0 or extension member must first
// establish that the context supports it.
struct SGLFunctions {
// Turns one list entry into a member declaration: X(glClear, PFNGLCLEARPROC) becomes
// "PFNGLCLEARPROC glClear = nullptr;". The semicolon belongs in this macro because the list puts
// no separator between its entries. The null initialiser gives every entry a defined value before
// load() has run, but calling through an entry that is still null is undefined behaviour, so
// loading has to come before the first GL call.
#define VERTIX_GL_MEMBER(name, type) type name = nullptr;
    // The members come from the same list that other code can expand with its own X, so a new
    // entry point is added there and not here; the same name listed twice would not compile.
    // Members are laid out in list order. Inside the struct's own member functions these names
    // hide the global functions the GL headers declare: an unqualified glGetString in load() means
    // the pointer member, which must be filled before it is called.
    VERTIX_GL_FUNCTIONS(VERTIX_GL_MEMBER)
#undef VERTIX_GL_MEMBER

    // Fills every entry from the context current on the calling thread;
    // false when a core OpenGL ES 2.0 entry point is missing.
    bool load();
};

// The process-wide table the GL drivers call through. Loaded by the first
// driver initialisation (with its context current); tests may replace single
// entries with counting wrappers and put the originals back afterwards.
SGLFunctions& gl();

// Tells a run that leaves unread frames undrawn ("gl.skipUnreadFrames") that
// the framebuffer `name` of the current context is cleared and drawn whole in
// every frame before anything uses its pixels (or that it no longer is): its
// draws in a frame nobody reads may then be left unshaded too. Nothing
// otherwise.
void SetFramebufferRedrawnEachFrame(GLuint name, bool redrawn);

}  // namespace vertix::video
