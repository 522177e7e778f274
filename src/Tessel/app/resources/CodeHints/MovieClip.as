// Code hints for MovieClip: A movie clip: a timeline with its own frames.
class MovieClip
{
	var _x:Number;
	var _y:Number;
	var _width:Number;
	var _height:Number;
	var _xscale:Number;
	var _yscale:Number;
	var _rotation:Number;
	var _alpha:Number;
	var _visible:Boolean;
	var _name:String;
	var _parent:MovieClip;
	var _currentframe:Number;
	var _totalframes:Number;
	var _framesloaded:Number;
	var _xmouse:Number;
	var _ymouse:Number;
	var enabled:Boolean;
	var useHandCursor:Boolean;
	var onEnterFrame:Function;
	var onPress:Function;
	var onRelease:Function;
	function play() // plays the timeline
	function stop() // stops the timeline
	function gotoAndPlay(frame) // goes to a frame and plays
	function gotoAndStop(frame) // goes to a frame and stops
	function nextFrame() // goes one frame on
	function prevFrame() // goes one frame back
	function attachMovie(id:String, name:String, depth:Number, init:Object) // places a library clip
	function createEmptyMovieClip(name:String, depth:Number) // makes an empty clip
	function createTextField(name:String, depth:Number, x:Number, y:Number, width:Number, height:Number) // makes a text field
	function duplicateMovieClip(name:String, depth:Number, init:Object) // copies the clip
	function removeMovieClip() // removes a copied clip
	function loadMovie(url:String, method:String) // loads a movie into the clip
	function unloadMovie() // unloads the loaded movie
	function loadVariables(url:String, method:String) // loads variables into the clip
	function getBytesLoaded() // bytes loaded so far
	function getBytesTotal() // bytes of the whole clip
	function getBounds(target:MovieClip) // the clip's bounds
	function hitTest(x:Number, y:Number, shapeFlag:Boolean) // whether a point or clip touches the clip
	function startDrag(lock:Boolean, left:Number, top:Number, right:Number, bottom:Number) // lets the mouse drag the clip
	function stopDrag() // ends dragging
	function swapDepths(target) // swaps stacking with a depth or clip
	function getDepth() // the clip's depth
	function getNextHighestDepth() // a free depth above all others
	function localToGlobal(point:Object) // converts a point to stage coordinates
	function globalToLocal(point:Object) // converts a point to clip coordinates
	function setMask(mask:MovieClip) // masks the clip
	function beginFill(rgb:Number, alpha:Number) // starts a filled shape
	function endFill() // ends the filled shape
	function lineStyle(thickness:Number, rgb:Number, alpha:Number) // sets the line
	function moveTo(x:Number, y:Number) // moves the pen
	function lineTo(x:Number, y:Number) // draws a line
	function curveTo(cx:Number, cy:Number, x:Number, y:Number) // draws a curve
	function clear() // erases the drawing
	function FirstPage() // shows the album's first page
	function PrevPage() // shows the previous page
	function NextPage() // shows the next page
	function LastPage() // shows the last page
	function GotoPage(page:Number) // shows a page of the album
}
