// The panel's crate: a Model3D of the game's crate model that starts on its
// resting pose (a clip of one instant that does not loop), hears that
// clip's "timeline_end", then fades to the turn and loops it. What it heard
// is traced when the panel is clicked: the engine's timer runs on real
// time, so the line keeps its place among the macro's lines only there.
import flash.Lib;
import flash.display.DisplayObjectContainer;
import flash.events.TimerEvent;
import flash.utils.Timer;
import kquic.extensions.Model3D;
import kquic.extensions.Model3DEvent;

class CrateModel {
    static var model:Model3D;
    static var heard:String;

    public static function show(parent:DisplayObjectContainer):Void {
        var crate = new Model3D();
        model = crate;
        crate.x = 177;
        crate.y = 50;
        untyped crate.scale = 30;
        parent.addChild(crate);
        crate.addEventListener(Model3DEvent.TIMELINE_END, ended);
        // The model loads at the panel's first advance: the game loads its
        // own scene first and reports the shaders that scene lacks.
        var later = new Timer(1, 1);
        later.addEventListener(TimerEvent.TIMER, load);
        later.start();
    }

    static function load(e:TimerEvent):Void {
        model.load("crate.bdae", ["crate_pose.bdae", "crate_turn.bdae"]);
        model.addLight();
        model.setLightPosition(0, 0, 0, -1000);
        model.setLoop(false);
    }

    static function ended(e:Model3DEvent):Void {
        if (heard != null) {
            return;
        }
        heard = "timeline_end track " + e.animatorID + " animation " + e.animationID;
        model.setLoop(true);
        model.setTransitionTime(500);
        model.setCurrentAnimation(1);
    }

    public static function report():Void {
        Lib.trace("panel: crate " + (heard != null ? heard : "heard no timeline_end"));
    }
}
