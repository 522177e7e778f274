/*
 * Draws list entries with an optional picture and fills such a list from a folder of settings
 * files. An entry keeps its image number, colour, bold flag, owner's pointer and file path as item
 * data under private roles; the delegate reads the first three back through the list's getters
 * while painting. The template list adds files through AddFile, whose stored path is what deleting
 * and renaming later work on. Both change the disk first and the list only once that worked, so a
 * failure leaves the entry standing.
 */
#include "Tessel/ui/controls/icon_list_box.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/file_helpers.h"
#include "Tessel/ui/drawing/drawing.h"
#include "platform/folders.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImageRole = Qt::UserRole + 40;
constexpr int kColorRole = Qt::UserRole + 41;
constexpr int kSystemColorRole = Qt::UserRole + 42;
constexpr int kBoldRole = Qt::UserRole + 43;
constexpr int kUserDataRole = Qt::UserRole + 44;
constexpr int kPathRole = Qt::UserRole + 45;
constexpr int kTemplateStripId = 445;

class CIconListDelegate : public QStyledItemDelegate {
public:
    explicit CIconListDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), m_list->ItemHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        QFont font = m_list->parentWidget() ? m_list->parentWidget()->font() : m_list->font();
        if (m_list->GetItemBold(row)) font.setBold(true);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = m_list->palette();
        const QColor back = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
        const QColor text = selected ? palette.color(QPalette::HighlightedText) : m_list->ItemTextColor(row);
        QRect rect = option.rect;
        painter->save();
        int textLeft = rect.left();
        if (m_list->GetImageCount() > 0) {
            // The 20 pixels under the image stay in the base colour even when the entry is
            // selected; the highlight starts after them. Text begins at 16 + 6 = 22 pixels with
            // images loaded and at 6 without, whether or not this entry has an image.
            painter->fillRect(QRect(rect.left(), rect.top(), 20, rect.height()), palette.color(QPalette::Base));
            painter->fillRect(QRect(rect.left() + 20, rect.top(), rect.width() - 20, rect.height()), back);
            const int image = m_list->GetItemImage(row);
            if (image >= 0 && image < m_list->GetImageCount()) {
                const QImage& picture = m_list->GetImage(image);
                painter->drawImage(rect.left() + 2, rect.top() + (rect.height() - picture.height()) / 2, picture);
            }
            textLeft += 16;
        } else {
            painter->fillRect(rect, back);
        }
        textLeft += 6;
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(QRect(textLeft, rect.top(), rect.right() - textLeft, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        painter->restore();
    }

private:
    CIconListBox* m_list;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The message names the settings; the system's reason follows on its own
// line (the message's one placeholder is the name, not the reason).
void ShowFileError(unsigned id, const std::string& name) {
    // Fetched first, since building the message could overwrite the last error.
    const std::string reason = GetLastErrorString();
    ShowMessage(FormatStringId(id, name.c_str()) + "\n" + reason, MessageBoxType::Error);
}

}  // namespace

// --- CIconListBox --------------------------------------------------------

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CIconListDelegate(this));
    setUniformItemSizes(true);
}

CIconListBox::~CIconListBox() = default;

// Clears the old images first, so a null strip or a width of 0 leaves the list without images and
// returns false.
bool CIconListBox::LoadImageStrip(const QImage& strip, int imageWidth, std::uint32_t mask) {
    m_images.clear();
    if (strip.isNull() || imageWidth <= 0) return false;
    // ARGB32 makes each pixel one QRgb, as the cast below needs, and gives the alpha channel
    // through which a matching pixel, set to 0, becomes transparent.
    QImage keyed = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) row[x] = 0;
    }
    // Only whole images count: a strip 50 pixels wide cut at 16 gives three, and the last 2
    // columns are dropped.
    for (int i = 0; (i + 1) * imageWidth <= keyed.width(); ++i) m_images.push_back(StripImage(keyed, i, imageWidth));
    viewport()->update();
    return !m_images.empty();
}

bool CIconListBox::CreateImages(int bitmapId, int cx, int cy, std::uint32_t mask) {
    QImage strip = LoadPicture(bitmapId);
    // Scaling keeps the proportions, so a 64 x 32 strip brought to a height of 16 becomes 32 wide
    // and holds two images of 16.
    if (!strip.isNull() && strip.height() != cy) strip = strip.scaledToHeight(cy, Qt::SmoothTransformation);
    return LoadImageStrip(strip, cx, mask);
}

const QImage& CIconListBox::GetImage(int index) const { return m_images.at(static_cast<std::size_t>(index)); }

int CIconListBox::AddString(const QString& text) { return InsertString(count(), text); }

// An index below 0 or past the end appends; the returned index is the one used, not the one asked
// for.
int CIconListBox::InsertString(int index, const QString& text) {
    if (index < 0 || index > count()) index = count();
    auto* item = new QListWidgetItem(text);
    item->setData(kImageRole, -1);
    item->setData(kSystemColorRole, true);
    item->setData(kColorRole, int(QPalette::WindowText));
    item->setData(kBoldRole, false);
    insertItem(index, item);
    return index;
}

void CIconListBox::SetItemImage(int index, int image) {
    if (QListWidgetItem* entry = item(index); entry && entry->data(kImageRole).toInt() != image) {
        entry->setData(kImageRole, image);
        viewport()->update(visualItemRect(entry));
    }
}

int CIconListBox::GetItemImage(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kImageRole).toInt() : -1;
}

void CIconListBox::SetItemBold(int index, bool bold) {
    if (QListWidgetItem* entry = item(index)) entry->setData(kBoldRole, bold);
}

bool CIconListBox::GetItemBold(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->data(kBoldRole).toBool();
}

// The one colour value is read two ways: ItemTextColor takes it as a QPalette role when the system
// flag is set, else as 0xRRGGBB, so both are written together.
void CIconListBox::SetItemColor(int index, std::uint32_t color, bool system) {
    if (QListWidgetItem* entry = item(index)) {
        entry->setData(kSystemColorRole, system);
        entry->setData(kColorRole, uint(color));
    }
}

QColor CIconListBox::ItemTextColor(int index) const {
    const QListWidgetItem* entry = item(index);
    if (!entry) return palette().color(QPalette::Text);
    if (entry->data(kSystemColorRole).toBool())
        return palette().color(static_cast<QPalette::ColorRole>(entry->data(kColorRole).toInt()));
    return QColor::fromRgb(entry->data(kColorRole).toUInt() & 0xFFFFFF);
}

// The pointer is only stored and never deleted here, so its lifetime is the owner's matter. Null
// comes back both for a missing entry and for one that had no pointer.
void* CIconListBox::SetItemUserData(int index, void* data) {
    QListWidgetItem* entry = item(index);
    if (!entry) return nullptr;
    void* old = entry->data(kUserDataRole).value<void*>();
    entry->setData(kUserDataRole, QVariant::fromValue(data));
    return old;
}

void* CIconListBox::GetItemUserData(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kUserDataRole).value<void*>() : nullptr;
}

int CIconListBox::ItemHeight() const {
    const QFont font = parentWidget() ? parentWidget()->font() : this->font();
    return QFontMetrics(font).boundingRect(QStringLiteral("X")).height() + 2;
}

// --- CElementTemplateListBox ----------------------------------------------

CElementTemplateListBox::CElementTemplateListBox(QWidget* parent) : CIconListBox(parent) {
    setObjectName(QStringLiteral("CElementTemplateListBox"));
    // The default asker shows the input box; SetInputAsker replaces it. On cancel it returns false
    // and leaves the answer alone.
    m_ask = [this](const std::string& current, InputBoxValidator validator, std::string& answer) {
        CInputBox box(this, 392, 393, current, validator);
        if (box.exec() != QDialog::Accepted) return false;
        answer = box.GetText();
        return true;
    };
}

CElementTemplateListBox::~CElementTemplateListBox() = default;

fs::path CElementTemplateListBox::GetTemplateFolder() { return GetUserDataDirectory() / "Templates" / "Element"; }

void CElementTemplateListBox::Fill(bool imagesOnly) { Fill(imagesOnly, GetTemplateFolder()); }

// Adds to what the list already holds without clearing it. A folder that is missing or can't be
// read sets the error and ends the loop, so the list just gets no files from it.
void CElementTemplateListBox::Fill(bool imagesOnly, const fs::path& folder) {
    CreateImages(kTemplateStripId, 16, 16, 0xFF00FF);
    if (imagesOnly) return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // Links and folders are not settings files.
        if (it->symlink_status(statusError).type() != fs::file_type::regular) continue;
        AddFile(it->path());
    }
}

// Appends the entry: "warm.zvd" is shown as "warm", and the full path goes along as item data for
// the later file operations.
int CElementTemplateListBox::AddFile(const fs::path& path) {
    const int index = AddString(QString::fromStdString(path.stem().string()));
    SetItemImage(index, 0);
    item(index)->setData(kPathRole, QString::fromStdString(path.string()));
    return index;
}

std::string CElementTemplateListBox::GetItemPath(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kPathRole).toString().toStdString() : std::string();
}

std::string CElementTemplateListBox::GetSelectedPath() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return {};
    return selected.front()->data(kPathRole).toString().toStdString();
}

void CElementTemplateListBox::SelectAndNotify(int index) {
    if (index >= 0 && index < count()) {
        setCurrentRow(index);
    } else {
        setCurrentRow(-1);
        clearSelection();
    }
    emit selChange();
}

void CElementTemplateListBox::DeleteSelected() {
    const int index = currentRow();
    const std::string path = GetSelectedPath();
    if (index < 0 || path.empty()) return;
    const std::string name = fs::path(path).stem().string();
    if (!AskYesNoQuestion(FormatStringId(325, name.c_str()))) return;
    if (!RemoveFile(path, false)) {
        ShowFileError(326, name);
        return;
    }
    // takeItem hands the item over, so it must be deleted here. The same index then selects the
    // entry that moved up: of three, deleting 1 selects the old 2, while deleting 2 leaves the
    // index past the end and nothing selected.
    delete takeItem(index);
    SelectAndNotify(index);
}

// Asks until the rename works, the user cancels or the name is unchanged. Each new prompt starts
// with the last valid answer, while the source path stays the same throughout.
void CElementTemplateListBox::RenameSelected() {
    const int index = currentRow();
    const std::string path = GetSelectedPath();
    if (index < 0 || path.empty() || !m_ask) return;
    const fs::path old(path);
    std::string name = old.stem().string();
    for (;;) {
        std::string answer;
        if (!m_ask(name, &CElementTemplateListBox::ValidateSettingsName, answer)) return;
        answer = Trim(answer);
        // The prompt validates; an asker that does not is held to it here:
        // a name with a separator would leave the folder.
        if (!ValidateSettingsName(0, answer.c_str())) continue;
        name = answer;
        const fs::path target = old.parent_path() / (answer + ".zvd");
        // Compared without case, so changing "Warm" to "warm" on a .zvd file counts as no change
        // and ends here.
        if (Lower(target.string()) == Lower(old.string())) return;
        std::error_code error;
        // symlink_status sees a link itself, even one whose target is gone. The check must come
        // before the rename, which on POSIX replaces an existing file without asking.
        if (fs::exists(fs::symlink_status(target, error))) {
            MessageBoxFormatId(MessageBoxType::Warning, 327, answer.c_str());
            continue;
        }
        if (std::rename(old.c_str(), target.c_str()) != 0) {
            ShowFileError(330, old.stem().string());
            continue;
        }
        // The entry is made anew with the new path, so it moves to the end of the list; selChange
        // is not emitted.
        delete takeItem(index);
        setCurrentRow(AddFile(target));
        return;
    }
}

// Returns 1 to accept and 0 to refuse, after showing why. Null counts as empty. The trimmed copy
// stays inside, so a caller has to trim the text itself before using it, as RenameSelected does.
int CElementTemplateListBox::ValidateSettingsName(int, const char* text) {
    const std::string name = Trim(text ? text : "");
    if (name.empty()) {
        ShowMessage(LoadStringId(466), MessageBoxType::Warning);
        return 0;
    }
    if (!IsValidFileName(name)) {
        ShowMessage(LoadStringId(8050), MessageBoxType::Warning);
        return 0;
    }
    return 1;
}
