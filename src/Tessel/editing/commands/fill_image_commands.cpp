/*
 * Surrounds the inherited library steps with the "ChangeFillImage" signal, sent after the base
 * call so that the reference count has already changed when it goes out. Undo signals without a
 * condition; Execute does so from the second run on.
 */
#include "Tessel/editing/commands/fill_image_commands.h"

#include "Tessel/model/document/progress.h"

CAddFillImageCommand::CAddFillImageCommand(CElement* image) : CAddSymbolCommand(image, kType) {}

bool CAddFillImageCommand::Execute() {
    // Read before the base call, because the question concerns the state this run started from.
    const bool again = !IsFirstExecution();
    const bool result = CAddSymbolCommand::Execute();
    if (again) FireNamedSignal("ChangeFillImage", 0);
    return result;
}

bool CAddFillImageCommand::Unexecute() {
    const bool result = CAddSymbolCommand::Unexecute();
    FireNamedSignal("ChangeFillImage", 0);
    return result;
}

CRemoveFillImageCommand::CRemoveFillImageCommand(CElement* image) : CRemoveSymbolCommand(image) {}

bool CRemoveFillImageCommand::Execute() {
    const bool again = !IsFirstExecution();
    const bool result = CRemoveSymbolCommand::Execute();
    if (again) FireNamedSignal("ChangeFillImage", 0);
    return result;
}

bool CRemoveFillImageCommand::Unexecute() {
    const bool result = CRemoveSymbolCommand::Unexecute();
    FireNamedSignal("ChangeFillImage", 0);
    return result;
}
