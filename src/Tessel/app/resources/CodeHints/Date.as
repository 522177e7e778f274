// Code hints for Date: A date and time.
class Date
{
	function getFullYear() // the year
	function getMonth() // the month, 0 to 11
	function getDate() // the day of the month
	function getDay() // the day of the week
	function getHours() // the hour
	function getMinutes() // the minutes
	function getSeconds() // the seconds
	function getMilliseconds() // the milliseconds
	function getTime() // milliseconds since 1970
	function setFullYear(year:Number, month:Number, day:Number) // sets the date
	function setTime(ms:Number) // sets the time
	function toString() // the date as a text
}
