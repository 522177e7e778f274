/*
 * Swaps the class and settings of one effect and can bring the old state back. The constructor
 * saves the effect into a memory stream, and both undo and a failed Execute reload that record
 * through Restore.
 */
#include "Tessel/ui/timeline/replace_effect_command.h"

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/model/document/effect_instance.h"

CReplaceEffectCommand::CReplaceEffectCommand(CEffectInstance* effect, const CLSID& newClass,
                                             ITSL_Parameters* newParameters)
    : CCommand(kType), m_effect(effect), m_class(newClass), m_parameters(newParameters) {
    ComPtr<IStream> stream;
    if (!effect || FAILED(CreateMemoryStream(stream.Receive())) || !stream) return;
    // If saving fails, m_backup stays null and Execute refuses to run.
    if (SUCCEEDED(effect->Save(stream.Get(), 0))) m_backup = stream;
}

CReplaceEffectCommand::~CReplaceEffectCommand() = default;

bool CReplaceEffectCommand::Restore() {
    if (!m_effect || !m_backup) return false;
    LARGE_INTEGER zero;
    // Saving left the stream at its end, and repeated undo reads the same record, so rewind before
    // each load.
    if (FAILED(m_backup->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
    return SUCCEEDED(m_effect->Load(m_backup.Get(), nullptr));
}

bool CReplaceEffectCommand::Execute() {
    // Without a backup the change could not be undone.
    if (!m_effect || !m_backup) return false;
    m_effect->SetEffect(m_class, m_parameters.Get());
    if (!m_effect->generator || !m_effect->parameters) {
        // SetEffect has already altered the effect here, so put it back before reporting failure.
        Restore();
        GetEditWindows().InvalidateTimeline();
        return false;
    }
    GetEditWindows().InvalidateTimeline();
    return CCommand::Execute();
}

bool CReplaceEffectCommand::Unexecute() {
    const bool restored = Restore();
    GetEditWindows().InvalidateTimeline();
    if (!restored) return false;
    return CCommand::Unexecute();
}
