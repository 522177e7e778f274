#pragma once
// Scope guards around an edit that rebuilds the stage: one keeps the
// selected objects selected (by the instances they show), the other selects
// the objects that the edit added. Both need the stage editor's state while
// they live and do nothing without it.

#include <vector>

class CInstance;

class CSelectionKeeper {
public:
    // Records the instance of each selected stage object, in selection order.
    CSelectionKeeper();
    // Selects (ordered, notifying) the stage objects of the recorded
    // instances that still have one and are not locked, each once.
    ~CSelectionKeeper();
    CSelectionKeeper(const CSelectionKeeper&) = delete;
    CSelectionKeeper& operator=(const CSelectionKeeper&) = delete;

private:
    std::vector<CInstance*> m_instances;
    bool m_active = false;
};

class CNewInstanceSelector {
public:
    // Records the instance of every stage object of the stage.
    CNewInstanceSelector();
    // When the stage now shows instances that were not recorded and are not
    // locked, selects (ordered, notifying) their stage objects.
    ~CNewInstanceSelector();
    CNewInstanceSelector(const CNewInstanceSelector&) = delete;
    CNewInstanceSelector& operator=(const CNewInstanceSelector&) = delete;

private:
    std::vector<CInstance*> m_instances;
    bool m_active = false;
};
