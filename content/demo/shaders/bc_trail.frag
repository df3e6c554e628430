// A ribbon trail: the trail colour times the vertex colour, soft at both
// edges (the ribbon's centre line is at v = 0.5 of the cell).
precision mediump float;
uniform vec4 TrailColor;
varying vec4 vColor;
varying vec2 vTexCoord;

void main() {
    float across = fract(vTexCoord.y) * 2.0 - 1.0;
    float edge = clamp(1.0 - across * across, 0.0, 1.0);
    vec4 color = TrailColor * vColor;
    gl_FragColor = vec4(color.rgb, color.a * edge);
}
