// The material's texture times its tint, lit by the first light's colour
// over a little ambient light, with the engine's alpha-test hook.
precision mediump float;
uniform sampler2D DiffuseMap;
uniform vec4 Tint;
uniform vec4 Light0DiffuseColor;
varying vec2 uv;
varying float lit;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = texture2D(DiffuseMap, uv) * Tint;
    color.rgb *= vec3(0.3) + 0.7 * lit * Light0DiffuseColor.rgb;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
