#pragma once
// Scoped hold on stage repainting.
//
// While at least one CUpdateLock lives, the stage collects the regions that
// ask to be repainted instead of drawing them; releasing the outermost lock
// renders the collected region and paints once. Locks nest and are released
// on the thread that took them, in reverse order (the user-interface thread).
//
// The model does not draw: the stage editor installs a hook that receives
// each lock and release and does the suspending and the final repaint.

// The stage editor's side of the update lock.
class IUpdateLockHook {
public:
    virtual ~IUpdateLockHook() = default;
    // A lock was taken; the nesting count already includes it.
    virtual void BeginUpdate() = 0;
    // A lock was released; `outermost` when the nesting count is back at 0,
    // the moment to repaint what was collected.
    virtual void EndUpdate(bool outermost) = 0;
};

class CUpdateLock {
public:
    CUpdateLock();
    ~CUpdateLock();

    CUpdateLock(const CUpdateLock&) = delete;
    CUpdateLock& operator=(const CUpdateLock&) = delete;

    // Number of locks currently held.
    static int GetNestingCount();
    // Installs the hook that receives every lock and release (null: none).
    // Process-wide: locks are taken by commands anywhere in the model, which
    // has no editor in reach, and their release must reach the stage editor
    // that repaints once the outermost one goes; the stage editor installs
    // itself while it lives and removes itself when it goes.
    static void SetHook(IUpdateLockHook* hook);
    static IUpdateLockHook* GetHook();
    // Releases the locks above `count` whose owners were abandoned without
    // running their destructors (a fault caught by the fault guard), as their
    // destructors would have, innermost first.
    static void ReleaseAbandoned(int count);
};
