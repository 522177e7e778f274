#pragma once
// Installs the AVM1 decompiler where the lower layers call through hooks:
// the action elements' decompiler factory and the SWF reader's block
// printer. The program calls it at start-up; tests call it before use.
// Process-wide: it fills hooks of the model and the SWF reader, which lie
// below the script layer (SetActionDecompilerFactory, SetActionBlockPrinter).
void InstallActionDecompiler();
