// The streamed city's boxes: coloured per vertex and lit by a fixed sun in
// world space, so that the city needs no scene light to read as solid.
attribute vec4 Position;
attribute vec3 Normal;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 shade;

void main() {
    float lit = max(dot(normalize(Normal), normalize(vec3(0.45, 0.3, 0.84))), 0.0);
    shade = vec4(Color0.rgb * (0.4 + 0.6 * lit), Color0.a);
    gl_Position = WorldViewProjectionMatrix * Position;
}
