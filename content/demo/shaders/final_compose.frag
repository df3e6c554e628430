// The frame's last pass: the scene picture graded through the time of day's
// colour look-up table, as it is, or darkened towards the vignetting colour
// at the corners, or with its saturation scaled.
precision mediump float;
uniform sampler2D SceneSampler;
uniform vec3 VignettingColor;
uniform float VignettingIntensity;
uniform float Saturation;
varying vec2 uv;
varying vec2 pixel;
VERTIX_ALPHA_REF_UNIFORM

#ifdef COMPOSE_LUT
uniform sampler2D LUTSampler;
// The table holds 32 slices of blue side by side, each 16 texels of red
// across and 16 of green down (512 x 16). Red and green are looked up at
// texel centres so the filter never reaches into the next slice; blue is
// blended between the two nearest slices.
vec3 grade(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    float slice = c.b * 31.0;
    float s0 = floor(slice);
    float s1 = min(s0 + 1.0, 31.0);
    float x = (c.r * 15.0 + 0.5) / 512.0;
    float y = (c.g * 15.0 + 0.5) / 16.0;
    vec3 a = texture2D(LUTSampler, vec2(x + s0 * (16.0 / 512.0), y)).rgb;
    vec3 b = texture2D(LUTSampler, vec2(x + s1 * (16.0 / 512.0), y)).rgb;
    return mix(a, b, slice - s0);
}
#endif

void main() {
    vec3 color = texture2D(SceneSampler, uv).rgb;
#ifdef COMPOSE_LUT
    color = grade(color);
#endif
#ifdef COMPOSE_VIGNETTING
    // 0 in the middle, 1 at a corner.
    vec2 fromCentre = (uv - 0.5) * 2.0;
    float edge = clamp(dot(fromCentre, fromCentre) * 0.5, 0.0, 1.0);
    color = mix(color, VignettingColor, edge * edge * VignettingIntensity);
#endif
#ifdef COMPOSE_SATURATION
    float grey = dot(color, vec3(0.299, 0.587, 0.114));
    color = mix(vec3(grey), color, Saturation);
#endif
    gl_FragColor = vec4(color, 1.0);
}
