#pragma once
// The undoable command that gives one instance the name, colour transform,
// ActionScript text and four display settings of another. The document runs
// it when a library item dropped onto an instance replaces that instance.

#include <cstdint>
#include <string>

#include "Tessel/core/values/cxform.h"
#include "Tessel/model/commands/command.h"

class CInstance;

class CCopyInstancePropertiesCommand : public CCommand {
public:
    // Neither instance is owned; both outlive the command. The target's
    // current values are saved for Unexecute.
    CCopyInstancePropertiesCommand(CInstance* target, CInstance* source);
    ~CCopyInstancePropertiesCommand() override;

    // Copies the source's current values into the target.
    bool Execute() override;
    // Writes the saved values back into the target.
    bool Unexecute() override;
    bool CanMerge(CCommand* next) override;
    CCommand* Merge(CCommand* next) override;

private:
    CInstance* m_target;
    CInstance* m_source;
    std::string m_savedName;
    CCxform m_savedCxform;
    std::string m_savedActionScript;
    std::uint8_t m_savedColorMode;
    std::uint32_t m_savedFadeColor;
    std::int32_t m_savedMask;
    std::int32_t m_savedExpanded;
};
