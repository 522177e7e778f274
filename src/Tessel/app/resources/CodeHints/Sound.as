// Code hints for Sound: A sound attached to a clip.
class Sound
{
	var duration:Number;
	var position:Number;
	var onSoundComplete:Function;
	function attachSound(id:String) // takes a sound of the library
	function loadSound(url:String, streaming:Boolean) // loads a sound file
	function start(offset:Number, loops:Number) // plays the sound
	function stop(id:String) // stops the sound
	function setVolume(volume:Number) // sets the volume
	function getVolume() // the volume
	function setPan(pan:Number) // sets the balance
	function getPan() // the balance
	function getBytesLoaded() // bytes loaded
	function getBytesTotal() // bytes of the sound
}
