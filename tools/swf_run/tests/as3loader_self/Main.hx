// A movie whose main loads the movie itself into a Loader: each load runs
// the loaded movie's main at once, so the loads nest until the script
// engine's call depth limit refuses the next main (a log line, never a
// stack overflow); every load made completes at the next advance.
import flash.Lib;
import flash.display.Loader;
import flash.events.Event;
import flash.net.URLRequest;

class Main {
    static function main():Void {
        Lib.trace("main");
        var loader = new Loader();
        loader.contentLoaderInfo.addEventListener(Event.COMPLETE, done);
        loader.load(new URLRequest("as3loader_self.swf"));
    }

    static function done(e:Event):Void {
        Lib.trace("complete");
    }
}
