// A loading movie that nests sprites by script (addChild), each inside the
// one before, 400 deep under its root, and builds a chain of 3,000 sprites
// off the stage that it lets go. The display tree refuses every level past
// its bound with one line, and the movie goes on: a function calling itself
// without end then marks where the movie's script got to with its own
// refusal line, once the run is back at its top.
import flash.Lib;
import flash.display.Sprite;

class Main {
    static var calls:Float = 0;

    static function chain(top:Dynamic, levels:Int):Void {
        var at:Dynamic = top;
        var i = 0;
        while (i < levels) {
            var s:Dynamic = new Sprite();
            at.addChild(s);
            at = s;
            i++;
        }
    }

    static function down():Void {
        calls += 1;
        down();
    }

    static function main():Void {
        chain(Lib.current, 400);
        chain(new Sprite(), 3000);
        down();
    }
}
