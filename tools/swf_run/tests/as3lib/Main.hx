// Probes of the built-in library's AS3 classes: the geometry classes,
// NetConnection, StyleSheet and TextField, made with "new" and used through their members, each
// writing through the player's global trace.
import flash.geom.ColorTransform;
import flash.geom.Matrix;
import flash.geom.Point;
import flash.geom.Rectangle;
import flash.net.NetConnection;
import flash.text.StyleSheet;
import flash.text.TextField;

class Main {
    static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    static function show(m:Matrix):String {
        return m.a + " " + m.b + " " + m.c + " " + m.d + " " + m.tx + " " + m.ty;
    }

    public static function matrices():Void {
        out(show(new Matrix(2, 3)));
        out(show(new Matrix(1, 2, 3, 4, 5)));
        var m = new Matrix(1, 0, 0, 1, 10, 0);
        m.scale(2, 3);
        out(show(m));
        var singular = new Matrix(0, 0, 0, 0, 5, 7);
        singular.invert();
        out(show(singular));
        var r = new Matrix();
        r.rotate(Math.PI / 2);
        var p = r.transformPoint(new Point(1, 0));
        out(Math.round(p.x * 1000) / 1000 + " " + p.y);
        var c = m.clone();
        c.translate(1, 1);
        out(show(c) + " / " + show(m));
        m.tx = 1 / 0;
        out(m.tx);
    }

    public static function colours():Void {
        var identity = new ColorTransform();
        out(identity.redMultiplier + " " + identity.redOffset);
        var t = new ColorTransform(0.5, 2);
        out(t.redMultiplier + " " + t.greenMultiplier + " " + t.blueMultiplier);
        t.color = 0x336699;
        out(t.redMultiplier + " " + t.redOffset + " " + t.greenOffset + " " + t.blueOffset);
        t.alphaOffset = Math.NaN;
        out(t.alphaOffset);
    }

    public static function points():Void {
        var p = new Point(3, 4);
        out(p.length);
        var q = p.add(new Point(1, 1));
        out(q.x + " " + q.y);
        var d = p.subtract(new Point(1, 1));
        out(d.x + " " + d.y);
        p.normalize(10);
        out(p.x + " " + p.y);
    }

    public static function connections():Void {
        var c = new NetConnection();
        c.connect(null);
        out("connected");
    }

    public static function texts():Void {
        var r = new Rectangle(1, 2, 3, 4);
        out(r.x + " " + r.y + " " + r.width + " " + r.height + " " + r.right + " " + r.bottom);
        var sheet = new StyleSheet();
        sheet.parseCSS(".title { color: #FFFFFF }");
        out(sheet);
        var field = new TextField();
        field.appendText("first");
        field.appendText("\nsecond");
        out(field.getLineText(1) + " / " + field.getLineText(2) + ".");
        var box = field.getCharBoundaries(0);
        out(box.width + " " + box.height);
    }

    static function main() {}
}
