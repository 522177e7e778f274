#pragma once
// Installs the AS3 path of the decompile driver: ABC blocks handed to a
// CActionDecompiler (any language but 1) print their source, or in the
// listing modes their commented listing. Tests call it before use.
// Process-wide: it fills the SWF reader's ABC printer (SetAbcBlockPrinter),
// which lies below the script layer; the program calls it at start-up.
void InstallAbcDecompiler();
