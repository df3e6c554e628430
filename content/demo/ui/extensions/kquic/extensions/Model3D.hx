package kquic.extensions;

// The player's 3D model: a display-object container that shows a model of
// the game's engine, drawn where it sits on the display list, with
// cross-fading animation tracks. Numbers are Floats: the runtime does not
// run haxe's integer opcodes. "scale" and "animatorCount" are write-only
// members, set with untyped.
extern class Model3D extends flash.display.DisplayObjectContainer {
    function new():Void;
    function load(path:String, ?animations:Array<String>):Void;
    function unload():Void;
    function addChildNode(child:Model3D):Void;
    function removeChildNode(child:Model3D):Void;
    function setCurrentAnimation(animation:Float, ?track:Float):Void;
    function setClip(clip:Dynamic, ?track:Float):Void;
    function setTransitionTime(milliseconds:Float, ?track:Float):Void;
    function setLoop(loop:Bool, ?track:Float):Void;
    function setWeight(weight:Float, ?track:Float):Void;
    // Undefined without an animator set or for a missing track.
    function getCurrentAnimation(?track:Float):Float;
    function setTechnique(name:String):Void;
    function addLight():Void;
    function setLightPosition(light:Float, x:Float, y:Float, z:Float):Void;
    function setLightDiffuse(light:Float, r:Float, g:Float, b:Float, a:Float):Void;
}
