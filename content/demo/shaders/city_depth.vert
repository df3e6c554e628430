// The city's boxes as the sun's shadow map draws them: depth only.
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;

void main() {
    gl_Position = WorldViewProjectionMatrix * Position;
}
