/*
 * Runs a settings page behind a COM interface: a plain widget is the page's window, and subclass
 * hooks fill it and react to events. Create builds the window and must succeed before Activate or
 * Apply can. Data moves through Exchange, which loads the controls on creation and activation and
 * saves them on deactivation and Apply. Hooks that return false surface as E_FAIL.
 */
#include "QuorvelPages/tsl_property_page.h"

#include <cstring>
#include <exception>

#include "QuorvelPages/page_controls.h"
#include "platform/com/runtime.h"
#include "platform/text.h"

CTSL_PropertyPage::CTSL_PropertyPage(ModuleCount* module, std::string title, SIZE size)
    : ComObject<ITSL_PropertyPage>(module), m_title(std::move(title)), m_size(size) {}

CTSL_PropertyPage::~CTSL_PropertyPage() { delete m_window.data(); }

HRESULT CTSL_PropertyPage::GetTitle(LPOLESTR* title) {
    if (!title) return E_POINTER;
    *title = nullptr;
    const std::u16string wide = Utf8ToUtf16(m_title);
    // The size is in bytes and includes the terminator: five UTF-16 units need six OLECHARs. The
    // caller owns the copy and frees it with CoTaskMemFree.
    auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *title = copy;
    return S_OK;
}

HRESULT CTSL_PropertyPage::GetSize(SIZE* size) {
    if (!size) return E_POINTER;
    *size = m_size;
    return S_OK;
}

HRESULT CTSL_PropertyPage::SetParameters(IUnknown* parameters) {
    m_parameters = ComPtr<IUnknown>(parameters);
    return S_OK;
}

bool CTSL_PropertyPage::Exchange(bool save) {
    // An exception out of a page's exchange counts as a failure; it never
    // crosses the interface.
    try {
        return DoDataExchange(save);
    } catch (const std::exception&) {
        return false;
    }
}

HRESULT CTSL_PropertyPage::Create(HWND parent, LPCRECT rect) {
    auto* parentWidget = static_cast<QWidget*>(parent);
    // A repeated Create replaces the earlier window instead of leaving two under the parent.
    delete m_window.data();
    m_window = new QWidget(parentWidget);
    m_window->setObjectName(QString::fromStdString(m_title));
    m_window->setAutoFillBackground(false);
    if (rect) m_window->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    // A themed program gives its pages the tab page's background.
    if (pagectl::CUxTheme::IsAppThemed())
        pagectl::CUxTheme::EnableThemeDialogTexture(m_window, pagectl::kEnableTabPageTexture);
    bool built = false;
    try {
        built = OnInitDialog();
    } catch (const std::exception&) {
        built = false;
    }
    if (!built) {
        // A page that fails to build leaves no half-filled widget behind in the parent.
        delete m_window.data();
        return E_FAIL;
    }
    m_window->hide();
    // The result does not affect Create; activation loads again and does report a failure.
    Exchange(false);
    return S_OK;
}

HRESULT CTSL_PropertyPage::Activate(BOOL active) {
    if (!m_window) return E_FAIL;
    if (active) {
        if (!Exchange(false)) return E_FAIL;
        return OnPageActivate() ? S_OK : E_FAIL;
    }
    // Saving comes first, so a failed save returns before OnPageDeactivate runs.
    if (!Exchange(true)) return E_FAIL;
    return OnPageDeactivate() ? S_OK : E_FAIL;
}

HRESULT CTSL_PropertyPage::Enable(BOOL enable) {
    if (m_window) m_window->setEnabled(enable != 0);
    return S_OK;
}

HRESULT CTSL_PropertyPage::Show(BOOL show) {
    if (!m_window) return S_OK;
    if (show) {
        m_window->show();
        m_window->raise();
    } else {
        m_window->hide();
    }
    return S_OK;
}

HRESULT CTSL_PropertyPage::SetFocus() {
    if (!m_window) return S_OK;
    // The focus chain is a ring through the whole top-level window, so the next widget may lie
    // outside this page; the page itself then takes the focus.
    if (QWidget* first = m_window->nextInFocusChain(); first && m_window->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
    else
        m_window->setFocus();
    return S_OK;
}

HRESULT CTSL_PropertyPage::Move(LPCRECT rect) {
    if (m_window && rect) m_window->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT CTSL_PropertyPage::Apply() {
    // Without a window there is nothing to save, so this fails, whereas Show, Move and Enable
    // answer S_OK then.
    if (!m_window || !Exchange(true)) return E_FAIL;
    return OnPageApply() ? S_OK : E_FAIL;
}
