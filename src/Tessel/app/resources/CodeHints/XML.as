// Code hints for XML: An XML document.
class XML
{
	var firstChild:XMLNode;
	var childNodes:Array;
	var ignoreWhite:Boolean;
	var loaded:Boolean;
	var onLoad:Function;
	function load(url:String) // loads a document
	function parseXML(text:String) // reads a text
	function send(url:String, window:String) // sends the document
	function sendAndLoad(url:String, target:XML) // sends and loads the answer
	function createElement(name:String) // makes an element
	function createTextNode(text:String) // makes a text node
	function toString() // the document as a text
}
