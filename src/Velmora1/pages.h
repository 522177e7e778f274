#pragma once
// The pack's settings pages as far as their values go: each page reads its
// effect's named integer parameters when it is created, keeps them as the
// states of its controls, and writes them back when the host applies the
// sheet. The pages have no window here; the host shows the controls.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"

// The caption of every page (string 4000).
inline constexpr std::string_view kPageCaption = "设定";

// Kinds of field. A field's control state is what its control shows: the
// slider position, the list position, the number or the check state.
enum class PageFieldKind {
    // Trackbar 0 to 4; the value is the position.
    kInterval,
    // The order list; positions and values differ (see the table of the
    // list: 4 "random" stands for 2, 2 for 5 and 3 for 6).
    kOrder,
};

struct PageField {
    std::string_view key;
    PageFieldKind kind;
    std::int32_t defaultValue;
};

struct PageInfo {
    std::string_view name;  // class name without its leading "C"
    CLSID clsid;
    std::int32_t templateId;
    // The template's size in dialog units.
    std::int32_t widthDlu;
    std::int32_t heightDlu;
    std::vector<PageField> fields;
};

// The pages of the effects this library has.
const std::vector<PageInfo>& GetPageTable();
const PageInfo* FindPage(REFCLSID clsid);
// The page size in pixels of a template in dialog units drawn with the
// pages' font ("宋体" at 9 points: 6 by 12 pixel dialog base units).
SIZE DialogUnitsToPixels(std::int32_t widthDlu, std::int32_t heightDlu);

// The control state a field shows for a value read from the parameters
// (clamped as the field's kind says), and the value a control state writes.
std::int32_t FieldControlFromValue(PageFieldKind kind, std::int32_t value);
std::int32_t FieldValueFromControl(PageFieldKind kind, std::int32_t control);

// A settings page: ITSL_PropertyPage over a page's fields.
class CTSL_PropertyPage : public ComObject<ITSL_PropertyPage> {
public:
    CTSL_PropertyPage(ModuleCount* module, const PageInfo& info);

    HRESULT GetTitle(LPOLESTR* title) override;
    HRESULT GetSize(SIZE* size) override;
    HRESULT SetParameters(IUnknown* parameters) override;
    // Reads the parameters into the controls once (the page's start);
    // E_FAIL without a parameter set, leaving the controls at their
    // defaults.
    HRESULT Create(HWND parent, LPCRECT rect) override;
    HRESULT Activate(BOOL active) override;
    HRESULT Enable(BOOL enable) override;
    HRESULT Show(BOOL show) override;
    HRESULT SetFocus() override;
    HRESULT Move(LPCRECT rect) override;
    // Writes every field's control state under its key; E_FAIL without a
    // parameter set.
    HRESULT Apply() override;

    // The control states, in field order, for the host's controls.
    std::int32_t GetControl(std::size_t field) const;
    void SetControl(std::size_t field, std::int32_t state);
    const PageInfo& Info() const { return m_info; }

private:
    ComPtr<ITSL_Parameters> QueryParameters() const;

    const PageInfo& m_info;
    ComPtr<IUnknown> m_parameters;
    std::vector<std::int32_t> m_controls;
    bool m_enabled = true;
    bool m_shown = false;
};

// A class factory of a page of this library; CLASS_E_CLASSNOTAVAILABLE
// for any other CLSID.
HRESULT GetPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);
// The registration script of a page: the class key with the caption and
// the module as its in-process server.
std::string PageRegistrationScript(const PageInfo& info);
// Registers or unregisters every page of the table; the first failure.
HRESULT RegisterPageClasses(const std::string& modulePath, bool registering);
