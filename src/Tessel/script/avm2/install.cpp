/*
 * Prints one ABC block through a CAbcReader made for that call: modes 1 and 2 dump, any other
 * prints scripts, and the collected lines join block.output.
 */
#include "Tessel/script/avm2/install.h"

#include "Tessel/swf/reader/abc_reader.h"
#include "Tessel/swf/reader/action_list.h"

namespace {

bool PrintAbcBlock(CActionDecompiler& block, int mode) {
    CAbcReader reader(block.data, block.length, block.swfVersion);
    if (mode == 1 || mode == 2) reader.Dump(0);
    else reader.PrintScripts();
    for (const std::string& line : reader.outputLines) block.output += "\t" + line + "\r\n";
    return true;
}

}  // namespace

void InstallAbcDecompiler() { SetAbcBlockPrinter(&PrintAbcBlock); }
