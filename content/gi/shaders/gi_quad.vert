// A quad over the bake's target: positions already in clip space, texture
// coordinates from its corners.
attribute vec4 Position;
attribute vec2 TexCoord0;
varying vec2 vTexCoord;

void main() {
    vTexCoord = TexCoord0;
    gl_Position = Position;
}
