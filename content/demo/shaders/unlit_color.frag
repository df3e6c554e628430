// One material colour for every fragment, with the engine's alpha-test hook.
precision mediump float;
uniform vec4 Color;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = Color;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
