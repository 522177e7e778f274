// Code hints for String: A text value.
class String
{
	var length:Number;
	function charAt(index:Number) // the character at the index
	function charCodeAt(index:Number) // the character code at the index
	function concat(value) // joins texts
	function indexOf(text:String, start:Number) // first place of a text
	function lastIndexOf(text:String, start:Number) // last place of a text
	function slice(start:Number, end:Number) // a part of the text
	function split(separator:String, limit:Number) // cuts the text into an array
	function substr(start:Number, length:Number) // a part by length
	function substring(start:Number, end:Number) // a part between two places
	function toLowerCase() // the text in lower case
	function toUpperCase() // the text in upper case
	function toString() // the text itself
}
