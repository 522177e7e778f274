// The push button component: its library clip draws the face; this class
// draws the label over it and tells the listeners of "click" when the
// button is released. The parameters (label, toggle, color) are set on the
// clip before the constructor runs.
import tavisto.controls.LabelText;

class tavisto.controls.PushButton extends MovieClip {
    var label:String;
    var toggle:Boolean;
    var color:String;

    // A toggling button stays down between two clicks.
    var down:Boolean = false;
    private var listeners:Array;
    // Where the face lies in the clip: the label is centred on it.
    private var face:Object;

    function PushButton() {
        listeners = new Array();
        face = LabelText.origin(this, 100, 24);
        if (label == undefined) label = "Button";
        setLabel(label);
        trace("PushButton label=" + label);
    }

    function setLabel(text:String):Void {
        label = text;
        var ink:Number = color != undefined ? parseInt(color) : 0;
        LabelText.place(this, "labelClip", 10, label, face.x, face.y, 100, 24, ink);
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
        if (toggle) {
            down = !down;
            _alpha = down ? 70 : 100;
        }
        dispatchEvent("click");
    }
}
