#pragma once
// Replace... of the timeline: gives an effect another effect class with new
// settings, keeping its frames and name. The effect as it was is kept in a
// backup record and loaded back on undo.

#include <cstdint>

#include "Tessel/model/commands/command.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/storage/storage.h"

class CEffectInstance;

class CReplaceEffectCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 116;
    CReplaceEffectCommand(CEffectInstance* effect, const CLSID& newClass, ITSL_Parameters* newParameters);
    ~CReplaceEffectCommand() override;
    // False, with the effect as it was, when the new class gets no generator
    // or no parameter set.
    bool Execute() override;
    bool Unexecute() override;

private:
    bool Restore();

    CEffectInstance* m_effect;
    CLSID m_class;
    ComPtr<ITSL_Parameters> m_parameters;
    ComPtr<IStream> m_backup;
};
