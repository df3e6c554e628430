// Ribbon trails: the vertex colour carries the trail's alpha ramp and fade,
// the second texture coordinate runs across the ribbon.
attribute vec4 Position;
attribute vec2 TexCoord0;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 vColor;
varying vec2 vTexCoord;

void main() {
    vColor = Color0;
    vTexCoord = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
