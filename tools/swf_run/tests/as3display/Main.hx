// Probes of the display package as a compiled movie uses it: script-made
// sprites and clips, the child list by object and by index (indexes out of
// range change nothing), bounds, points to the stage, and the members that
// the container answers itself.
import flash.display.MovieClip;
import flash.display.Sprite;
import flash.geom.Point;

class Main {
    static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    public static function children():Void {
        var box = new Sprite();
        var a = new Sprite();
        var b = new Sprite();
        box.addChild(a);
        box.addChild(b);
        out(box.numChildren);
        out(box.getChildIndex(b));
        box.setChildIndex(b, 0);
        out(box.getChildAt(0) == b);
        box.addChildAt(new Sprite(), 9);
        box.removeChildAt(-1);
        out(box.numChildren);
        out(box.contains(box));
        out(box.getChildAt(5) == null);
        box.swapChildren(a, b);
        out(box.getChildAt(0) == a);
        b.name = "second";
        out(box.getChildByName("second") == b);
        box.removeChild(a);
        out(box.numChildren);
        out(a.parent == null);
    }

    public static function geometry():Void {
        var box = new Sprite();
        var a = new Sprite();
        box.addChild(a);
        box.x = 100;
        a.x = 10;
        a.y = 20;
        var p = a.localToGlobal(new Point(1, 2));
        out(p.x + "," + p.y);
        var q = a.globalToLocal(new Point(111, 22));
        out(q.x + "," + q.y);
        var r = box.getBounds(box);
        out(r.x + "," + r.y + "," + r.width + "," + r.height);
        out(a.hitTestPoint(110, 20));
        out(box.mouseChildren);
        box.mouseChildren = false;
        out(box.mouseChildren);
        out(a.z);
        a.rotationY = 45;
        out(a.rotationY);
    }

    public static function clips():Void {
        var mc = new MovieClip();
        out(mc.totalFrames);
        out(mc.currentFrame);
        mc.gotoAndStop(1);
        out(mc.currentFrame);
        mc.nextFrame();
        out(mc.currentFrame);
        out(mc.currentLabels.length);
    }

    static function main():Void {}
}
