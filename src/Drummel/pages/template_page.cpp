/*
 * Fills a list with the templates found in a folder, draws a preview of each and hands the chosen
 * one to the sheet. The page starts with an empty frame, which the list replaces when the page is
 * initialised. Each cell's preview is rendered by the host the first time the cell is painted and
 * then kept in its item, so opening the page does not load every library file at once. Next stores
 * the selected name in the settings and the template's path in the sheet, where the generation
 * picks it up.
 */
#include "Drummel/pages/template_page.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>

#include "Drummel/library_object.h"
#include "Drummel/module.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"
#include "Drummel/template_file.h"
#include "Drummel/wizard_error.h"

namespace drummel {

namespace {

// A one-pixel frame in the style's colour round a framed widget; false
// (nothing drawn) for a widget without a frame style.
bool DrawThemedBorder(QFrame* frame) {
    if (!frame || frame->frameShape() == QFrame::NoFrame) return false;
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, frame->style() ? palette.color(QPalette::Mid) : QColor(Qt::gray));
    frame->setPalette(palette);
    return true;
}

}  // namespace

CTemplateList::CTemplateList(QWidget* parent)
    : CFlexListCtrl(parent, 0, 0, {.wholeSelection = true, .rubberBand = true, .wholePageScroll = true}) {
    setObjectName("FlexListCtrl");
}

// Once the base destructor runs, virtual calls no longer reach this class's OnDeleteItem, so the
// items have to be removed here for their TemplateItem objects to be freed.
CTemplateList::~CTemplateList() { DeleteAllItems(); }

// Returns false, with nothing changed, for a null placeholder or one without a parent. On success
// the placeholder is scheduled for deletion, so the caller must drop its pointer.
bool CTemplateList::CreateFromPlaceholder(QWidget* placeholder) {
    if (!placeholder || !placeholder->parentWidget()) return false;
    QWidget* parent = placeholder->parentWidget();
    setParent(parent);
    if (QLayout* layout = parent->layout()) {
        delete layout->replaceWidget(placeholder, this);  // the placeholder's item is ours to free
    } else {
        setGeometry(placeholder->geometry());
    }
    // The deletion waits for the event loop, so the frame is also hidden at once.
    placeholder->deleteLater();
    placeholder->hide();
    SetBkColor(palette().color(QPalette::Light));
    setFrameShape(QFrame::StyledPanel);
    DrawThemedBorder(this);
    show();
    return true;
}

// The error_code form of exists does not throw, so a path that cannot be examined counts as
// missing. An empty name falls back to the library's file name. The list owns the new item until
// OnDeleteItem frees it.
int CTemplateList::AddTemplate(const std::string& libraryPath, const std::string& name, const std::string& caption) {
    std::error_code error;
    if (!std::filesystem::exists(libraryPath, error)) return -1;
    auto* item = new TemplateItem;
    item->libraryPath = libraryPath;
    item->name = name.empty() ? FileNameOf(libraryPath) : name;
    item->caption = caption;
    const int index = GetItemCount();
    InsertItem(index, item);
    SelectItem(index, true);
    return index;
}

// Names are compared exactly and the first match wins. With select false a match is only scrolled
// to, yet the fallback to item 0 still selects it.
int CTemplateList::SelectByName(const std::string& name, bool select) {
    if (GetItemCount() == 0) return -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (Item(i)->name != name) continue;
        if (select) SelectItem(i, true);
        EnsureVisible(i);
        return i;
    }
    SelectItem(0, true);
    EnsureVisible(0);
    return 0;
}

QString CTemplateList::ItemTip(int index) {
    QString text;
    GetItemTip(index, text);
    return text;
}

bool CTemplateList::GetItemTip(int index, QString& text) {
    const TemplateItem* item = Item(index);
    if (!item) return false;
    text = QString::fromStdString(item->caption).trimmed();
    return true;
}

// The base list holds the item as an untyped pointer, so the delete needs this typed access; it
// also releases the cached picture and the template path.
void CTemplateList::OnDeleteItem(int index) {
    TemplateItem* item = Item(index);
    delete item;
}

// The picture is created before any early return and is at least 1 by 1, so it is not null
// afterwards, which is how DrawItem knows that the attempt was made. This also holds when
// application is still null, so that pointer must be set before the first paint.
void CTemplateList::DrawPicture(TemplateItem& item, const QRect& pictureRect) {
    const QColor window = palette().color(QPalette::Base);
    item.picture = QImage(std::max(pictureRect.width(), 1), std::max(pictureRect.height(), 1), QImage::Format_ARGB32);
    item.picture.fill(window);
    if (pictureRect.width() <= 0 || pictureRect.height() <= 0 || !application) return;
    try {
        const ComPtr<ITSL_Object> object = LoadLibraryObject(item.libraryPath, true);
        const ComPtr<ITSL_Rect> bounds = GetObjectBounds(object.Get());
        double w = 0, h = 0;
        CheckResult(bounds->GetWidth(&w));
        CheckResult(bounds->GetHeight(&h));
        const double wp = w * 0.05, hp = h * 0.05;
        // An empty object has nothing to draw (and no scale).
        if (!(wp > 0) || !(hp > 0)) return;
        // The smaller ratio keeps the proportions and fits both sides. For w 2000 and h 400, wp is
        // 100 and hp is 20; in an area of 80 by 60 the scale is min(0.8, 3) = 0.8, giving 80 by 16
        // pixels at left 0 and top 22.
        const double scale = std::min(pictureRect.width() / wp, pictureRect.height() / hp);
        const LONG drawnWidth = static_cast<LONG>(wp * scale), drawnHeight = static_cast<LONG>(hp * scale);
        const LONG left = (pictureRect.width() - drawnWidth) / 2, top = (pictureRect.height() - drawnHeight) / 2;
        // The host paints 0xAARRGGBB words, bottom row first.
        std::vector<DWORD> bits(static_cast<std::size_t>(pictureRect.width()) * pictureRect.height(),
                                static_cast<DWORD>(window.rgba()));
        // The buffer only points into bits, which must outlive the Draw call. The words start out
        // in the background colour, so pixels the host does not paint blend into the cell.
        TSL_PixelBuffer buffer{bits.data(), pictureRect.width(), pictureRect.height()};
        application->Draw(object.Get(), &buffer, left, top, drawnWidth, drawnHeight, 1);
        for (int y = 0; y < buffer.height; ++y) {
            const DWORD* row = bits.data() + static_cast<std::size_t>(buffer.height - 1 - y) * buffer.width;
            auto* line = reinterpret_cast<QRgb*>(item.picture.scanLine(y));
            for (int x = 0; x < buffer.width; ++x) line[x] = row[x] | 0xFF000000u;
        }
    } catch (const std::exception&) {
        // A preview that cannot be drawn stays blank; it is not retried.
    }
}

void CTemplateList::DrawItem(QPainter& painter, int index, const QRect& rect) {
    TemplateItem* item = Item(index);
    if (!item) return;
    const bool selected = FindInSelection(index);
    painter.fillRect(rect, palette().color(QPalette::Base));
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString caption = QString::fromStdString(item->caption).simplified();
    const int bandHeight = metrics.height() + 1;
    // QRect::bottom() is top + height - 1, hence the + 1. In a cell 92 high at top 0 with a font
    // height of 15, the band is 16 high and starts at 76, leaving 76 rows for the frame.
    const QRect band(rect.left(), rect.bottom() + 1 - bandHeight, rect.width(), bandHeight);
    if (selected) {
        painter.fillRect(band, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
    } else {
        painter.setPen(palette().color(QPalette::Text));
    }
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(caption, Qt::ElideRight, band.width()));
    QRect frame(rect.left(), rect.top(), rect.width(), rect.height() - bandHeight);
    frame.adjust(1, 1, -1, -1);
    painter.setPen(selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // by one to stay within the frame.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect picture = frame.adjusted(2, 2, -2, -2);
    // The picture is rendered for the size of this first paint and later drawn unscaled, so a
    // change of the cell size would need the cached pictures cleared.
    if (item->picture.isNull()) DrawPicture(*item, picture);
    if (picture.width() > 0 && picture.height() > 0) painter.drawImage(picture.topLeft(), item->picture);
}

CTemplateSelectPage::CTemplateSelectPage(CWizardSheet& sheet)
    : CWizardPage(sheet, kStringTemplateTitle, kStringTemplateSubtitle) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QFrame(this);
    layout->addWidget(m_placeholder);
}

void CTemplateSelectPage::OnInitDialog() {
    m_list = new CTemplateList(this);
    m_list->setObjectName("TemplateList");
    m_list->SetItemSize(92, 92);
    m_list->CreateFromPlaceholder(m_placeholder);
    m_placeholder = nullptr;
    m_list->application = Sheet().Application();
    // A double click on a cell acts as Next; one on empty space is ignored.
    connect(m_list, &CFlexListCtrl::leftButtonDoubleClick, this, [this](Qt::KeyboardModifiers, int x, int y) {
        if (m_list->HitTest(x, y) >= 0) Sheet().PressNext();
    });
    // Override cursors are stacked, so this one lasts until the matching restore below; a return
    // added in between would leave the busy cursor on.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::string folder = Sheet().Options().templateFolder;
    if (folder.empty()) folder = CombinePath(kTemplatesFolder);
    for (const TemplateDescription& found : ScanTemplateFolder(folder)) {
        const int index = m_list->AddTemplate(found.libraryPath, found.name, found.caption);
        // An index of -1 means the library file was missing, and that template gets no cell.
        if (index >= 0) m_list->Item(index)->templatePath = std::make_unique<std::string>(found.templatePath);
    }
    QApplication::restoreOverrideCursor();
    m_list->SelectByName(GetWizardSettings().templateName, true);
}

void CTemplateSelectPage::OnSetActive() {
    Sheet().SetWizardButtons(CWizardSheet::kNext | CWizardSheet::kDisabledFinish);
    Sheet().PushPage();
}

int CTemplateSelectPage::OnWizardNext() {
    const std::vector<int>& selection = m_list->GetSelection();
    if (selection.empty()) {
        WizardMessage(this, WizardString(kStringChooseTemplate), WizardMessageKind::kInformation);
        return -1;
    }
    // Only the first selected item counts, even if several are selected.
    TemplateItem* item = m_list->Item(selection.front());
    WizardSettings& settings = GetWizardSettings();
    settings.templateName = item->name;
    Sheet().templatePath = item->templatePath ? *item->templatePath : std::string();
    // The layout page reads align when it is first shown, so it is loaded before this page is
    // left.
    settings.LoadAlign();
    return CWizardSheet::kButtonsPage;
}

}  // namespace drummel
