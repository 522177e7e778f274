/*
 * Turns a table of string literals about the player's classes into ClassInfo records and hands
 * them out by exact name. The first lookup parses the whole table into one map, which then stays
 * unchanged for the rest of the run, so a returned pointer remains valid and two callers asking
 * for the same name share one record. A record names its super class as text, not as a pointer, so
 * a caller that climbs the chain comes back with that text at the next level: XML leads to
 * XMLNode, then to Object, whose super name is empty and ends the walk.
 */
#include "Halvix/builtin_classes.h"

#include <map>
#include <sstream>

namespace halvix {
namespace {

// One row of the source table. The members string is a list of words separated by blanks, which
// MakeTables splits. An empty super marks the root of the chain.
struct Table {
  const char* name;
  const char* super;
  const char* members;  // instance members; a method ends in "()"
};

// The display properties shared by clips, buttons and text fields.
#define HALVIX_DISPLAY_PROPERTIES                                                                             \
  "_alpha _focusrect _height _highquality _name _quality _rotation _soundbuftime _target _url _visible "     \
  "_width _x _xmouse _xscale _y _ymouse _yscale blendMode cacheAsBitmap filters menu scale9Grid tabEnabled " \
  "tabIndex getDepth() "

// Adjacent literals are joined with nothing between them, so a piece followed by another must end
// in a blank. Without it, "isPrototypeOf()" and "toLocaleString()" would melt into a single word
// and both methods would be lost. A row need not repeat what its super class lists, because
// lookups go on to that class.
const Table kTables[] = {
    {"Object", "",
     "constructor __proto__ __resolve addProperty() hasOwnProperty() isPropertyEnabled() isPrototypeOf() "
     "toLocaleString() toString() unwatch() valueOf() watch()"},
    {"Error", "Object", "message name toString()"},
    {"MovieClip", "Object",
     HALVIX_DISPLAY_PROPERTIES
     "_currentframe _droptarget _framesloaded _lockroot _totalframes enabled focusEnabled forceSmoothing "
     "hitArea opaqueBackground scrollRect tabChildren trackAsMenu transform useHandCursor "
     "attachAudio() attachBitmap() attachMovie() beginBitmapFill() beginFill() beginGradientFill() clear() "
     "createEmptyMovieClip() createTextField() curveTo() duplicateMovieClip() endFill() getBounds() "
     "getBytesLoaded() getBytesTotal() getInstanceAtDepth() getNextHighestDepth() getRect() getSWFVersion() "
     "getTextSnapshot() getURL() globalToLocal() gotoAndPlay() gotoAndStop() hitTest() lineGradientStyle() "
     "lineStyle() lineTo() loadMovie() loadVariables() localToGlobal() moveTo() nextFrame() play() prevFrame() "
     "removeMovieClip() setMask() startDrag() stop() stopDrag() swapDepths() unloadMovie() "
     "onData onDragOut onDragOver onEnterFrame onKeyDown onKeyUp onKillFocus onLoad onMouseDown onMouseMove "
     "onMouseUp onPress onRelease onReleaseOutside onRollOut onRollOver onSetFocus onUnload"},
    {"Button", "Object",
     HALVIX_DISPLAY_PROPERTIES
     "enabled trackAsMenu useHandCursor onDragOut onDragOver onKeyDown onKeyUp onKillFocus onPress onRelease "
     "onReleaseOutside onRollOut onRollOver onSetFocus"},
    {"TextField", "Object",
     HALVIX_DISPLAY_PROPERTIES
     "antiAliasType autoSize background backgroundColor border borderColor bottomScroll condenseWhite "
     "embedFonts gridFitType hscroll html htmlText length maxChars maxhscroll maxscroll mouseWheelEnabled "
     "multiline password restrict scroll selectable sharpness styleSheet text textColor textHeight textWidth "
     "thickness type variable wordWrap addListener() getNewTextFormat() getTextFormat() removeListener() "
     "removeTextField() replaceSel() replaceText() setNewTextFormat() setTextFormat() onChanged onKillFocus "
     "onScroller onSetFocus"},
    {"TextFormat", "Object",
     "align blockIndent bold bullet color font indent italic kerning leading leftMargin letterSpacing "
     "rightMargin size tabStops target underline url getTextExtent()"},
    {"Sound", "Object",
     "duration id3 position attachSound() getBytesLoaded() getBytesTotal() getPan() getTransform() getVolume() "
     "loadSound() setPan() setTransform() setVolume() start() stop() onID3 onLoad onSoundComplete"},
    {"Array", "Object",
     "length concat() join() pop() push() reverse() shift() slice() sort() sortOn() splice() unshift()"},
    {"String", "Object",
     "length charAt() charCodeAt() concat() indexOf() lastIndexOf() slice() split() substr() substring() "
     "toLowerCase() toUpperCase()"},
    {"Boolean", "Object", ""},
    {"Number", "Object", ""},
    {"Function", "Object", "apply() call()"},
    {"Date", "Object",
     "getDate() getDay() getFullYear() getHours() getMilliseconds() getMinutes() getMonth() getSeconds() "
     "getTime() getTimezoneOffset() getUTCDate() getUTCDay() getUTCFullYear() getUTCHours() "
     "getUTCMilliseconds() getUTCMinutes() getUTCMonth() getUTCSeconds() getUTCYear() getYear() setDate() "
     "setFullYear() setHours() setMilliseconds() setMinutes() setMonth() setSeconds() setTime() setUTCDate() "
     "setUTCFullYear() setUTCHours() setUTCMilliseconds() setUTCMinutes() setUTCMonth() setUTCSeconds() "
     "setYear()"},
    {"XMLNode", "Object",
     "attributes childNodes firstChild lastChild localName namespaceURI nextSibling nodeName nodeType "
     "nodeValue parentNode prefix previousSibling appendChild() cloneNode() getNamespaceForPrefix() "
     "getPrefixForNamespace() hasChildNodes() insertBefore() removeNode()"},
    {"XML", "XMLNode",
     "contentType docTypeDecl idMap ignoreWhite loaded status xmlDecl addRequestHeader() createElement() "
     "createTextNode() getBytesLoaded() getBytesTotal() load() parseXML() send() sendAndLoad() onData "
     "onHTTPStatus onLoad"},
    {"LoadVars", "Object",
     "contentType loaded addRequestHeader() decode() getBytesLoaded() getBytesTotal() load() send() "
     "sendAndLoad() onData onHTTPStatus onLoad"},
    {"XMLSocket", "Object", "close() connect() send() onClose onConnect onData onXML"},
    {"LocalConnection", "Object", "allowDomain() allowInsecureDomain() close() connect() domain() send()"},
    {"SharedObject", "Object", "data clear() close() connect() flush() getSize() send() setFps() onStatus onSync"},
    {"MovieClipLoader", "Object",
     "addListener() getProgress() loadClip() removeListener() unloadClip() onLoadComplete onLoadError "
     "onLoadInit onLoadProgress onLoadStart"},
    {"Color", "Object", "getRGB() getTransform() setRGB() setTransform()"},
    {"ContextMenu", "Object", "builtInItems customItems copy() hideBuiltInItems() onSelect"},
    {"ContextMenuItem", "Object", "caption enabled separatorBefore visible copy() onSelect"},
    {"NetConnection", "Object", "isConnected uri close() connect() onStatus"},
    {"NetStream", "Object",
     "bufferLength bufferTime bytesLoaded bytesTotal currentFps time close() pause() play() seek() "
     "setBufferTime() onCuePoint onMetaData onStatus"},
    {"Video", "Object", "_alpha _height _name _rotation _visible _width _x _xscale _y _yscale deblocking "
                        "height smoothing width attachVideo() clear()"},
    {"Camera", "Object",
     "activityLevel bandwidth currentFps fps height index motionLevel motionTimeOut muted name quality width "
     "setMode() setMotionLevel() setQuality() onActivity onStatus"},
    {"Microphone", "Object",
     "activityLevel gain index muted name rate silenceLevel silenceTimeOut useEchoSuppression setGain() "
     "setRate() setSilenceLevel() setUseEchoSuppression() onActivity onStatus"},
    {"PrintJob", "Object", "orientation pageHeight pageWidth paperHeight paperWidth addPage() send() start()"},
    {"TextSnapshot", "Object",
     "findText() getCount() getSelected() getSelectedText() getText() getTextRunInfo() hitTestTextNearPos() "
     "setSelectColor() setSelected()"},
};

#undef HALVIX_DISPLAY_PROPERTIES

// Splits the rows into records. A map keeps its elements in place while others are added, so the
// reference taken for a row holds during the loop, and pointers into the finished map hold later.
std::map<std::string, ClassInfo> MakeTables() {
  std::map<std::string, ClassInfo> tables;
  for (const Table& t : kTables) {
    ClassInfo& info = tables[t.name];
    info.fullName = t.name;
    info.superName = t.super;
    // Marked intrinsic and given no syntax node: the code generator tells a player class from a
    // script's class by these two facts, and writes no registration code for an intrinsic class.
    info.isIntrinsic = true;
    // A dynamic class may have members that are not in the table, so the generator does not report
    // an unknown member of it or of a class derived from it.
    info.isDynamic = true;
    std::istringstream words(t.members);
    // Extraction skips runs of blanks, so the blank at the end of the shared display list gives no
    // empty name, and an empty list, as for Boolean, gives no members.
    for (std::string w; words >> w;) {
      // "play()" is six characters long, ends in the brackets and becomes the method "play"; "_x"
      // has no brackets and stays a property. The length test keeps a bare "()" from turning into
      // a member without a name.
      bool method = w.size() > 2 && w.compare(w.size() - 2, 2, "()") == 0;
      if (method) w.resize(w.size() - 2);
      // A word that occurs twice in a row's list lands on the same entry. Types and parameters are
      // not filled in, which is why argument checks leave these classes out.
      info.members[w].isMethod = method;
    }
  }
  return tables;
}

}  // namespace

// The comparison is exact, including case: "LoadVars" is found, "loadvars" gives null. The super
// class's members are not merged in, so a miss in the record's members means that the caller has
// to ask for superName next.
const ClassInfo* BuiltInClassInfo(const std::string& name) {
  // Built at the first call; the language makes that initialization happen once even when several
  // threads arrive together.
  static const std::map<std::string, ClassInfo> tables = MakeTables();
  auto it = tables.find(name);
  return it == tables.end() ? nullptr : &it->second;
}

}  // namespace halvix
