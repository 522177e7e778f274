// Code hints for Button: A button placed on a timeline.
class Button
{
	var _x:Number;
	var _y:Number;
	var _alpha:Number;
	var _visible:Boolean;
	var _name:String;
	var _parent:MovieClip;
	var enabled:Boolean;
	var useHandCursor:Boolean;
	var trackAsMenu:Boolean;
	var onPress:Function;
	var onRelease:Function;
	var onRollOver:Function;
	var onRollOut:Function;
	function getDepth() // the button's depth
}
