/*
 * Counts nested update locks in one process-wide counter and passes each lock and release to the
 * installed hook, if there is one.
 */
#include "Tessel/model/commands/update_lock.h"

namespace {

// Plain values: locks are taken and released on the user-interface thread.
int g_nestingCount = 0;
IUpdateLockHook* g_hook = nullptr;

void Release()
{
    if (g_nestingCount > 0)
        --g_nestingCount;
    if (g_hook)
        g_hook->EndUpdate(g_nestingCount == 0);
}

} // namespace

CUpdateLock::CUpdateLock()
{
    ++g_nestingCount;
    if (g_hook)
        g_hook->BeginUpdate();
}

CUpdateLock::~CUpdateLock()
{
    Release();
}

int CUpdateLock::GetNestingCount()
{
    return g_nestingCount;
}

void CUpdateLock::SetHook(IUpdateLockHook* hook)
{
    g_hook = hook;
}

IUpdateLockHook* CUpdateLock::GetHook()
{
    return g_hook;
}

void CUpdateLock::ReleaseAbandoned(int count)
{
    if (count < 0)
        count = 0;
    // With five locks held and a count of 2, Release runs three times, each reporting outermost as
    // false.
    while (g_nestingCount > count)
        Release();
}
