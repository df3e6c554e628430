// The UI movies' one vertex format: position, texture coordinate and the
// vertex colour that carries the fill colour (or the colour transform's
// multipliers for bitmaps). The render handler loads an orthographic
// projection of the movie rectangle, so one matrix does.
attribute vec4 Position;
attribute vec2 TexCoord0;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec2 uv;
varying vec4 color;

void main() {
    uv = TexCoord0;
    color = Color0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
