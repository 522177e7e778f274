// Code hints for Color: The colour of a clip.
class Color
{
	function setRGB(rgb:Number) // sets the colour
	function getRGB() // the colour
	function setTransform(transform:Object) // sets the colour transform
	function getTransform() // the colour transform
}
