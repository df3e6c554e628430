// The texture times the material colour, with the engine's alpha-test hook.
precision mediump float;
uniform sampler2D Texture0;
uniform vec4 Color;
varying vec2 uv;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = texture2D(Texture0, uv) * Color;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
