// Normal, add: texel times vertex colour plus the additive colour, in straight
// alpha. An alpha-only texture samples as black; the channel mask (named as
// the engine's diffuse colour so the runtime finds it by kind) lifts its
// colour to white so that its alpha alone shapes the vertex colour.
precision mediump float;
uniform sampler2D Texture0;
uniform vec4 DiffuseColor;
uniform vec4 AdditiveColor;
varying vec2 uv;
varying vec4 color;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 texel = min(texture2D(Texture0, uv) + DiffuseColor, 1.0);
#ifdef PREMULTIPLIED_TEXTURE
    // A render target's picture holds colour premultiplied by its alpha (the
    // runtime draws into its targets that way); the colour transform and the
    // blending work on straight colour.
    texel.rgb = texel.a > 0.0 ? min(texel.rgb / texel.a, 1.0) : vec3(0.0);
#endif
    vec4 c = clamp(texel * color + AdditiveColor, 0.0, 1.0);
    VERTIX_ALPHA_TEST(c.a)
    gl_FragColor = c;
}
