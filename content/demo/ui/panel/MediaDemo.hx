// The panel's pictures and clock: a red circle drawn with Graphics under a
// drop shadow, a copy of it drawn into a BitmapData and shown as a Bitmap
// (its centre pixel is traced at the Timer's first tick, long after a
// display read it back), the crate picture loaded with a Loader ("complete"
// traced) and a one-second Timer, started by the panel's first click, that
// traces its ticks. Everything sits along the panel's bottom edge, clear of
// the face the player touches.
import flash.Lib;
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.Loader;
import flash.display.MovieClip;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.MouseEvent;
import flash.filters.DropShadowFilter;
import flash.net.URLRequest;
import flash.utils.Timer;

class MediaDemo {
    static var ticks:Float;
    static var copy:BitmapData;

    public static function start(root:MovieClip):Void {
        var circle = new Sprite();
        circle.graphics.beginFill(0xFF0000);
        circle.graphics.drawCircle(12, 12, 11);
        circle.graphics.endFill();
        circle.filters = [new DropShadowFilter()];
        circle.x = 8;
        circle.y = 70;
        root.addChild(circle);

        copy = new BitmapData(24, 24);
        // The first read only asks for the pixels of the next batch.
        copy.getPixel(12, 12);
        copy.draw(circle);
        var shown = new Bitmap(copy);
        shown.x = 40;
        shown.y = 70;
        root.addChild(shown);

        var loader = new Loader();
        loader.contentLoaderInfo.addEventListener(Event.COMPLETE, pictureLoaded);
        loader.load(new URLRequest("crate.png"));
        loader.x = 72;
        loader.y = 70;
        loader.scaleX = 0.75;
        loader.scaleY = 0.75;
        root.addChild(loader);

        ticks = 0;
        root.addEventListener(MouseEvent.CLICK, startClock);
    }

    static function startClock(e:MouseEvent):Void {
        Lib.current.removeEventListener(MouseEvent.CLICK, startClock);
        var timer = new Timer(1000);
        timer.addEventListener("timer", tick);
        timer.start();
    }

    static function pictureLoaded(e:Event):Void {
        Lib.trace("panel: picture complete");
    }

    static function tick(e:Event):Void {
        ticks = ticks + 1;
        Lib.trace("panel: tick " + ticks);
        if (!(ticks > 1)) {
            var pixel:Float = copy.getPixel(12, 12);
            Lib.trace("panel: copy pixel " + pixel);
        }
    }
}
