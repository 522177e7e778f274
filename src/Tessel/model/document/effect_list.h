#pragma once
// The effects installed on this computer, read once from the effect
// component category, sorted by kind and then by name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/guid.h"

class CEffectList {
public:
    struct Entry {
        // 1 once the effect class could be created.
        std::int32_t valid = 0;
        // The value registered for the effect in the category; 1 when none.
        std::int32_t kind = 1;
        CLSID clsid{};
        std::string name;
        std::string description;
        bool configureOnInsert = false;
        // Index of the effect's icon in the list's image list.
        std::int32_t imageIndex = -1;
        std::string modulePath;
        std::uint16_t bitmapId = 0;
    };

    // The list, built on the first call.
    static CEffectList& GetInstance();
    // Reads the category again (effects registered since the first call);
    // entries found before stay allocated, so pointers to them stay valid.
    static void Reload();

    // The entry of the class; null when it is not installed.
    const Entry* FindByClsid(const CLSID& clsid) const;
    // In sorted order; an entry's menu command is 10001 + its index.
    const std::vector<Entry*>& GetEntries() const { return m_entries; }

private:
    CEffectList() = default;
    void Build();

    std::vector<Entry*> m_entries;
    // Every entry ever built, so that no reload frees one an effect points at.
    std::vector<std::unique_ptr<Entry>> m_owned;
};
