// Classes whose traits the reader and the trait layout are checked on: a
// base with typed and untyped fields, a subclass with its own field and an
// override, private fields of the same name in two classes, statics.
class Base {
    public var x:Int;
    public var label:String;
    public var flag:Bool;
    public var ratio:Float;
    public var anything:Dynamic;
    private var secret:Int;

    public function new() {
        secret = 1;
    }

    public function describe():String {
        return "base";
    }
}

class Derived extends Base {
    public var y:Int;
    private var secret2:Int;

    public function new() {
        super();
    }

    override public function describe():String {
        return "derived";
    }
}

class Other {
    private var secret:Int;
    public static var counter:Int = 3;
    public static inline var LIMIT:Int = 7;

    public function new() {
        secret = 2;
    }

    public static function bump():Int {
        counter += 1;
        return counter;
    }
}

class Main {
    static function probeNumbers() {
        var far = -1000000;
        var near = 70000;
        untyped __global__["trace"](far + near);
    }

    static function main() {
        var d = new Derived();
        untyped __global__["trace"](d.describe());
        untyped __global__["trace"](Other.bump());
    }
}
