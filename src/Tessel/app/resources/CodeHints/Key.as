// Code hints for Key: The keyboard.
class Key
{
	var LEFT:Number;
	var RIGHT:Number;
	var UP:Number;
	var DOWN:Number;
	var SPACE:Number;
	var ENTER:Number;
	var ESCAPE:Number;
	function isDown(code:Number) // whether a key is held
	function getCode() // the code of the last key
	function getAscii() // the character of the last key
	function addListener(listener:Object) // reports key events
	function removeListener(listener:Object) // stops reporting key events
}
