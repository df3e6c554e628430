// The demo's AS3 movie: the mission board of the pause menu, as a model the
// menu screens would show. It builds its entries, ranks them and writes
// each step through the player's trace; the script engine's test runs its
// main function and compares the lines with menu.trace.txt. Text is joined
// from typed Strings and Ints only, which the compiler does without its
// library (whose code uses opcodes the runtime does not run).
class Entry {
    public var title:String;
    public var reward:Int;
    public var rank:Float;

    public function new(title:String, reward:Int) {
        this.title = title;
        this.reward = reward;
    }

    public function line():String {
        return title + " (" + reward + ")";
    }
}

class StoryEntry extends Entry {
    var chapter:Int;

    public function new(title:String, reward:Int, chapter:Int) {
        super(title, reward);
        this.chapter = chapter;
    }

    override public function line():String {
        return "chapter " + chapter + ": " + super.line();
    }
}

class Main {
    static var shown:Float;

    static function out(v:Dynamic):Void {
        untyped __global__["trace"](v);
    }

    static function kind(e:Entry):String {
        return (untyped __is__(e, StoryEntry)) ? "story" : "side";
    }

    static function medal(reward:Float):String {
        var step = Std.int(reward / 500);
        switch (step) {
            case 0:
                return "bronze";
            case 1:
                return "silver";
            default:
                return "gold";
        }
    }

    static function row(kind:String, medal:String, text:String):String {
        return "MENU: " + kind + " " + medal + " " + text;
    }

    public static function main():Void {
        shown = 0;
        var entries:Array<Entry> = [
            new Entry("Street race", 250),
            new StoryEntry("Harbour job", 1200, 3),
            new Entry("Rooftop chase", 600),
            new StoryEntry("First contact", 300, 1)
        ];
        out("MENU: " + entries.length + " missions");
        // Best reward first: an entry's rank is the number of entries with a
        // greater reward.
        var i:Float = 0;
        while (i < entries.length) {
            var rank:Float = 0;
            var j:Float = 0;
            while (j < entries.length) {
                if (entries[Std.int(j)].reward > entries[Std.int(i)].reward) {
                    rank = rank + 1;
                }
                j = j + 1;
            }
            entries[Std.int(i)].rank = rank;
            i = i + 1;
        }
        var r:Float = 0;
        while (r < entries.length) {
            var k:Float = 0;
            while (k < entries.length) {
                var e:Dynamic = entries[Std.int(k)];
                if (e.rank == r) {
                    out(row(kind(e), medal(e.reward), e.line()));
                    shown = shown + 1;
                }
                k = k + 1;
            }
            r = r + 1;
        }
        out("MENU: shown " + Std.int(shown));
    }
}
