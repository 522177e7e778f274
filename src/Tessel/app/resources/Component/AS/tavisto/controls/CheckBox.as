// The check box component: its library clip draws the box; this class
// draws the label beside it and the check mark in it, turns the mark on and off when the box is
// clicked and tells the listeners of "click". The parameters (label,
// selected, color) are set on the clip before the constructor runs.
import tavisto.controls.LabelText;

class tavisto.controls.CheckBox extends MovieClip {
    var label:String;
    var selected:Boolean;
    var color:String;

    private var listeners:Array;
    private var mark:MovieClip;

    function CheckBox() {
        listeners = new Array();
        // The mark and the label go where the box lies in the clip.
        var area:Object = LabelText.origin(this, 100, 22);
        if (label == undefined) label = "Check Box";
        mark = createEmptyMovieClip("mark", 11);
        mark.lineStyle(2, color != undefined ? parseInt(color) : 0x202020, 100);
        mark.moveTo(5, 11);
        mark.lineTo(8, 15);
        mark.lineTo(14, 6);
        mark._x = area.x;
        mark._y = area.y;
        mark._visible = selected == true;
        LabelText.place(this, "labelClip", 10, label, area.x + 18, area.y, 82, 22,
                        color != undefined ? parseInt(color) : 0);
        trace("CheckBox label=" + label + " selected=" + (selected == true));
    }

    function addEventListener(event:String, handler:Function):Void {
        listeners.push({event: event, handler: handler});
    }

    function dispatchEvent(event:String):Void {
        for (var i:Number = 0; i < listeners.length; i++) {
            if (listeners[i].event == event) listeners[i].handler.call(this);
        }
    }

    function onRelease():Void {
        selected = !selected;
        mark._visible = selected;
        dispatchEvent("click");
    }
}
