// The cube map in the direction of the fragment, times the material colour.
precision mediump float;
uniform samplerCube CubeMap;
uniform vec4 Color;
varying vec3 direction;

void main() {
    gl_FragColor = textureCube(CubeMap, direction) * Color;
}
