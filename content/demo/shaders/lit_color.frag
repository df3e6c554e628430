// One colour for the whole surface, lit by the first light's colour over a
// little ambient light, with the engine's alpha-test hook: painted bodies
// whose colour each object sets for itself.
precision mediump float;
uniform vec4 Tint;
uniform vec4 Light0DiffuseColor;
varying vec2 uv;
varying float lit;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = Tint;
    color.rgb *= vec3(0.55) + 0.45 * lit * Light0DiffuseColor.rgb;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
