// The indirect light between two baked frames: the older frame A, the newer
// frame B.
precision mediump float;
uniform sampler2D TextureA;
uniform sampler2D TextureB;
uniform float InterpolationFactor;
varying vec2 vTexCoord;

void main() {
    gl_FragColor = mix(texture2D(TextureA, vTexCoord), texture2D(TextureB, vTexCoord),
                       InterpolationFactor);
}
