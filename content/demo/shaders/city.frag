// The vertex's colour lit by the sun where the shadow map sees it first,
// with the engine's alpha-test hook. A point outside the map, or behind the
// warp's centre, counts as lit.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 base;
varying float lit;
varying vec4 shadowPosition;
uniform sampler2D ShadowMapSampler;
// Keeps a lit face from shadowing itself through the map's depth steps.
const float kShadowBias = 0.01;
VERTIX_ALPHA_REF_UNIFORM

float sunVisibility() {
    if (shadowPosition.w <= 0.0)
        return 1.0;
    vec3 p = shadowPosition.xyz / shadowPosition.w;
    if (any(greaterThan(abs(p), vec3(1.0))))
        return 1.0;
    // Render targets are drawn with their rows flipped (the driver's flip
    // for targets), so the map's first row holds the light's top edge.
    float nearest = texture2D(ShadowMapSampler, vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5)).r;
    return p.z * 0.5 + 0.5 > nearest + kShadowBias ? 0.0 : 1.0;
}

void main() {
    float sun = lit * sunVisibility();
    vec4 color = vec4(base.rgb * (0.4 + 0.6 * sun), base.a);
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
