// Probes of the document class and of classes bound to library symbols. The
// boot class haxe writes is the root's document class: constructing it runs
// main before any probe is called. haxe sets static initial values and runs
// __init__ in each class's own script init, and only the entry script's
// init runs, so those values keep their type's default (0, null) and main
// sees them so. The test movie adds a sprite of id 5 and bitmaps of ids 8
// (32-bit, 3 x 2) and 10 (colour-mapped, 2 x 1), and binds Badge, Picture
// and Tile to them (SymbolClass).
class Other {
    public static var seed:Float = 41;
    public static var word:String = "other";
}

class Badge extends flash.display.MovieClip {
    public var caption:String;

    public function new() {
        super();
        caption = "badge";
        Main.out("Badge constructed");
    }
}

class Picture extends flash.display.BitmapData {
    public function new() {
        super(0, 0);
    }
}

class Tile extends flash.display.BitmapData {
    public function new() {
        super(0, 0);
    }
}

class Plain {
    public var caption:String;

    public function new() {
        caption = "plain";
    }
}

class Main {
    static var counter:Float = 3;
    static var label:String = "init";

    public static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    static function __init__():Void {
        out("init ran");
    }

    static function main():Void {
        out("main ran: " + counter + " " + label + " " + (Other.seed + 1) + " " + Other.word);
        counter = counter + 1;
    }

    public static function statics():Void {
        out(counter);
        out(label);
    }

    public static function linked():Void {
        var a = new Badge();
        var b = new Badge();
        out(a.caption);
        out(a == b);
        out(Std.isOfType(a, flash.display.MovieClip));
        out(Std.isOfType(a, Badge));
        // Only a clip has a current frame.
        out(untyped a._currentframe);
        var p = new Plain();
        out(p.caption);
        out(Std.isOfType(p, flash.display.MovieClip));
        out(untyped p._currentframe);
    }

    public static function bitmaps():Void {
        var p = new Picture();
        out(p.width);
        out(p.height);
        out(Std.isOfType(p, flash.display.BitmapData));
        var t = new Tile();
        out(t.width);
        out(t.height);
    }
}
