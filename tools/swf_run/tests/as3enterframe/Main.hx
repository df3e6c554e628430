// enterFrame in an AS3 movie: listeners on the Stage, on a sprite added to
// the root and on a sprite inside that one hear every frame's enterFrame,
// the Stage first and then the display list from the top down; a removed
// listener hears no more. Also Std.parseInt, which calls the global
// function of its own name: the call must reach that function, not the
// static that makes it. Output goes through flash.Lib.trace.
import flash.Lib;
import flash.display.Sprite;
import flash.events.Event;

class Main {
    static var outer:Sprite;
    static var inner:Sprite;
    // A Float: haxe adds Ints with add_i, which the interpreter lacks.
    static var stageFrames:Float;

    static function main():Void {
        outer = new Sprite();
        outer.name = "outer";
        inner = new Sprite();
        inner.name = "inner";
        outer.addChild(inner);
        Lib.current.addChild(outer);
        stageFrames = 0;
        Lib.current.stage.addEventListener(Event.ENTER_FRAME, onStageFrame);
        outer.addEventListener(Event.ENTER_FRAME, onSpriteFrame);
        inner.addEventListener(Event.ENTER_FRAME, onSpriteFrame);
        var n:Int = Std.parseInt("42");
        Lib.trace("parseInt gives " + n);
        Lib.trace("listening");
    }

    static function onStageFrame(e:Event):Void {
        stageFrames = stageFrames + 1;
        Lib.trace("frame " + stageFrames + ": the stage hears " + e.type);
        if (stageFrames == 2) {
            // From the next frame on only the outer sprite hears it.
            inner.removeEventListener(Event.ENTER_FRAME, onSpriteFrame);
            Lib.trace("inner stops listening");
        }
        if (stageFrames == 3) {
            Lib.current.stage.removeEventListener(Event.ENTER_FRAME, onStageFrame);
            Lib.trace("the stage stops listening");
        }
    }

    static function onSpriteFrame(e:Event):Void {
        var target:Sprite = cast e.currentTarget;
        Lib.trace("  " + target.name + " hears " + e.type);
    }
}
