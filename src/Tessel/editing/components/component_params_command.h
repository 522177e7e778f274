#pragma once
// The undoable edit of a placed component's parameter values.

#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/model/commands/command.h"

class CInstance;

// Installs one value per parameter, in parameter order, by exchanging them
// with the component's current values; a change of the "horizontal" value
// also exchanges the component's widths with its heights and the
// instance's x and y scales. Edits of one instance in a row merge into one
// undo step.
class CSetComponentParamsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 127;
    CSetComponentParamsCommand(CInstance* instance, std::vector<std::string> values);
    bool Execute() override;
    bool Unexecute() override;
    // Absorbs a parameter edit of the same instance.
    CCommand* Merge(CCommand* next) override;

    CInstance* GetInstance() const { return m_instance; }

private:
    void Exchange();
    CInstance* m_instance;
    std::vector<std::string> m_values;
};
