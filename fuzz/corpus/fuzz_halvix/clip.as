onClipEvent(load) { trace(this._name); }
on (keyPress "<Left>") { gotoAndPlay("Scene 2", 3); }