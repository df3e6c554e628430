// Two textures over the same coordinates, multiplied, times the material
// colour.
precision mediump float;
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform vec4 Color;
varying vec2 uv;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = texture2D(Texture0, uv) * texture2D(Texture1, uv) * Color;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
