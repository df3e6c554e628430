// Loader and LoaderInfo used by a haxe movie: a movie loaded with a query
// (its parameters, its root a child at once, "complete" at the next
// advance), a picture shown only at that advance, an XML file that loads
// nothing and sends nothing, and a path outside the movie's folders that is
// refused and still completes with no content. Output goes through
// flash.Lib.trace (haxe's own trace draws into a TextField).
import flash.Lib;
import flash.display.Loader;
import flash.events.Event;
import flash.net.URLRequest;

class Main {
    static var movie:Loader;
    static var picture:Loader;
    static var xml:Loader;
    static var refused:Loader;

    static function main():Void {
        movie = new Loader();
        movie.contentLoaderInfo.addEventListener(Event.COMPLETE, movieDone);
        movie.load(new URLRequest("as3loader_child.swf?lang=fr&x=1&bad&a=b=c"));
        Lib.trace("movie children " + movie.numChildren);
        // Untyped: the parameters object holds only what the query set.
        var lang:String = untyped movie.contentLoaderInfo.parameters.lang;
        var x:String = untyped movie.contentLoaderInfo.parameters.x;
        Lib.trace("lang " + lang + ", x " + x);
        Lib.trace(untyped movie.contentLoaderInfo.parameters.bad == null);
        Lib.trace(untyped movie.contentLoaderInfo.parameters.a == null);

        picture = new Loader();
        picture.contentLoaderInfo.addEventListener(Event.COMPLETE, pictureDone);
        picture.load(new URLRequest("as3loader_pic.png"));
        Lib.trace("picture children " + picture.numChildren);

        xml = new Loader();
        xml.contentLoaderInfo.addEventListener(Event.COMPLETE, xmlDone);
        xml.load(new URLRequest("strings.xml"));

        refused = new Loader();
        refused.contentLoaderInfo.addEventListener(Event.COMPLETE, refusedDone);
        refused.load(new URLRequest("/etc/hosts.png"));
        Lib.trace("loads started");
    }

    static function movieDone(e:Event):Void {
        Lib.trace("movie complete");
    }

    static function pictureDone(e:Event):Void {
        Lib.trace("picture complete " + picture.content.width + " x " + picture.content.height);
    }

    static function xmlDone(e:Event):Void {
        Lib.trace("xml complete");
    }

    static function refusedDone(e:Event):Void {
        Lib.trace("refused complete");
        Lib.trace(refused.content == null);
    }

    // Called after the frames: unload keeps the parameters.
    public static function after():Void {
        Lib.trace("picture children " + picture.numChildren);
        movie.unload();
        Lib.trace("after unload " + movie.numChildren);
        var lang:String = untyped movie.contentLoaderInfo.parameters.lang;
        Lib.trace("lang " + lang);
        Lib.trace(movie.contentLoaderInfo.loader == movie);
    }
}
