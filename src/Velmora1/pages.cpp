#include "Velmora1/pages.h"

#include <algorithm>
#include <cstring>

#include "TesselCom/tesselcom.h"
#include "Velmora1/frame.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/script.h"
#include "platform/text.h"

namespace {

// Dialog base units of the pages' font at 96 dots per inch.
constexpr std::int32_t kBaseUnitX = 6;
constexpr std::int32_t kBaseUnitY = 12;
constexpr std::int32_t kPageWidthDlu = 250;

}  // namespace

const std::vector<PageInfo>& GetPageTable() {
    static const std::vector<PageInfo> table = {
        {"PageBasicCommon", MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}"), 4197, kPageWidthDlu, 220,
         {{"Interval", PageFieldKind::kInterval, 2}, {"Order", PageFieldKind::kOrder, 0}}},
    };
    return table;
}

const PageInfo* FindPage(REFCLSID clsid) {
    for (const auto& page : GetPageTable())
        if (page.clsid == clsid) return &page;
    return nullptr;
}

SIZE DialogUnitsToPixels(std::int32_t widthDlu, std::int32_t heightDlu) {
    SIZE size;
    size.cx = widthDlu * kBaseUnitX / 4;
    size.cy = heightDlu * kBaseUnitY / 8;
    return size;
}

std::int32_t FieldControlFromValue(PageFieldKind kind, std::int32_t value) {
    switch (kind) {
    case PageFieldKind::kInterval:
        return std::clamp(value, 0, 4);
    case PageFieldKind::kOrder:
        value = std::clamp(value, 0, 6);
        return value == 2 ? 4 : value == 5 ? 2 : value == 6 ? 3 : value;
    }
    return value;
}

std::int32_t FieldValueFromControl(PageFieldKind kind, std::int32_t control) {
    switch (kind) {
    case PageFieldKind::kInterval:
        return control;
    case PageFieldKind::kOrder:
        return control == 2 ? 5 : control == 3 ? 6 : control == 4 ? 2 : control;
    }
    return control;
}

CTSL_PropertyPage::CTSL_PropertyPage(ModuleCount* module, const PageInfo& info) : ComObject(module), m_info(info) {
    for (const auto& field : info.fields)
        m_controls.push_back(FieldControlFromValue(field.kind, field.defaultValue));
}

HRESULT CTSL_PropertyPage::GetTitle(LPOLESTR* title) {
    if (!title) return E_POINTER;
    *title = nullptr;
    return ComGuard([&]() -> HRESULT {
        const std::u16string caption = Utf8ToUtf16(kPageCaption);
        auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc((caption.size() + 1) * sizeof(OLECHAR)));
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(block, caption.c_str(), (caption.size() + 1) * sizeof(OLECHAR));
        *title = block;
        return S_OK;
    });
}

HRESULT CTSL_PropertyPage::GetSize(SIZE* size) {
    if (!size) return E_POINTER;
    *size = DialogUnitsToPixels(m_info.widthDlu, m_info.heightDlu);
    return S_OK;
}

HRESULT CTSL_PropertyPage::SetParameters(IUnknown* parameters) {
    m_parameters = ComPtr<IUnknown>(parameters);
    return S_OK;
}

ComPtr<ITSL_Parameters> CTSL_PropertyPage::QueryParameters() const {
    ComPtr<ITSL_Parameters> parameters;
    if (m_parameters) m_parameters->QueryInterface(ITSL_Parameters::iid, parameters.ReceiveVoid());
    return parameters;
}

HRESULT CTSL_PropertyPage::Create(HWND, LPCRECT) {
    return ComGuard([&]() -> HRESULT {
        ComPtr<ITSL_Parameters> parameters = QueryParameters();
        if (!parameters) return E_FAIL;
        for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
            const PageField& field = m_info.fields[i];
            int value = field.defaultValue;
            const std::string key(field.key);
            GetIntParameter(parameters.Get(), key.c_str(), &value);  // a missing value keeps the default
            m_controls[i] = FieldControlFromValue(field.kind, value);
        }
        return S_OK;
    });
}

// The controls are filled once, at the start: activating does not read the
// parameters again, and leaving a page of these fields always succeeds.
HRESULT CTSL_PropertyPage::Activate(BOOL) { return S_OK; }

HRESULT CTSL_PropertyPage::Enable(BOOL enable) {
    m_enabled = enable != 0;
    return S_OK;
}

HRESULT CTSL_PropertyPage::Show(BOOL show) {
    m_shown = show != 0;
    return S_OK;
}

HRESULT CTSL_PropertyPage::SetFocus() { return S_OK; }
HRESULT CTSL_PropertyPage::Move(LPCRECT) { return S_OK; }

HRESULT CTSL_PropertyPage::Apply() {
    return ComGuard([&]() -> HRESULT {
        ComPtr<ITSL_Parameters> parameters = QueryParameters();
        if (!parameters) return E_FAIL;
        for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
            const PageField& field = m_info.fields[i];
            CComVariant value;
            value.vt = VT_I4;
            value.lVal = FieldValueFromControl(field.kind, m_controls[i]);
            CComBSTR name{std::string(field.key)};
            parameters->SetValue(name.Get(), value);  // the result is not checked
        }
        return S_OK;
    });
}

std::int32_t CTSL_PropertyPage::GetControl(std::size_t field) const {
    return field < m_controls.size() ? m_controls[field] : 0;
}

void CTSL_PropertyPage::SetControl(std::size_t field, std::int32_t state) {
    if (field >= m_controls.size()) return;
    // The controls only hold what they can show.
    switch (m_info.fields[field].kind) {
    case PageFieldKind::kInterval: state = std::clamp(state, 0, 4); break;
    case PageFieldKind::kOrder: state = std::clamp(state, 0, 4); break;
    }
    m_controls[field] = state;
}

namespace {

// A page class made from its table entry.
template <std::size_t Index>
class CPage : public CTSL_PropertyPage {
public:
    explicit CPage(ModuleCount* module) : CTSL_PropertyPage(module, GetPageTable()[Index]) {}
};

}  // namespace

HRESULT GetPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const auto& table = GetPageTable();
    if (!table.empty() && table[0].clsid == clsid) {
        HRESULT hr = CreateComObject<ClassFactory<CPage<0>>>(module, riid, object);
        if (SUCCEEDED(hr) && !*object) return CLASS_E_CLASSNOTAVAILABLE;
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string PageRegistrationScript(const PageInfo& info) {
    const std::string clsid = GuidToString(info.clsid);
    std::string script;
    script += "HKCR\n{\n\tNoRemove CLSID\n\t{\n";
    script += "\t\tForceRemove " + clsid + " = s '" + std::string(kPageCaption) + "'\n\t\t{\n";
    script += "\t\t\tInprocServer32 = s '%MODULE%'\n";
    script += "\t\t}\n\t}\n}\n";
    return script;
}

HRESULT RegisterPageClasses(const std::string& modulePath, bool registering) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}};
        for (const auto& page : GetPageTable()) {
            HRESULT hr = RunRegistryScript(PageRegistrationScript(page), replacements, registering);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}
