/*
 * Runs a modal dialog whose tabs are COM page objects. The constructor makes the page objects, but
 * their windows wait until SelectPage first reaches them, so an unvisited page costs no window.
 * The first show adds the tabs, sizes the sheet and selects the start page; after that the tab
 * bar's change signal drives DeactivatePage and then SelectPage. An index into m_entries is also
 * the tab index, and m_current names the last page that was shown successfully, which is where a
 * failed switch returns. OK applies the created pages, while Cancel closes without calling Apply.
 */
#include "QuorvelPages/tsl_property_sheet.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>

#include <algorithm>
#include <cstdio>

#include "platform/com/guid.h"
#include "platform/com/runtime.h"
#include "platform/text.h"

namespace {

// The margins around the tab bar and the display frame, and the button row.
constexpr int kMargin = 8;
constexpr int kButtonRow = 40;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

const char* const kPageFailedText =
    "Failed to initialize property page %s. To correct this problem, please reinstall the program.";

}  // namespace

CTSL_PropertySheet::CTSL_PropertySheet(QWidget* parent, int x, int y, const std::string& title, IUnknown* edited,
                                       const std::vector<CLSID>& pages, MessageSink sink)
    : QDialog(parent), m_title(title), m_x(x), m_y(y), m_edited(edited), m_sink(std::move(sink)) {
    setObjectName(QStringLiteral("CTSL_PropertySheet"));
    setWindowTitle(QString::fromStdString(title));
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tab3003"));
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_frame = new QFrame(this);
    static_cast<QFrame*>(m_frame)->setFrameShape(QFrame::StyledPanel);
    // Keeps the frame behind its siblings, as it covers the same area as the pages.
    m_frame->lower();
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("button1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("button2"));
    connect(m_ok, &QPushButton::clicked, this, &CTSL_PropertySheet::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CTSL_PropertySheet::reject);
    connect(m_tabs, &QTabBar::currentChanged, this, &CTSL_PropertySheet::OnTabChanged);
    for (const CLSID& clsid : pages) AddPage(clsid);
}

CTSL_PropertySheet::~CTSL_PropertySheet() {
    // The pages own their windows: they go before the sheet's children do.
    m_entries.clear();
    // Released after the pages, which were handed this same object through SetParameters.
    m_edited.Reset();
}

int CTSL_PropertySheet::AddPage(const CLSID& clsid) {
    CTSL_PageEntry entry;
    entry.clsid = clsid;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_PropertyPage::iid, entry.page.ReceiveVoid())))
        entry.page.Reset();
    if (!entry.page) {
        char text[512];
        std::snprintf(text, sizeof text, kPageFailedText, GuidToString(clsid).c_str());
        if (m_sink)
            m_sink(text);
        else
            QMessageBox::warning(parentWidget(), QApplication::applicationName(), QString::fromUtf8(text));
        // The entry is dropped and takes no index, so later pages move up: if the second of three
        // class ids fails, the third gets index 1.
        return -1;
    }
    LPOLESTR title = nullptr;
    if (SUCCEEDED(entry.page->GetTitle(&title)) && title) entry.title = Utf16ToUtf8(std::u16string_view(title));
    // The page allocates the title and the caller frees it; null is accepted, so this also runs
    // when GetTitle failed.
    CoTaskMemFree(title);
    entry.page->GetSize(&entry.size);
    entry.size.cx = std::max<LONG>(entry.size.cx, 0);
    entry.size.cy = std::max<LONG>(entry.size.cy, 0);
    m_largest.cx = std::max(m_largest.cx, entry.size.cx);
    m_largest.cy = std::max(m_largest.cy, entry.size.cy);
    m_entries.push_back(std::move(entry));
    return static_cast<int>(m_entries.size()) - 1;
}

QRect CTSL_PropertySheet::GetDisplayArea() const {
    return QRect(kMargin, kMargin + m_tabs->sizeHint().height(), std::max<int>(m_largest.cx, 1),
                 std::max<int>(m_largest.cy, 1));
}

void CTSL_PropertySheet::InitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    {
        // Adding the first tab makes it current and emits currentChanged, which would select page
        // 0 before the sheet has its layout.
        QSignalBlocker block(m_tabs);
        for (const CTSL_PageEntry& entry : m_entries) m_tabs->addTab(QString::fromStdString(entry.title));
    }
    const int tabHeight = m_tabs->sizeHint().height();
    const QRect display = GetDisplayArea();
    // The width fits the widest page but never less than both buttons with their margins, 2 * 75 +
    // 3 * 8 = 174. A page 300 wide gives 316, with Cancel at x 233 and OK at 150; a page 100 wide
    // would give 116, so 174 is used.
    const int width = std::max(display.width() + 2 * kMargin, 2 * kButtonWidth + 3 * kMargin);
    const int height = kMargin + tabHeight + display.height() + kButtonRow;
    m_tabs->setGeometry(kMargin, kMargin, width - 2 * kMargin, tabHeight);
    // One pixel larger on each side, so that the border stays visible around a page that fills the
    // display area.
    m_frame->setGeometry(display.adjusted(-1, -1, 1, 1));
    m_cancel->setGeometry(width - kMargin - kButtonWidth, height - kButtonRow + (kButtonRow - kButtonHeight) / 2,
                          kButtonWidth, kButtonHeight);
    m_ok->setGeometry(m_cancel->x() - kMargin - kButtonWidth, m_cancel->y(), kButtonWidth, kButtonHeight);
    setFixedSize(width, height);

    RECT owner;
    const QWidget* ownerWidget = parentWidget() ? parentWidget()->window() : nullptr;
    QRect ownerRect = ownerWidget ? ownerWidget->frameGeometry() : QRect();
    if (ownerRect.isEmpty() && QGuiApplication::primaryScreen())
        ownerRect = QGuiApplication::primaryScreen()->geometry();
    owner.left = ownerRect.left();
    owner.top = ownerRect.top();
    // RECT's right and bottom lie one past the last pixel, whereas QRect::right() is the last
    // pixel itself: left 0 and width 1920 must give 1920, not 1919.
    owner.right = ownerRect.left() + ownerRect.width();
    owner.bottom = ownerRect.top() + ownerRect.height();
    const SheetPlacement placement = CSheetLayout::Place(m_x, m_y, width, height, owner);
    move(placement.x, placement.y);

    const int start = CSheetLayout::StartPage(startPage, static_cast<int>(m_entries.size()));
    if (start >= 0) {
        {
            // The page is selected by the direct call below, because setting a tab that is already
            // current emits no signal; blocking keeps other start pages from being selected twice.
            QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(start);
        }
        SelectPage(start);
    }
}

void CTSL_PropertySheet::showEvent(QShowEvent* event) {
    InitDialog();
    QDialog::showEvent(event);
}

bool CTSL_PropertySheet::SelectPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return false;
    CTSL_PageEntry& entry = m_entries[static_cast<size_t>(index)];
    if (!entry.created) {
        // The parameters must arrive before Create, during which the page reads its first values
        // from them.
        if (FAILED(entry.page->SetParameters(m_edited.Get()))) return false;
        const QRect area = GetDisplayArea();
        RECT rect;
        rect.left = area.left();
        rect.top = area.top();
        rect.right = area.left() + area.width();
        rect.bottom = area.top() + area.height();
        if (FAILED(entry.page->Create(static_cast<QWidget*>(this), &rect))) return false;
        // Set only once Create has succeeded, so a page that failed is tried again the next time
        // its tab is selected.
        entry.created = true;
    }
    if (FAILED(entry.page->Activate(TRUE)) || FAILED(entry.page->Enable(TRUE)) || FAILED(entry.page->Show(TRUE)))
        return false;
    // Focus stays on the tab bar when it is already there, so the arrow keys can go on moving from
    // tab to tab.
    if (QApplication::focusWidget() != m_tabs) entry.page->SetFocus();
    // Changed only after the page is fully shown; until then OnTabChanged can still find the page
    // to go back to.
    m_current = index;
    if (m_tabs->currentIndex() != index) {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    return true;
}

bool CTSL_PropertySheet::DeactivatePage(int index) {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return false;
    CTSL_PageEntry& entry = m_entries[static_cast<size_t>(index)];
    if (!entry.created) return true;
    // The order matters: a page that refuses Activate(FALSE) stops the chain and stays enabled and
    // visible.
    return SUCCEEDED(entry.page->Activate(FALSE)) && SUCCEEDED(entry.page->Enable(FALSE)) &&
           SUCCEEDED(entry.page->Show(FALSE));
}

void CTSL_PropertySheet::OnTabChanged(int index) {
    if (m_guard) return;
    // The tab bar has already moved: a page that refuses to be left puts it
    // back.
    if (m_current >= 0 && !DeactivatePage(m_current)) {
        // Moving the tab back emits currentChanged again; the guard makes that nested call return
        // at once.
        m_guard = true;
        m_tabs->setCurrentIndex(m_current);
        m_guard = false;
        return;
    }
    if (!SelectPage(index)) {
        // The previous page has already been hidden, so it must be activated again. If page 2
        // fails to open from page 0, m_current is still 0, and SelectPage(0) shows that page and
        // moves the tab back as well.
        const int previous = m_current;
        if (!SelectPage(previous)) {
            m_guard = true;
            m_tabs->setCurrentIndex(previous);
            m_guard = false;
        }
    }
}

void CTSL_PropertySheet::accept() {
    const int current = m_tabs->currentIndex();
    if (current >= 0 && current < static_cast<int>(m_entries.size()) &&
        m_entries[static_cast<size_t>(current)].created) {
        if (FAILED(m_entries[static_cast<size_t>(current)].page->Apply())) return;
    }
    // With three created pages and the last one current, the order is 2, 0, 1. Pages never opened
    // are skipped, as they have no controls to save.
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        if (i == current || !m_entries[static_cast<size_t>(i)].created) continue;
        if (FAILED(m_entries[static_cast<size_t>(i)].page->Apply())) return;
    }
    QDialog::accept();
}

bool ShowPropertySheet(QWidget* parent, int x, int y, const std::string& title, IUnknown* edited,
                       const std::vector<CLSID>& pages, int startPage, CTSL_PropertySheet::MessageSink sink) {
    CTSL_PropertySheet sheet(parent, x, y, title, edited, pages, std::move(sink));
    // Setting this after construction is early enough, since it is first read when exec shows the
    // sheet.
    sheet.startPage = startPage;
    return sheet.exec() == QDialog::Accepted;
}
