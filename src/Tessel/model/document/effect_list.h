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
        // Index of the effect's icon in the list's image list: 0 (the
        // program's own picture for an effect without one) or, for an
        // effect whose module carries a 16 x 16 icon, kFirstEffectImage
        // and up, one after the other in list order.
        std::int32_t imageIndex = -1;
        std::string modulePath;
        std::uint16_t bitmapId = 0;
        // The icon the module carries under bitmapId, 0xAARRGGBB, top row
        // first, its key colour see-through; empty when the module has
        // none of 16 x 16 pixels.
        std::vector<std::uint32_t> icon;
    };
    // The list's image list starts with two pictures of the program's own
    // (the icon of an effect without one, and a second); the effects' icons
    // follow.
    static constexpr std::int32_t kFirstEffectImage = 2;
    static constexpr int kIconSide = 16;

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

// A module's bitmap by id (Quorvel/module_bitmaps.h): the module file is
// opened, asked and closed again; the pixels come back as 0xAARRGGBB, top row
// first, the key colour see-through. False when the module cannot be
// opened, exports no bitmaps, has none of the id, or hands out a bitmap
// without pixels or of a side outside 1..256.
bool LoadModuleBitmap(const std::string& modulePath, std::uint16_t id, int& width, int& height,
                      std::vector<std::uint32_t>& pixels);

// A template wizard as the New From Template dialog lists it.
struct CTemplateDescription {
    std::string name;
    std::string description;
    // The wizard's picture: the file named by its "Bitmap" value, in the
    // folder of the wizard's library.
    std::string bitmapPath;
    CLSID clsid{};
    // -1 when the registry has none.
    std::int32_t priority = -1;
};

// Reads the registration of the wizard whose CLSID the record holds: its
// library, "Name", "Description", "Priority" and "Bitmap". False when the
// wizard is not in the template category or a value other than "Priority"
// is missing (values read before stay in the record).
bool ReadTemplateDescription(CTemplateDescription& record);
