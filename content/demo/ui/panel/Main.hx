// The demo's AS3 panel, shown beside the AS2 title menu. Its document class
// listens on the root clip: a click (the touched face's MouseEvent bubbles
// to the root) is traced and reported to the game through the recording
// native "recordPanel" the game registers; a key pressed while the panel
// holds the focus is traced with its character code. Output goes through
// flash.Lib.trace (haxe's own trace draws into a TextField).
import flash.Lib;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;

class Main {
    // Numbers stay Floats: the runtime does not run the integer opcodes.
    static var clicks:Float;

    static function main():Void {
        var root = Lib.current;
        root.addEventListener(MouseEvent.CLICK, clicked);
        root.addEventListener(KeyboardEvent.KEY_DOWN, keyDown);
        Lib.trace("panel: ready");
        CrateModel.show(root);
        // --- pictures and clock (MediaDemo.hx) ---
        MediaDemo.start(root);
        // --- end of pictures and clock ---
    }

    static function clicked(e:MouseEvent):Void {
        if (!(clicks > 0)) {
            clicks = 0;
        }
        clicks = clicks + 1;
        Lib.trace("panel: clicked " + clicks);
        untyped Lib.current.recordPanel("click", clicks);
        CrateModel.report();
    }

    static function keyDown(e:KeyboardEvent):Void {
        var code:Float = untyped e.charCode;
        Lib.trace("panel: keyDown charCode " + code);
    }
}
