package kquic.extensions;

// What a Model3D sends when a track's timeline reaches its end: the track
// (animatorID), the animation it played and the timeline's current clip.
extern class Model3DEvent extends flash.events.Event {
    static var TIMELINE_END:String;
    var animatorID(default, never):Float;
    var animationID(default, never):Float;
    var currentClipIndex(default, never):Float;
}
