var a:Number = 1;
function f(x) { for (var k in x) { if (k == "a") break; } try { throw k; } catch (e) { return e; } finally { a++; } }
switch (a) { case 1: trace("one"); default: with (_root) { stop(); } }
lbl: while (a < 10) { a += 2; continue lbl; }
tellTarget("/m") { play(); } ifFrameLoaded(5) { nextFrame(); }
var o = {x: [1, 2], y: function () { return this.x; }};