// The Stage as a haxe movie sees it. haxe's boot reads the stage's align,
// sets its own, reads the stage size and, unless built with
// -D dontWaitStage, waits for the root to reach the stage before main runs;
// either way main must run with nothing logged. Output goes through
// flash.Lib.trace (haxe's own trace draws into a TextField).
import flash.Lib;
import flash.display.StageAlign;

class Main {
    static function main():Void {
        var stage = Lib.current.stage;
        Lib.trace("main ran");
        Lib.trace(stage.stageWidth + " x " + stage.stageHeight);
        Lib.trace(stage.scaleMode);
        Lib.trace(StageAlign.TOP_RIGHT + " " + StageAlign.BOTTOM_LEFT);
        Lib.trace(untyped __typeof__(stage));
    }

    // Called after the frames: the root clip is "root1" under the Stage.
    public static function placed():Void {
        var root = Lib.current;
        Lib.trace(root.name);
        Lib.trace(root.parent == root.stage);
        Lib.trace(root.stage.name);
        var r = new flash.geom.Rectangle(0, 0, 10, 10);
        // Booleans are traced alone: joining them to text goes through
        // haxe's Std.string, which needs getQualifiedClassName.
        Lib.trace(r.contains(10, 10));
        Lib.trace(r.intersects(new flash.geom.Rectangle(10, 10, 5, 5)));
        var i = r.intersection(new flash.geom.Rectangle(4, -2, 20, 5));
        Lib.trace(i.x + " " + i.y + " " + i.width + " " + i.height);
        var v = new flash.media.Video();
        Lib.trace(v.width + " x " + v.height);
    }
}
