// A loading movie whose AS3 function calls itself without end: the script
// engine refuses the call past its nesting bound, or past what the thread
// running it (the update thread in update mode 3) has left of its stack,
// with one line, and the movie goes on.
import flash.Lib;

class Main {
    static var calls:Float = 0;

    static function down():Void {
        calls += 1;
        down();
    }

    static function main():Void {
        down();
        Lib.trace("back after " + calls + " calls");
    }
}
