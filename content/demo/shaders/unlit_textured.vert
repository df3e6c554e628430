// The built-in unlit textured renderers: one texture coordinate set.
attribute vec4 Position;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
varying vec2 uv;

void main() {
    uv = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
