// Code hints for LoadVars: Variables sent to and loaded from a server.
class LoadVars
{
	var loaded:Boolean;
	var onLoad:Function;
	var onData:Function;
	function load(url:String) // loads variables
	function send(url:String, window:String, method:String) // sends the variables
	function sendAndLoad(url:String, target:Object, method:String) // sends and loads the answer
	function toString() // the variables as a query text
	function getBytesLoaded() // bytes loaded
	function getBytesTotal() // bytes in all
}
