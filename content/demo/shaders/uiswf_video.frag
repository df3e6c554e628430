// Video frames: Y, Cb and Cr planes in three textures, converted to RGB with
// the BT.601 full-range matrix, times the vertex colour. Planes stored as
// alpha-only textures keep their value in alpha; the channel mask says so.
// Normal: straight alpha.
precision mediump float;
uniform sampler2D Texture0;
uniform sampler2D TextureCb;
uniform sampler2D TextureCr;
uniform vec4 DiffuseColor;
varying vec2 uv;
varying vec4 color;
VERTIX_ALPHA_REF_UNIFORM

float plane(vec4 texel) {
    return mix(texel.r, texel.a, DiffuseColor.r);
}

void main() {
    float y = plane(texture2D(Texture0, uv));
    float cb = plane(texture2D(TextureCb, uv)) - 0.5;
    float cr = plane(texture2D(TextureCr, uv)) - 0.5;
    vec3 rgb = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
    vec4 c = clamp(vec4(rgb, 1.0) * color, 0.0, 1.0);
    VERTIX_ALPHA_TEST(c.a)
    gl_FragColor = c;
}
