// The benchmark's AS3 side: a loop of arithmetic, a member read and write
// and a static call, the same program as the Lua and JavaScript beside it.
// Numbers are Floats so that the compiler keeps to the generic arithmetic.
class Holder {
    public var x:Float;

    public function new() {
        x = 0;
    }
}

class Main {
    static function add(a:Float, b:Float):Float {
        return a + b;
    }

    public static function run(n:Float):Float {
        var o = new Holder();
        var i:Float = 0;
        while (i < n) {
            o.x = add(o.x, (i * 2) % 7);
            i += 1;
        }
        return o.x;
    }

    static function main():Void {}
}
