// Probes of the AS3 interpreter's golden trace: each static function writes
// through the player's global trace, so that the test calls it by name
// after the script init and compares what it printed.
class Shape {
    public static var made:Float;
    public var name:String;
    public var sides:Int;

    public function new(name:String, sides:Int) {
        this.name = name;
        this.sides = sides;
        made = made + 1;
    }

    public function describe():String {
        return name + " with " + sides + " sides";
    }

    public function area():Float {
        return 0;
    }
}

class Square extends Shape {
    var side:Float;

    public function new(side:Float) {
        super("square", 4);
        this.side = side;
    }

    override public function area():Float {
        return side * side;
    }

    override public function describe():String {
        return "a " + super.describe();
    }
}

class Failure {
    public var code:Int;

    public function new(code:Int) {
        this.code = code;
    }
}

class Main {
    // Static initial values are set by the script init, which only the
    // movie's entry script runs; the probes set them instead.
    static var counter:Float;
    static var label:String;

    static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    public static function conversions():Void {
        var one:Dynamic = "1";
        out(one + 2);
        out(2 + 3);
        out(7 / 2);
        out(7 % 2);
        out(-7 % 2);
        out(-7 >> 1);
        out(1 << 4);
        out(5 & 3);
        out(5 | 3);
        out(5 ^ 3);
        out(~5);
        out(3 < 4);
        out(!(3 < 4));
        var nothing:Dynamic = null;
        out(nothing);
        out(nothing == null);
        var f:Float = 2.5;
        out(f * 2);
        out(Std.int(f));
        out(100000 * 3);
        out(-120);
        out(-100000);
        out(0.1 + 0.2);
    }

    public static function strings():Void {
        var s = "hello";
        out(s + " world");
        out(s.length);
        out(s.charAt(1));
        out(s.toUpperCase());
        out(s.indexOf("l"));
        out(s.substr(1, 3));
        var parts = "a,b,c".split(",");
        out(parts.length);
        out(parts.join("-"));
    }

    public static function arrays():Void {
        var a = [3, 1, 2];
        a.push(5);
        out(a.length);
        var first:Float = a[0];
        out(first + a[3]);
        a[1] = 9;
        out(a.join(","));
        var total:Float = 0;
        for (v in a) {
            total = total + v;
        }
        out(total);
        var i:Float = 0;
        while (i < a.length) {
            i = i + 2;
        }
        out(i);
        var empty:Array<Int> = [];
        out(empty.length);
    }

    public static function forIn():Void {
        var o:Dynamic = {};
        o.alpha = 1;
        o.beta = 2;
        var count:Float = 0;
        var sum:Float = 0;
        var keys:Array<Dynamic> = untyped __keys__(o);
        for (k in keys) {
            count = count + 1;
            sum = sum + untyped o[k];
        }
        out(count);
        out(sum);
        for (i in 0...3) {
            out("step " + i);
        }
    }

    public static function closures():Void {
        var twice = function(k:Float):Float {
            return k * 2;
        };
        out(twice(10));
        var apply = function(f:Float->Float, v:Float):Float {
            return f(v) + 1;
        };
        out(apply(twice, 4));
        // A closure over a local of its outer function: the locals live in
        // the outer call's activation, which the closure does not see.
        var counterFn = makeCounter();
        counterFn();
        out(counterFn());
    }

    static function makeCounter():Void->Float {
        var n:Float = 0;
        return function():Float {
            n = n + 1;
            return n;
        };
    }

    public static function statics():Void {
        out(counter);
        out(label);
        counter = 10;
        label = "start";
        out(counter);
        counter = counter + 5;
        out(counter);
        out(label);
        label = "changed";
        out(label);
        Shape.made = 0;
        var s = new Shape("triangle", 3);
        out(s.name);
        out(s.sides);
        s.sides = 5;
        out(s.describe());
        out(Shape.made);
    }

    public static function inheritance():Void {
        var q = new Square(3);
        out(q.describe());
        out(q.area());
        var s:Shape = q;
        out(s.area());
        out(untyped __is__(q, Shape));
        out(Shape.made);
    }

    public static function exceptions():Void {
        try {
            throw new Failure(42);
        } catch (e:Failure) {
            out("failure " + e.code);
        }
        try {
            throw "text";
        } catch (e:Failure) {
            out("wrong handler");
        } catch (e:String) {
            out("string " + e);
        }
        try {
            thrower();
        } catch (e:Dynamic) {
            out("from a call " + e);
        }
        out("after");
    }

    static function thrower():Void {
        throw "deep";
    }

    public static function switches():Void {
        for (i in -1...5) {
            switch (i) {
                case 0:
                    out("zero");
                case 1:
                    out("one");
                case 2:
                    out("two");
                case 3:
                    out("three");
                default:
                    out("other " + i);
            }
        }
    }

    static function main():Void {
        out("script init");
    }
}
