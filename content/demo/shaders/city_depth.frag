// Only the depth the boxes leave is read; the colour is a constant.
precision mediump float;

void main() {
    gl_FragColor = vec4(1.0);
}
