// One direction of a 5-tap Gaussian (1 4 6 4 1) / 16 over the source. The
// taps lie half a target pixel apart: when the target is half the source,
// that is one source texel, so five texels are read with five fetches and
// the two passes (horizontal, then vertical) give the 5 x 5 kernel.
precision mediump float;
uniform sampler2D texture0;
varying vec2 uv;
varying vec2 pixel;
VERTIX_ALPHA_REF_UNIFORM

void main() {
#ifdef GAUSS_VERTICAL
    vec2 step = vec2(0.0, pixel.y * 0.5);
#else
    vec2 step = vec2(pixel.x * 0.5, 0.0);
#endif
    vec4 color = texture2D(texture0, uv) * 0.375;
    color += (texture2D(texture0, uv - step) + texture2D(texture0, uv + step)) * 0.25;
    color += (texture2D(texture0, uv - 2.0 * step) + texture2D(texture0, uv + 2.0 * step)) * 0.0625;
    gl_FragColor = vec4(color.rgb, 1.0);
}
