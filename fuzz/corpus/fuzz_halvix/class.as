import a.b.*;
dynamic class p.C extends p.B implements I {
  static var n:Number = 0;
  private var v:String = "s";
  function C(x) { super(x); n++; }
  function get w():String { return v; }
  function set w(s:String):Void { v = s; }
  static function make():C { return new C(1); }
}