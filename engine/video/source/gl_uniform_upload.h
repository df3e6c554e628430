// Uniform uploads of the programmable GL driver that skip the values the
// current program holds already, shared by its draw and parameter code.
#pragma once

#include "vertix/video/gl_functions.h"
#include "vertix/video/shader.h"

namespace vertix::video {

namespace {

// buildTables stores the location as an unsigned value; the cast back restores -1 for a uniform
// without a location, which glUniform calls ignore.
GLint location(const SShaderParameter& record) {
    return static_cast<GLint>(record.index);
}

// Uniform uploads that skip values the current program holds already.
template <class D, class V>
bool uniformHeld(D* driver, GLint loc, GLsizei count, const V* values, uint32_t components) {
    // The size compared is in bytes: two vec4 values are 4 * 2 * 4 = 32. A count of 0 or less is
    // not looked up and counts as not held, so the call still goes to GL.
    return count > 0 && driver->isUniformHeld(loc, values,
                                              components * static_cast<uint32_t>(count) *
                                                  static_cast<uint32_t>(sizeof(V)));
}
// The call argument is pasted into the function body, so it has to use the parameter names loc,
// count and values.
#define VERTIX_SEND_UNIFORM(name, call, components, type)                \
    template <class D>                                                   \
    void name(D* driver, GLint loc, GLsizei count, const type* values) { \
        if (!uniformHeld(driver, loc, count, values, components)) {      \
            call;                                                        \
        }                                                                \
    }
// The component number must cover everything the call sends, or a change in the uncounted part
// would be skipped. Matrices count all their cells, 9 for a 3x3. They go up untransposed
// (GL_FALSE), the one form OpenGL ES 2.0 accepts.
VERTIX_SEND_UNIFORM(sendUniform1i, gl().glUniform1iv(loc, count, values), 1, GLint)
VERTIX_SEND_UNIFORM(sendUniform2i, gl().glUniform2iv(loc, count, values), 2, GLint)
VERTIX_SEND_UNIFORM(sendUniform3i, gl().glUniform3iv(loc, count, values), 3, GLint)
VERTIX_SEND_UNIFORM(sendUniform4i, gl().glUniform4iv(loc, count, values), 4, GLint)
VERTIX_SEND_UNIFORM(sendUniform1f, gl().glUniform1fv(loc, count, values), 1, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform2f, gl().glUniform2fv(loc, count, values), 2, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform3f, gl().glUniform3fv(loc, count, values), 3, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform4f, gl().glUniform4fv(loc, count, values), 4, GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix2f, gl().glUniformMatrix2fv(loc, count, GL_FALSE, values), 4,
                    GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix3f, gl().glUniformMatrix3fv(loc, count, GL_FALSE, values), 9,
                    GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix4f, gl().glUniformMatrix4fv(loc, count, GL_FALSE, values), 16,
                    GLfloat)
#undef VERTIX_SEND_UNIFORM

}  // namespace

}  // namespace vertix::video
