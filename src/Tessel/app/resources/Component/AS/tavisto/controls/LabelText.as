// The components' labels: the movie's label clip (exported as FIELD), whose
// text field "field" is a dynamic text drawn with glyphs the movie embeds
// (the export embeds every character of its components' labels; a preview
// movie the Latin letters), so that a label shows as typed and the player
// never looks for a font of its own.
class tavisto.controls.LabelText {
    static var FIELD:String = "TavistoLabelField";
    // The letters' size in pixels, smaller when the text does not fit.
    static var SIZE:Number = 12;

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
