// The frame's last pass: the scene picture as it is, or darkened towards the
// vignetting colour at the corners, or with its saturation scaled.
precision mediump float;
uniform sampler2D SceneSampler;
uniform vec3 VignettingColor;
uniform float VignettingIntensity;
uniform float Saturation;
varying vec2 uv;
varying vec2 pixel;
VERTIX_ALPHA_REF_UNIFORM

void main() {
    vec3 color = texture2D(SceneSampler, uv).rgb;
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
