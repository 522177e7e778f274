// Code hints for Math: Mathematical functions and constants.
class Math
{
	var PI:Number;
	var E:Number;
	var SQRT2:Number;
	var LN2:Number;
	var LN10:Number;
	function abs(x:Number) // absolute value
	function ceil(x:Number) // rounds up
	function floor(x:Number) // rounds down
	function round(x:Number) // rounds to the nearest integer
	function max(a:Number, b:Number) // the larger
	function min(a:Number, b:Number) // the smaller
	function pow(x:Number, y:Number) // x to the power y
	function random() // a number from 0 up to 1
	function sqrt(x:Number) // square root
	function sin(angle:Number) // sine
	function cos(angle:Number) // cosine
	function tan(angle:Number) // tangent
	function atan2(y:Number, x:Number) // angle of a point
	function log(x:Number) // natural logarithm
	function exp(x:Number) // e to the power x
}
