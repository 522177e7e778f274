/*
 * Builds the list of installed effects by enumerating the category's registry key, creating each
 * class once to ask its name, description and icon, then sorting and numbering the result. Two
 * vectors share the work: m_entries holds the current sorted list, and m_owned keeps every entry
 * alive across reloads. Icons come from LoadModuleBitmap, which copies pixels out of a module
 * before closing it. ReadTemplateDescription stands apart and reads a template wizard's
 * registration straight from the registry, without creating the wizard.
 */
#include "Tessel/model/document/effect_list.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "Quorvel/Quorvel.h"
#include "Quorvel/module_bitmaps.h"
#include "Tessel/model/commands/message_sink.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"
#include "platform/string_table.h"

namespace {

bool ParseClsid(const std::string& text, CLSID& clsid) {
    if (text.empty() || text.size() > 255) return false;
    std::u16string wide(text.begin(), text.end());
    return SUCCEEDED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(wide.c_str()), &clsid));
}

// Changes only ASCII letters, so the order does not depend on the locale and other bytes stay as
// they are.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Each call that fails leaves its field at the default, so an effect without the info interface is
// still listed, with a blank name and no icon.
void FillFromInfo(CEffectList::Entry& entry, ITSL_EffectGenerator* generator) {
    ComPtr<ITSL_EffectInfo> info;
    if (FAILED(generator->QueryInterface(ITSL_EffectInfo::iid, info.ReceiveVoid())) || !info) return;
    CComBSTR text;
    if (SUCCEEDED(info->GetName(text.Receive()))) entry.name = text.ToAnsi();
    if (SUCCEEDED(info->GetDescription(text.Receive()))) entry.description = text.ToAnsi();
    LONG flag = 0;
    if (SUCCEEDED(info->GetFlag(&flag))) entry.configureOnInsert = flag != 0;
    if (SUCCEEDED(info->GetModulePath(text.Receive()))) {
        entry.modulePath = text.ToAnsi();
        LONG id = 0;
        // Keeps the low 16 bits, so 0x10005 becomes 5. If the call fails, the id stays 0 and the
        // bitmap is still asked for under that id.
        if (SUCCEEDED(info->GetBitmapId(&id))) entry.bitmapId = static_cast<std::uint16_t>(id & 0xFFFF);
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        if (LoadModuleBitmap(entry.modulePath, entry.bitmapId, width, height, pixels) &&
            width == CEffectList::kIconSide && height == CEffectList::kIconSide)
            entry.icon = std::move(pixels);
    }
}

}  // namespace

// The list is never deleted, so entry pointers stay valid until the process ends. Build must not
// call GetInstance, because on the first call the static is still being initialised.
CEffectList& CEffectList::GetInstance() {
    static CEffectList* list = [] {
        auto* created = new CEffectList;
        created->Build();
        return created;
    }();
    return *list;
}

// Entries are built anew, so an old pointer stays readable but is no longer the one FindByClsid
// returns; match entries by CLSID, not by address.
void CEffectList::Reload() {
    CEffectList& list = GetInstance();
    list.m_entries.clear();
    list.Build();
}

const CEffectList::Entry* CEffectList::FindByClsid(const CLSID& clsid) const {
    for (const Entry* entry : m_entries) {
        if (std::memcmp(&entry->clsid, &clsid, sizeof(CLSID)) == 0) return entry;
    }
    return nullptr;
}

void CEffectList::Build() {
    const std::string categoryKey = CategoryKeyPath(TSL_EffectCategory);
    std::vector<std::string> names;
    HRESULT hr = RegistryEnumSubkeys(RegistryRoot::ClassesRoot, categoryKey, &names);
    if (FAILED(hr)) {
        ShowMessage(FormatText("Failed to load effect list: %s", "the effect category is not registered"),
                    MessageBoxType::Error);
        return;
    }
    for (const std::string& name : names) {
        CLSID clsid;
        if (!ParseClsid(name, clsid)) continue;
        auto entry = std::make_unique<Entry>();
        entry->clsid = clsid;
        ComPtr<ITSL_EffectGenerator> generator;
        // A class that is registered but cannot be created is left out, so it counts as not
        // installed. The generator made here serves only to fill the entry and is released at the
        // end of the turn.
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid,
                                    generator.ReceiveVoid())) ||
            !generator)
            continue;
        FillFromInfo(*entry, generator.Get());
        entry->valid = 1;
        if (auto value = RegistryGetValue(RegistryRoot::ClassesRoot, categoryKey + "\\" + name, "")) {
            if (const DWORD* number = std::get_if<DWORD>(&*value)) {
                entry->kind = static_cast<std::int32_t>(*number);
            } else {
                // Any registry type counts: its first four bytes are the kind.
                const std::string& bytes = std::get<std::string>(*value);
                // The zeroed buffer pads values shorter than four bytes, and the lowest byte comes
                // first: bytes 02 01 give 2 + 256 = 258.
                std::uint8_t raw[4] = {};
                std::memcpy(raw, bytes.data(), std::min<std::size_t>(4, bytes.size()));
                entry->kind = static_cast<std::int32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 |
                                                        static_cast<std::uint32_t>(raw[3]) << 24);
            }
        }
        // The raw pointer is taken before the move, which leaves entry null. Growth of m_owned
        // moves the owners, not the entries, so the pointer holds.
        m_entries.push_back(entry.get());
        m_owned.push_back(std::move(entry));
    }
    // Kind outranks name, so "Zoom" of kind 1 comes before "Blur" of kind 2. Entries equal in both
    // keep the order the registry gave them.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry* a, const Entry* b) {
        if (a->kind != b->kind) return a->kind < b->kind;
        return Lower(a->name) < Lower(b->name);
    });
    // Numbering waits for the sort so that indexes rise in list order. Three effects with an icon,
    // without one and with one get 2, 0 and 3.
    std::int32_t next = kFirstEffectImage;
    for (Entry* entry : m_entries) entry->imageIndex = entry->icon.empty() ? 0 : next++;
}

// The out values are written only once the bitmap has passed every check, so a false result leaves
// them untouched.
bool LoadModuleBitmap(const std::string& modulePath, std::uint16_t id, int& width, int& height,
                      std::vector<std::uint32_t>& pixels) {
    constexpr int kMaxSide = 256;
    if (modulePath.empty()) return false;
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    bool loaded = false;
    auto get = reinterpret_cast<QuorvelGetBitmapFunction>(dlsym(module, kQuorvelGetBitmapSymbol));
    QuorvelBitmap bitmap{};
    if (get && get(id, &bitmap) == 1 && bitmap.pixels && bitmap.width > 0 && bitmap.width <= kMaxSide &&
        bitmap.height > 0 && bitmap.height <= kMaxSide) {
        width = bitmap.width;
        height = bitmap.height;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // The pixels are copied while the module is still open, since its memory may be gone after
        // dlclose.
        pixels.assign(bitmap.pixels, bitmap.pixels + count);
        for (std::uint32_t& pixel : pixels) {
            // The top byte is cleared before the key comparison, so whatever the module left there
            // cannot hide a match. The key becomes 0, fully transparent; another colour such as
            // 0x123456 becomes the opaque 0xFF123456.
            pixel &= 0xFFFFFFu;
            pixel = pixel == kQuorvelBitmapKey ? 0u : pixel | 0xFF000000u;
        }
        loaded = true;
    }
    dlclose(module);
    return loaded;
}

bool ReadTemplateDescription(CTemplateDescription& record) {
    const std::string key = CategoryKeyPath(TSL_TemplateCategory) + "\\" + GuidToString(record.clsid);
    if (!RegistryKeyExists(RegistryRoot::ClassesRoot, key)) return false;
    std::optional<std::string> module = RegistryGetString(RegistryRoot::ClassesRoot, key, "");
    if (!module) return false;
    std::optional<std::string> name = RegistryGetString(RegistryRoot::ClassesRoot, key, "Name");
    if (!name) return false;
    record.name = *name;
    std::optional<std::string> description = RegistryGetString(RegistryRoot::ClassesRoot, key, "Description");
    if (!description) return false;
    record.description = *description;
    std::optional<DWORD> priority = RegistryGetDword(RegistryRoot::ClassesRoot, key, "Priority");
    // A missing priority overwrites whatever the record held with -1 and does not fail the read.
    record.priority = priority ? static_cast<std::int32_t>(*priority) : -1;
    std::optional<std::string> bitmap = RegistryGetString(RegistryRoot::ClassesRoot, key, "Bitmap");
    if (!bitmap) return false;
    std::string path = *module;
    // The length test keeps a lone quote, which is both first and last character, from being
    // stripped as a pair.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // A library "/opt/wizards/a.so" with bitmap "a.bmp" gives "/opt/wizards/a.bmp"; a library
    // without a slash leaves "a.bmp" alone. Whether the picture exists is not checked.
    record.bitmapPath = folder.empty() ? *bitmap : folder + "/" + *bitmap;
    return true;
}
