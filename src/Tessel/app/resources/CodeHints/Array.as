// Code hints for Array: An ordered list of values.
class Array
{
	var length:Number;
	function push(value) // adds at the end
	function pop() // takes the last value
	function shift() // takes the first value
	function unshift(value) // adds at the start
	function concat(value) // joins arrays
	function join(separator:String) // the values as one text
	function reverse() // reverses the order
	function slice(start:Number, end:Number) // a part of the array
	function sort(compare:Function, options:Number) // sorts the values
	function sortOn(field:String, options:Number) // sorts by a field
	function splice(start:Number, count:Number, value) // removes and inserts values
	function toString() // the values as a text
}
