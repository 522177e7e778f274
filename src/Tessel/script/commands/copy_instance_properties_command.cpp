/*
 * Switches seven fields of the target between two sets of values: what the source holds when
 * Execute runs, and what the target held when the command was built. The saved set is taken in the
 * constructor, so build the command before the target changes.
 */
#include "Tessel/script/commands/copy_instance_properties_command.h"

#include "Tessel/model/document/instance.h"

CCopyInstancePropertiesCommand::CCopyInstancePropertiesCommand(CInstance* target, CInstance* source)
    : CCommand(0),
      m_target(target),
      m_source(source),
      m_savedName(target->name),
      m_savedCxform(target->cxform),
      m_savedActionScript(target->actionScript),
      m_savedColorMode(target->colorMode),
      m_savedFadeColor(target->fadeColor),
      m_savedMask(target->mask),
      m_savedExpanded(target->expanded) {}

CCopyInstancePropertiesCommand::~CCopyInstancePropertiesCommand() = default;

// The source is read afresh on each run, so a repeated Execute copies what it holds by then.
bool CCopyInstancePropertiesCommand::Execute() {
    m_target->name = m_source->name;
    m_target->cxform = m_source->cxform;
    m_target->actionScript = m_source->actionScript;
    m_target->colorMode = m_source->colorMode;
    m_target->fadeColor = m_source->fadeColor;
    m_target->mask = m_source->mask;
    m_target->expanded = m_source->expanded;
    return CCommand::Execute();
}

bool CCopyInstancePropertiesCommand::Unexecute() {
    m_target->name = m_savedName;
    m_target->cxform = m_savedCxform;
    m_target->actionScript = m_savedActionScript;
    m_target->colorMode = m_savedColorMode;
    m_target->fadeColor = m_savedFadeColor;
    m_target->mask = m_savedMask;
    m_target->expanded = m_savedExpanded;
    return CCommand::Unexecute();
}

// Refuses every command, so Merge has no result to give but null.
bool CCopyInstancePropertiesCommand::CanMerge(CCommand*) { return false; }

CCommand* CCopyInstancePropertiesCommand::Merge(CCommand*) { return nullptr; }
