// A cached clip under a cached mask: the content's texture coordinates are
// taken into the mask picture's by the uv matrix, and the mask's alpha there
// (nothing outside the mask picture) scales the content's alpha. Blended as
// normal; the alpha part adds up as coverage so that the result may itself
// be drawn into a target.
precision mediump float;
uniform sampler2D Texture0;
uniform sampler2D TextureMap;
uniform mat4 UvMatrix;
uniform vec4 DiffuseColor;
uniform vec4 AdditiveColor;
varying vec2 uv;
varying vec4 color;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec4 texel = min(texture2D(Texture0, uv) + DiffuseColor, 1.0);
#ifdef PREMULTIPLIED_TEXTURE
    texel.rgb = texel.a > 0.0 ? min(texel.rgb / texel.a, 1.0) : vec3(0.0);
#endif
    vec4 c = clamp(texel * color + AdditiveColor, 0.0, 1.0);
    vec2 m = (UvMatrix * vec4(uv, 0.0, 1.0)).xy;
    float inside = step(0.0, m.x) * step(m.x, 1.0) * step(0.0, m.y) * step(m.y, 1.0);
    c.a *= texture2D(TextureMap, m).a * inside;
    VERTIX_ALPHA_TEST(c.a)
    gl_FragColor = c;
}
