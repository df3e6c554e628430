// The vertex's lit colour, with the engine's alpha-test hook.
precision mediump float;
varying vec4 shade;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = shade;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
