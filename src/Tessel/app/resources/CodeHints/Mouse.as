// Code hints for Mouse: The mouse pointer.
class Mouse
{
	function show() // shows the pointer
	function hide() // hides the pointer
	function addListener(listener:Object) // reports mouse events
	function removeListener(listener:Object) // stops reporting mouse events
}
