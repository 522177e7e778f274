#pragma once
// Effect configuration: the settings sheet edits copies of an instance's
// common parameters and its effect's parameters, and confirming it changes
// both sets through one undoable step.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/commands/command.h"
#include "platform/com/com_ptr.h"

class CEffectInstance;
class CInstance;
struct ITSL_Parameters;

// The program's own settings page of the common keys, always the first page
// of an effect's sheet.
inline constexpr CLSID CLSID_CPageCommon = MakeGuid("{4427A761-1E28-47E5-A841-FEEB556AAF7F}");

// The 13 common keys, in the order they are copied and stripped.
const std::vector<std::string>& GetCommonParameterKeys();
// Each common key the source holds is set on the destination; keys the
// source lacks stay as they are there.
void CopyCommonParameters(ITSL_Parameters* source, ITSL_Parameters* destination);
// Removes every common key from the set.
void RemoveCommonParameters(ITSL_Parameters* parameters);

// Replaces a parameter set's contents by new values; Unexecute puts back a
// copy taken when the command was made. Without that copy (its set could not
// be created) Execute and Unexecute fail.
class CSetEffectParametersCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 203;
    CSetEffectParametersCommand(ITSL_Parameters* target, ITSL_Parameters* newValues);
    bool Execute() override;
    bool Unexecute() override;

private:
    ComPtr<ITSL_Parameters> m_target;
    ComPtr<ITSL_Parameters> m_backup;
    ComPtr<ITSL_Parameters> m_newValues;
};

// The composite type of a configuration.
inline constexpr std::int32_t kConfigureEffectCommandType = 198;
// The failure warning of an effect without a plug-in.
extern const char* const kConfigureEffectMissingText;

// Shows the instance's effect sheet: the common page, then the effect's own
// pages (only the common page with a null effect), over a working set of the
// effect's parameters with the instance's common keys over them. On OK
// answers the command (type 198, not executed yet) that gives the common
// keys to the instance's common parameters and the rest to the effect's;
// null when cancelled or when anything fails. A new effect's settings go
// into the command that adds it, so that adding it is one undo step.
// With changed, also tells whether the command changes any value of either
// set (a name added or removed, or a value saved otherwise).
std::unique_ptr<CCommand> MakeEffectSettingsCommand(CInstance& instance, CEffectInstance* effect,
                                                    bool* changed = nullptr);
// The sheet of an effect on the instance (or of its common parameters only):
// its command executed as one undo step through the stage editor's command
// manager, when it changes anything; OK on the values as they were makes no
// step. False when cancelled or when anything fails.
bool ConfigureEffect(CInstance& instance, CEffectInstance* effect);

// Shows the pages of an effect class before any effect exists: the leading
// pages, then the class's own; opens on startPage when it is 0 or above,
// else on the class's first own page. 1 without any page (as if confirmed);
// otherwise 1 when confirmed, 0 when not.
int ShowEffectSheet(const CLSID& effectClass, void* parent, int x, int y, const std::string& title,
                    const std::vector<CLSID>& leadingPages, int startPage, ITSL_Parameters* edited);
