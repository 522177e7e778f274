// Code hints for TextField: A text field.
class TextField
{
	var text:String;
	var htmlText:String;
	var html:Boolean;
	var maxChars:Number;
	var multiline:Boolean;
	var selectable:Boolean;
	var textColor:Number;
	var border:Boolean;
	var background:Boolean;
	var type:String;
	var variable:String;
	function setTextFormat(format:TextFormat) // formats the text
	function getTextFormat() // the text's format
	function replaceSel(text:String) // replaces the selection
	function removeTextField() // removes the field
}
