// Normal for a texture loaded as separate colour and alpha parts: the alpha
// comes from the alpha part's channel the engine names.
precision mediump float;
uniform sampler2D Texture0;
uniform sampler2D Texture0_alpha;
uniform vec4 Texture0_alphachannelmask;
uniform vec4 DiffuseColor;
uniform vec4 AdditiveColor;
varying vec2 uv;
varying vec4 color;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 texel = min(texture2D(Texture0, uv) + DiffuseColor, 1.0);
    texel.a = dot(texture2D(Texture0_alpha, uv), Texture0_alphachannelmask);
    vec4 c = clamp(texel * color + AdditiveColor, 0.0, 1.0);
    VERTIX_ALPHA_TEST(c.a)
    gl_FragColor = c;
}
