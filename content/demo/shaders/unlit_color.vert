// The built-in unlit renderers without a texture: positions in object space,
// one matrix.
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;

void main() {
    gl_Position = WorldViewProjectionMatrix * Position;
}
