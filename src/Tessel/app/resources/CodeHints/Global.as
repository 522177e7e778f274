// Code hints for Global: Functions and values every script can reach.
class Global
{
	var _root:MovieClip;
	var _global:Object;
	var _level0:MovieClip;
	var _quality:String;
	var _focusrect:Boolean;
	var _soundbuftime:Number;
	var Math:Math;
	var Key:Key;
	var Mouse:Mouse;
	function trace(value) // writes a value to the Output pane
	function gotoAndPlay(scene, frame) // goes to a frame and plays
	function gotoAndStop(scene, frame) // goes to a frame and stops
	function getURL(url:String, window:String, method:String) // opens an address
	function setInterval(handler:Function, interval:Number, args) // calls a function repeatedly
	function clearInterval(id:Number) // stops a repeated call
	function getTimer() // milliseconds since the movie started
	function parseInt(text:String, radix:Number) // reads an integer from a text
	function parseFloat(text:String) // reads a number from a text
	function isNaN(value) // whether the value is not a number
	function isFinite(value) // whether the value is a finite number
	function escape(text:String) // encodes a text for an address
	function unescape(text:String) // decodes an encoded text
	function loadMovieNum(url:String, level:Number, method:String) // loads a movie into a level
	function unloadMovieNum(level:Number) // unloads the movie of a level
	function loadVariablesNum(url:String, level:Number, method:String) // loads variables into a level
	function fscommand(command:String, args:String) // sends a command to the host
	function stopAllSounds() // stops every sound
	function random(limit:Number) // a random integer below the limit
	function nextScene() // goes to the next scene
	function prevScene() // goes to the previous scene
	function updateAfterEvent() // redraws the screen after an event
}
