// The compositor's screen quad: a W x H pixel rectangle drawn through an
// orthographic projection of the target, so the projection's x scale is
// 2 / W and its y scale -2 / H. Half of each is the size of one target pixel
// in texture coordinates, which the blur's taps are measured in.
attribute vec4 Position;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
varying vec2 uv;
varying vec2 pixel;

void main() {
    uv = TexCoord0;
    pixel = vec2(WorldViewProjectionMatrix[0][0], -WorldViewProjectionMatrix[1][1]) * 0.5;
    gl_Position = WorldViewProjectionMatrix * Position;
}
