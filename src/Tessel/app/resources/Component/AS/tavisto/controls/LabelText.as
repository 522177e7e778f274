// The components' labels: the movie's label clip (exported as FIELD), whose
// text field "field" is a dynamic text drawn with glyphs the movie embeds
// (the export embeds every character of its components' labels; a preview
// movie the Latin letters), so that a label shows as typed and the player
// never looks for a font of its own.
class tavisto.controls.LabelText {
    static var FIELD:String = "TavistoLabelField";
    // The letters' size in pixels, smaller when the text does not fit.
    static var SIZE:Number = 12;

    // The top-left corner of the owner's own art, a box of the width and
    // height that the library clip draws from its origin: placing a
    // component moves its art so that it lies about the clip's origin, and
    // what the class draws goes with it. Asked before the class draws
    // anything; the origin itself for a clip without art.
    static function origin(owner:MovieClip, width:Number, height:Number):Object {
        var box:Object = owner.getBounds(owner);
        if (box == undefined || !(box.xMax >= box.xMin) || !(box.yMax >= box.yMin)) return {x: 0, y: 0};
        return {x: (box.xMin + box.xMax - width) / 2, y: (box.yMin + box.yMax - height) / 2};
    }

    // Attaches the label clip to the owner under the name and depth
    // (replacing what was there) with the text in its field, centred on the
    // box from (left, top) of the width and height, in the colour; the
    // letters shrink to fit the width.
    static function place(owner:MovieClip, name:String, depth:Number, text:String, left:Number, top:Number,
                          width:Number, height:Number, color:Number):MovieClip {
        var holder:MovieClip = owner.attachMovie(FIELD, name, depth);
        var field:TextField = holder.field;
        field.text = text;
        var format:TextFormat = new TextFormat();
        format.size = SIZE;
        format.color = color;
        format.align = "center";
        field.setNewTextFormat(format);
        field.setTextFormat(format);
        field._x = 0;
        field._width = width;
        var room:Number = width - 6;
        if (field.textWidth > room) {
            format.size = Math.max(1, Math.floor(SIZE * room / field.textWidth));
            field.setNewTextFormat(format);
            field.setTextFormat(format);
        }
        // The field keeps a gutter of 2 pixels about its text.
        var tall:Number = Math.min(height, field.textHeight + 4);
        field._y = 0;
        field._height = tall;
        holder._x = left;
        holder._y = top + (height - tall) / 2;
        return holder;
    }
}
