#pragma once
// Adding and removing the library reference of an image that a shape's
// bitmap fills offer, from the fill pages. Each step fires "ChangeFillImage"
// (argument 0) except the first execution, which the page that issued it
// has already shown.
//
// The reference count each step leaves is kept. An image whose count a
// command brought to 0 belongs to that command in that state and is deleted
// with it: an addition never executed or undone, a removal executed. The
// library no longer lists an element at count 0, so an image is never
// deleted while the library counts it, and only the command that holds it
// deletes it.

#include <cstdint>

#include "Tessel/editing/commands/instance_commands.h"

class CAddFillImageCommand : public CAddSymbolCommand {
public:
    static constexpr std::int32_t kType = 128;
    explicit CAddFillImageCommand(CElement* image);
    bool Execute() override;
    bool Unexecute() override;
    std::int32_t GetKeptCount() const { return m_count; }
};

class CRemoveFillImageCommand : public CRemoveSymbolCommand {
public:
    static constexpr std::int32_t kType = 209;
    explicit CRemoveFillImageCommand(CElement* image);
    bool Execute() override;
    bool Unexecute() override;
    std::int32_t GetKeptCount() const { return m_count; }
};
