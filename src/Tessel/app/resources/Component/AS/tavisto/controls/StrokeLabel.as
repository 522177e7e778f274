// Text drawn with lines, so that the components need no font: each glyph
// is a few strokes on a grid 4 units wide and 6 high (y downwards), each
// stroke its points as digit pairs "xy". Lower case is drawn as upper case;
// characters without a glyph leave a gap.
class tavisto.controls.StrokeLabel {
    private static var glyphs:Object;

    private static function glyph(c:String):String {
        if (glyphs == undefined) {
            var g:Object = new Object();
            g["A"] = "0602204246 0444";
            g["B"] = "00063645443303 0030414233";
            g["C"] = "4130100105163645";
            g["D"] = "00062644422000";
            g["E"] = "40000646 0333";
            g["F"] = "400006 0333";
            g["G"] = "41301001051636454323";
            g["H"] = "0006 4046 0343";
            g["I"] = "1030 2026 1636";
            g["J"] = "4045361605";
            g["K"] = "0006 4004 1346";
            g["L"] = "000646";
            g["M"] = "0600234046";
            g["N"] = "06004640";
            g["O"] = "103041453616050110";
            g["P"] = "06003041423303";
            g["Q"] = "103041453616050110 2446";
            g["R"] = "06003041423303 2346";
            g["S"] = "41301001021233344445361605";
            g["T"] = "0040 2026";
            g["U"] = "000516364540";
            g["V"] = "002640";
            g["W"] = "0016233640";
            g["X"] = "0046 4006";
            g["Y"] = "002340 2326";
            g["Z"] = "00400646";
            g["0"] = "103041453616050110 4105";
            g["1"] = "112026 1636";
            g["2"] = "01103041420646";
            g["3"] = "0110304142334445361605 1333";
            g["4"] = "36300444";
            g["5"] = "4000033344453606";
            g["6"] = "4130100105163645443303";
            g["7"] = "004016";
            g["8"] = "10304142331304051636454433 13020110";
            g["9"] = "4313020110304145361605";
            g["."] = "2526";
            g[","] = "2516";
            g["-"] = "0343";
            g["+"] = "0343 2224";
            g["!"] = "2024 2526";
            g["?"] = "011030414224 2526";
            g["'"] = "2021";
            g["\""] = "1011 3031";
            g["/"] = "0640";
            g[":"] = "2122 2425";
            g["("] = "30212536";
            g[")"] = "10212516";
            glyphs = g;
        }
        var strokes:String = glyphs[c.toUpperCase()];
        return strokes == undefined ? "" : strokes;
    }

    // The width of the text drawn with letters size pixels high.
    static function measure(text:String, size:Number):Number {
        return text.length > 0 ? (text.length * 6 - 2) * size / 6 : 0;
    }

    // Draws the text into the clip with its top left corner at (x, y).
    static function draw(clip:MovieClip, text:String, x:Number, y:Number, size:Number, color:Number):Void {
        var unit:Number = size / 6;
        clip.lineStyle(Math.max(1, unit * 0.9), color, 100);
        for (var i:Number = 0; i < text.length; i++) {
            var strokes:Array = glyph(text.charAt(i)).split(" ");
            for (var s:Number = 0; s < strokes.length; s++) {
                var points:String = strokes[s];
                for (var k:Number = 0; k + 1 < points.length; k += 2) {
                    var px:Number = x + Number(points.charAt(k)) * unit;
                    var py:Number = y + Number(points.charAt(k + 1)) * unit;
                    if (k == 0) clip.moveTo(px, py);
                    else clip.lineTo(px, py);
                }
            }
            x += 6 * unit;
        }
    }

    // Draws the text into a new child clip of the owner (replacing one of
    // the same name), centred on the box from (left, top) of the width and
    // height; the letters shrink to fit the width.
    static function place(owner:MovieClip, name:String, depth:Number, text:String, left:Number, top:Number,
                          width:Number, height:Number, color:Number):MovieClip {
        var clip:MovieClip = owner.createEmptyMovieClip(name, depth);
        var size:Number = Math.min(9, height - 6);
        var wide:Number = measure(text, size);
        if (wide > width - 6) {
            size = size * (width - 6) / wide;
            wide = measure(text, size);
        }
        draw(clip, text, left + (width - wide) / 2, top + (height - size) / 2, size, color);
        return clip;
    }
}
