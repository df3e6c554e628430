package kquic.extensions;

// A Model3D whose unload does nothing: a second load keeps the first
// load's tracks and lights.
extern class ParticleSystem extends Model3D {
    function new():Void;
}
