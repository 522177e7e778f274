function f(n:Number, s:String):Number { return n; }
var x:Number = f(1, "a");
var s:String = f(2, 3);
f(true);
var o:Object = new Date(); var q:Date = o;
