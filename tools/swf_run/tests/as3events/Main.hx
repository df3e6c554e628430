// Probes of the events package as a compiled movie uses it: listeners run
// by priority (a re-added one moves to the end of its group), bound
// methods keep their this, stopping, capture listeners of a dispatcher that
// is no display object, removal, and the constants and event members.
import flash.events.Event;
import flash.events.EventDispatcher;
import flash.events.EventPhase;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.events.TimerEvent;

class Tagger {
    var tag:String;

    public function new(tag:String) {
        this.tag = tag;
    }

    public function handle(e:Event):Void {
        untyped __global__["trace"](tag + " " + e.type);
        untyped __global__["trace"](e.eventPhase);
    }
}

class Main {
    static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    static function low(e:Event):Void {
        out("low " + e.type);
    }

    static function high(e:Event):Void {
        out("high " + e.type);
    }

    static function halt(e:Event):Void {
        out("halt " + e.type);
        e.stopImmediatePropagation();
    }

    public static function priorities():Void {
        var d = new EventDispatcher();
        d.addEventListener("go", low);
        d.addEventListener("go", high, false, 5);
        d.addEventListener("go", new Tagger("bound").handle);
        out(d.dispatchEvent(new Event("go")));
        d.addEventListener("go", low);
        d.dispatchEvent(new Event("go"));
    }

    public static function stopping():Void {
        var d = new EventDispatcher();
        d.addEventListener("s", halt);
        d.addEventListener("s", low);
        d.dispatchEvent(new Event("s"));
        d.addEventListener("c", low, true);
        out(d.hasEventListener("c"));
        d.removeEventListener("c", low);
        d.dispatchEvent(new Event("c", true));
        d.removeEventListener("s", halt);
        d.dispatchEvent(new Event("s"));
        out(d.dispatchEvent(null));
    }

    public static function members():Void {
        out(Event.ENTER_FRAME + " " + Event.ADDED_TO_STAGE + " " + MouseEvent.CLICK + " "
            + KeyboardEvent.KEY_DOWN + " " + TimerEvent.TIMER_COMPLETE);
        // Numbers and booleans are traced alone: the interpreter does not
        // run the coercions haxe writes to join them into texts.
        out(EventPhase.CAPTURING_PHASE);
        out(EventPhase.AT_TARGET);
        out(EventPhase.BUBBLING_PHASE);
        var m = new MouseEvent("click", true, false, 12.75, -3.5);
        out(m.type);
        out(m.localX);
        out(m.localY);
        out(m.eventPhase);
        var d = new EventDispatcher();
        var e = new Event("quiet");
        out(d.dispatchEvent(e));
        out(e.target == d);
        out(e.currentTarget);
        var t = new TimerEvent("timer");
        out("[" + t.type + "]");
    }

    public static function main():Void {}
}
