#pragma once
// Commands that change the effects applied to a placed instance: adding,
// removing one or all, reordering, retiming and copying another instance's
// effects. Each fires "ChangeEffect" and moves the timeline's selection as
// the user expects after the change.
//
// Ownership follows the executed flag: an effect outside the instance's list
// belongs to the command that took it out (or that has not yet put it in),
// and the command's destructor frees exactly those.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/model/commands/command.h"
#include "platform/com/com_ptr.h"

class CEffectInstance;
class CInstance;
struct ITSL_Parameters;

using EffectList = std::vector<std::unique_ptr<CEffectInstance>>;

// The entry after the effect in the instance's list; null when it is the
// last or not listed.
CEffectInstance* GetEffectSuccessor(const CInstance& instance, const CEffectInstance* effect);

class CAddEffectCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 204;
    // Inserts before `before`; null, or an entry no longer listed, appends.
    CAddEffectCommand(CInstance* instance, std::unique_ptr<CEffectInstance> effect, CEffectInstance* before);
    ~CAddEffectCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    CEffectInstance* GetEffect() const { return m_effect; }

private:
    CInstance* m_instance;
    CEffectInstance* m_effect;
    CEffectInstance* m_before;
    // The effect while it is not in the instance's list.
    std::unique_ptr<CEffectInstance> m_owned;
};

class CDeleteEffectCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 205;
    CDeleteEffectCommand(CInstance* instance, CEffectInstance* effect);
    ~CDeleteEffectCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    CEffectInstance* m_effect;
    CEffectInstance* m_successor;
    std::unique_ptr<CEffectInstance> m_owned;
};

// Removes every effect of the instance at once.
class CDeleteEffectsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 205;
    explicit CDeleteEffectsCommand(CInstance* instance);
    ~CDeleteEffectsCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    // The instance's former list while executed; empty otherwise.
    EffectList m_removed;
};

class CReorderEffectCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 507;
    // Moves the effect in front of `newSuccessor` (null: to the end).
    CReorderEffectCommand(CInstance* instance, CEffectInstance* effect, CEffectInstance* newSuccessor);
    bool Execute() override;
    bool Unexecute() override;

private:
    void MoveBefore(CEffectInstance* successor);

    CInstance* m_instance;
    CEffectInstance* m_effect;
    CEffectInstance* m_newSuccessor;
    CEffectInstance* m_oldSuccessor;
};

// Move Up and Move Down of the timeline: the command, or null for the first
// effect (up) or the last (down).
std::unique_ptr<CCommand> MakeMoveEffectCommand(CInstance* instance, CEffectInstance* effect, bool up);

class CSetEffectTimingCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 505;
    CSetEffectTimingCommand(CInstance* instance, CEffectInstance* effect, std::int32_t start, std::int32_t length);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CInstance* m_instance;
    CEffectInstance* m_effect;
    // The values not applied: the new ones before Execute, the old ones after.
    std::int32_t m_start;
    std::int32_t m_length;
};

// Gives the target copies of the source's effects (replacing its own) and the
// source's common effect parameters.
class CCopyEffectsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 154;
    CCopyEffectsCommand(CInstance* target, CInstance* source);
    ~CCopyEffectsCommand() override;
    // False, changing nothing, when the saved parameter set could not be
    // created.
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_target;
    CInstance* m_source;
    // The target's own effects while executed.
    EffectList m_saved;
    // The target's whole common parameter set as it was before Execute.
    ComPtr<ITSL_Parameters> m_savedParameters;
};

// The frame a new effect of the instance starts at: after its last effect.
std::int32_t NewEffectStart(const CInstance& instance);

// Sets the instance's "Common.Loop" (VT_I4) in its common effect parameters;
// undone to the former value, or to no value when there was none. Put in the
// same composite as the effect it was chosen for, so that one undo takes both.
class CSetCommonLoopCommand : public CCommand {
public:
    CSetCommonLoopCommand(CInstance* instance, int loop);
    ~CSetCommonLoopCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    int m_loop;
    bool m_hadValue = false;
    int m_formerValue = 0;
};

// Appends to the composite the instance's loop flag and then the effect,
// added after the instance's last effect, so that one undo takes both back.
void AppendEffectWithLoop(CCompositeCommand& composite, CInstance* instance, std::unique_ptr<CEffectInstance> effect,
                          int loop);
