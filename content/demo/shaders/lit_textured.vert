// The demo's lit, textured surfaces, lit per vertex by the first light in
// object space so that no normal matrix is needed: a point light's position
// (w = 1) or a directional light's direction (w = 0) gives the way to it.
attribute vec4 Position;
attribute vec3 Normal;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
uniform vec4 Light0PositionOS;
varying vec2 uv;
varying float lit;

void main() {
    vec3 toLight = Light0PositionOS.xyz - Position.xyz * Light0PositionOS.w;
    lit = max(dot(normalize(Normal), normalize(toLight)), 0.0);
    uv = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
