// The direct light of a high-resolution texel: its dynamic colour times the
// colour of the light switch its id names (16 switches, one texel each).
precision mediump float;
uniform sampler2D LightmapDynamicColors;
uniform sampler2D LightmapLightSwitchIds;
uniform sampler2D LightSwitchColors;
varying vec2 vTexCoord;

void main() {
    float id = texture2D(LightmapLightSwitchIds, vTexCoord).r * 255.0;
    vec4 switchColour = texture2D(LightSwitchColors, vec2((id + 0.5) / 16.0, 0.5));
    gl_FragColor = texture2D(LightmapDynamicColors, vTexCoord) * switchColour;
}
