// The class library's Model3D seen by an AS3 movie: a model of the test's
// square loaded with two clip libraries, its write-only members, its track
// calls, the current animation at each timer tick through a cross-fade and the
// first timeline ends. Numbers stay Floats: the runtime does not run the
// integer opcodes. Output goes through flash.Lib.trace.
import flash.Lib;
import flash.events.TimerEvent;
import flash.utils.Timer;
import kquic.extensions.Model3D;
import kquic.extensions.Model3DEvent;
import kquic.extensions.ParticleSystem;

class Main {
    static var model:Model3D;
    static var frames:Float;
    static var ends:Float;

    static function main():Void {
        var square = new Model3D();
        model = square;
        square.x = 16;
        square.y = 16;
        Lib.current.addChild(square);
        square.load("square.bdae", ["clipA.bdae", "clipB.bdae"]);
        untyped square.scale = 2;
        Lib.trace("scale reads " + untyped square.scale);
        untyped square.animatorCount = 2;
        Lib.trace("animatorCount reads " + untyped square.animatorCount);
        Lib.trace("animation " + square.getCurrentAnimation() + ", track 1 " +
            square.getCurrentAnimation(1) + ", track 2 " + square.getCurrentAnimation(2));
        var particles:Model3D = new ParticleSystem();
        particles.load("square.bdae");
        Lib.trace("particles " + particles.getCurrentAnimation() + ", event " +
            Model3DEvent.TIMELINE_END);
        square.addEventListener(Model3DEvent.TIMELINE_END, ended);
        square.setTransitionTime(250);
        square.setCurrentAnimation(1);
        frames = 0;
        ends = 0;
        // A timer ticks once per advance of 100 ms.
        var ticks = new Timer(100, 4);
        ticks.addEventListener(TimerEvent.TIMER, tick);
        ticks.start();
    }

    static function tick(e:TimerEvent):Void {
        frames = frames + 1;
        Lib.trace("tick " + frames + ": animation " + model.getCurrentAnimation());
    }

    static function ended(e:Model3DEvent):Void {
        ends = ends + 1;
        if (ends < 3) {
            Lib.trace("timeline_end track " + e.animatorID + " animation " + e.animationID +
                " clip " + e.currentClipIndex + " after tick " + frames);
        }
    }
}
