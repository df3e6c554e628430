// The lit, textured surface of an object that fades: the material's texture
// times its tint, lit as lit_textured, with its alpha scaled by the object's
// fade "ObjectAlpha" (1 opaque, 0 gone), which the game sets every draw.
precision mediump float;
uniform sampler2D DiffuseMap;
uniform vec4 Tint;
uniform float ObjectAlpha;
uniform vec4 Light0DiffuseColor;
varying vec2 uv;
varying float lit;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 color = texture2D(DiffuseMap, uv) * Tint;
    color.rgb *= vec3(0.3) + 0.7 * lit * Light0DiffuseColor.rgb;
    color.a *= ObjectAlpha;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
