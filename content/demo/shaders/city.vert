// The streamed city's boxes: coloured per vertex and lit by the evening sun
// of the demo's clock (18:00, as the light manager turns the sun node), with the position in the sun's shadow map
// ("LiSPMatrix") for the fragment to test. Before the first shadow pass the
// matrix is the identity, which puts every block far outside the map.
attribute vec4 Position;
attribute vec3 Normal;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
uniform mat4 WorldMatrix;
uniform mat4 LiSPMatrix;
varying vec4 base;
varying float lit;
varying vec4 shadowPosition;

void main() {
    lit = max(dot(normalize(Normal), vec3(0.171, 0.470, 0.866)), 0.0);
    base = Color0;
    shadowPosition = LiSPMatrix * (WorldMatrix * Position);
    gl_Position = WorldViewProjectionMatrix * Position;
}
