// The built-in cube-map renderer: the object-space position is the direction
// looked up in the cube map.
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;
varying vec3 direction;

void main() {
    direction = Position.xyz;
    gl_Position = WorldViewProjectionMatrix * Position;
}
