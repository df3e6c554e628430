// Overlay: blended as source x destination x 2, so the colour fades towards
// mid grey (which leaves the destination unchanged) with its alpha.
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
    gl_FragColor = vec4(mix(vec3(0.5), c.rgb, c.a), c.a);
}
