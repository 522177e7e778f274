/*
 * Shows image, shape, button, sound and movie clip resources as a grid of thumbnails, filled from
 * a folder, a list of files or the document's symbol library. The view owns its items: a loader
 * clears the old ones, appends new ones and leaves scroll bars and repainting to the end. Menu
 * commands act on the single selection, while mouse presses on file items become either a drag or
 * an apply gesture for the handler. Deleting or renaming a file changes the disk first and then
 * fires "DeleteFile" or "MoveFile" with a pointer to a local value; each view listens for these
 * signals and updates its own items, including the view that caused the change. Free functions
 * hold the rules for sizes, tips, menus and renaming, so they work without a view.
 */
#include "Tessel/ui/resources/resource_thumb_list.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/dialogs/play_sound_dialog.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_props.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

// The string table wins, and an empty result counts as missing. The fallback is read as Latin-1,
// so it must not hold UTF-8 text.
QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}


QString UnnamedText(int kind) {
    switch (kind) {
    case kResourceImage: return StringId(8026, "[Unnamed Image]");
    case kResourceShape: return StringId(8027, "[Unnamed Shape]");
    case kResourceButton: return StringId(8028, "[Unnamed Button]");
    case kResourceSound: return StringId(8029, "[Unnamed Sound]");
    case kResourceMovieClip: return StringId(8060, "[Unnamed Movie Clip]");
    default: return {};
    }
}

// The caller owns the result until it passes it on; the clipboard and QDrag both take ownership of
// the data set on them.
QMimeData* FileUrlData(const std::string& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return data;
}

// The item must be a sound, since the cast below is unchecked; ResourceMenuEntries offers the
// command for that kind alone. A library sound plays directly, while a file is first imported into
// a temporary element.
void PlaySound(CResourceItemInfo& item) {
    // With no document open there is no movie to ask, so 12 frames per second is used.
    float rate = GetDocumentMovie() ? GetDocumentMovie()->frameRate : 12.0f;
    if (item.IsElement()) {
        CPlaySoundDialog dialog(*static_cast<CSoundElement*>(item.GetElement()), rate);
        if (dialog.IsReady()) dialog.exec();
        return;
    }
    std::error_code ec;
    if (!fs::exists(item.GetPath(), ec)) return;
    // The element lives on the stack and must outlast the dialog that refers to it, which holds
    // because exec() returns before this function does. Nothing is added to the library.
    CSoundElement sound;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool imported = sound.ImportFile(item.GetPath());
    // Restored before the failure message or the dialog opens, otherwise the wait cursor would
    // stay over them.
    QApplication::restoreOverrideCursor();
    if (!imported) {
        ShowMessage(StringId(219, "Failed to import this file.").toStdString(), MessageBoxType::Error);
        return;
    }
    sound.name = fs::path(item.GetPath()).filename().string();
    CPlaySoundDialog dialog(sound, rate);
    if (dialog.IsReady()) dialog.exec();
}

}  // namespace

// --- Rules ---------------------------------------------------------------

QString FormatResourceSize(std::uint64_t bytes) {
    // Zero gives an empty text, not "0 bytes". Below 1024 the exact count is shown, and from there
    // one decimal: 1023 gives "1023 bytes" and 1536 gives "1.5 KB".
    if (bytes == 0) return {};
    if (bytes < 1024) return StringId(346, "%d bytes").replace(QStringLiteral("%d"), QString::number(bytes));
    return QString::asprintf("%.1f KB", static_cast<double>(bytes) / 1024.0);
}

QString FormatResourceDuration(double seconds) {
    // Fractions are cut off, and zero, negative or NaN durations count as 0. For example 3725.9
    // becomes 3725, which prints as "1:02:05".
    long total = seconds > 0 ? static_cast<long>(seconds) : 0;
    return QString::asprintf("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
}

// Centres a picture in the area, shrinking it in proportion when it is too large but never
// enlarging it. A 200 x 100 picture in a 50 x 50 area becomes 50 x 25, placed 12 pixels below the
// top.
QRect FitResourcePicture(int w, int h, const QRect& area) {
    int W = area.width(), H = area.height();
    int dw = w, dh = h;
    if (w > W || h > H) {
        // Compares W/w with H/h by cross-multiplying, so no fraction is lost; the products are
        // 64-bit because two int sizes can overflow an int. For 200 x 100 in 50 x 50 this is 5000
        // < 10000, so the width is the tighter limit.
        if (static_cast<long long>(W) * h < static_cast<long long>(H) * w) {
            dw = W;
            dh = static_cast<int>(static_cast<long long>(W) * h / std::max(w, 1));
        } else {
            dh = H;
            dw = static_cast<int>(static_cast<long long>(H) * w / std::max(h, 1));
        }
        // Very thin pictures can round down to nothing: 1000 x 1 in a 50 x 50 area gives a height
        // of 50 / 1000 = 0, which is raised to 1 so that something is still drawn.
        dw = std::max(dw, 1);
        dh = std::max(dh, 1);
    }
    int x = area.left() + std::max((W - dw) / 2, 0);
    int y = area.top() + std::max((H - dh) / 2, 0);
    return QRect(x, y, dw, dh);
}

QString BuildResourceTip(int kind, const QString& name, bool details, int width, int height, std::uint64_t bytes,
                         double duration, const std::string& comment) {
    // Without details the tip is the bare name, which may be empty; GetItemTip then reports that
    // there is no tip.
    if (!details) return name;
    QString shown = name.isEmpty() ? UnnamedText(kind) : name;
    QString kb = QString::asprintf("%.1f", static_cast<double>(bytes) / 1024.0);
    QString dims = QStringLiteral("%1 x %2").arg(width).arg(height);
    // Appends the comment after a blank line. Only buttons and movie clips go through here, so a
    // comment passed for another kind is ignored.
    auto withComment = [&](QString text) {
        if (!comment.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(comment);
        return text;
    };
    switch (kind) {
    case kResourceImage:
        // The texts go into one arg() call, which replaces all the markers in a single pass.
        // Chained calls would also replace a marker such as "%2" that happens to be part of the
        // item's name.
        return QStringLiteral("%1\nDimensions: %2\nSize: %3 KB").arg(shown, dims, kb);
    case kResourceShape:
        return QStringLiteral("%1\nDimensions: %2\nSize: %3 KB").arg(shown, dims, kb);
    case kResourceButton:
    case kResourceMovieClip:
        return withComment(QStringLiteral("%1\nDimensions: %2\nSize: %3 KB").arg(shown, dims, kb));
    case kResourceSound:
        return QStringLiteral("%1\nDuration: %2 \nSize: %3 KB").arg(shown, FormatResourceDuration(duration), kb);
    default: return name;
    }
}

// Lists the menu's commands in order, with 0 standing for a separator. A sound file in a view with
// dragAndApply gets Add to Scene, 0, Play Sound, 0, Copy, Delete, Rename, 0, Explore, 0,
// Properties; an image element without it gets just Rename, 0, Properties.
std::vector<int> ResourceMenuEntries(bool element, int kind, bool dragAndApply) {
    std::vector<int> entries;
    if (dragAndApply) entries.insert(entries.end(), {kCmdAddToScene, 0});
    if (kind == kResourceSound) entries.insert(entries.end(), {kCmdPlaySound, 0});
    if (!element) entries.insert(entries.end(), {kCmdCopy, kCmdDelete});
    entries.push_back(kCmdRename);
    if (!element) entries.insert(entries.end(), {0, kCmdExplore});
    entries.insert(entries.end(), {0, kCmdProperties});
    return entries;
}

// Judges a new name without touching the disk's contents. The order of the tests decides the
// answer: an invalid name first, then an unchanged one, then the extension and last a taken
// target. newPath is written only once the extension has passed, so callers may use it only after
// kOk or kTargetExists.
RenameCheck CheckResourceRename(const std::string& oldPath, const std::string& newName, std::string& newPath) {
    QString trimmed = QString::fromStdString(newName).trimmed();
    std::string name = trimmed.toStdString();
    static const std::string kBad = "\\/:*?\"<>|";
    // The separators keep the file in its own folder, and the ban on a leading dot rules out "."
    // and ".." as well as hidden names.
    if (name.empty() || name.front() == '.' || name.find_first_of(kBad) != std::string::npos ||
        name.find('\0') != std::string::npos)
        return RenameCheck::kInvalidName;
    fs::path old(oldPath);
    if (name == old.filename().string()) return RenameCheck::kUnchanged;
    auto extension = [](const std::string& file) {
        std::size_t dot = file.rfind('.');
        // The extension runs from the last dot and is compared in lower case, so "a.JPG" may
        // become "b.jpg", but "a.tar.gz" may not become "a.tar". A name without a dot has an empty
        // extension and must stay without one.
        return dot == std::string::npos ? QString() : QString::fromStdString(file.substr(dot)).toLower();
    };
    if (extension(name) != extension(old.filename().string())) return RenameCheck::kExtensionChanged;
    newPath = (old.parent_path() / name).string();
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling symbolic link also counts as a taken
    // name.
    if (fs::exists(fs::symlink_status(newPath, ec))) return RenameCheck::kTargetExists;
    return RenameCheck::kOk;
}

// Renames the file and then announces the move; listeners hear nothing unless the rename
// succeeded. A failure reported by the system also returns kInvalidName, and only then is
// errorText filled, which tells it apart from a name refused by the check.
RenameCheck RenameResourceFile(const std::string& oldPath, const std::string& newName, std::string* errorText) {
    std::string newPath;
    RenameCheck check = CheckResourceRename(oldPath, newName, newPath);
    if (check != RenameCheck::kOk) return check;
    // A hard link to the new name fails when the name is taken, so no file
    // is ever replaced; the old name goes afterwards.
    std::error_code ec;
    fs::create_hard_link(oldPath, newPath, ec);
    if (ec == std::errc::file_exists) return RenameCheck::kTargetExists;
    if (!ec) {
        fs::remove(oldPath, ec);
        // The old name could not go: the new one goes again, nothing moved.
        if (ec) {
            std::error_code ignored;
            // Uses its own error code so that ec keeps the reason the old name could not be
            // removed, which is reported below.
            fs::remove(newPath, ignored);
        }
    } else {
        // File systems without hard links: checked above, renamed now.
        ec.clear();
        if (fs::exists(fs::symlink_status(newPath, ec))) return RenameCheck::kTargetExists;
        fs::rename(oldPath, newPath, ec);
    }
    if (ec) {
        if (errorText) *errorText = ec.message();
        return RenameCheck::kInvalidName;
    }
    // The listeners get a pointer to this local pair, so they must copy what they want to keep
    // beyond the call.
    std::pair<std::string, std::string> paths(oldPath, newPath);
    if (CSignal* signal = CSignalRegistry::Instance()->Find("MoveFile")) signal->Fire(reinterpret_cast<std::intptr_t>(&paths));
    return RenameCheck::kOk;
}

// Returns false for a null element or when the trimmed name equals the present one, so no empty
// undo step is recorded. Unlike a file, an element may be given an empty name.
bool RenameResourceElement(CElement* element, const std::string& newName) {
    std::string name = QString::fromStdString(newName).trimmed().toStdString();
    if (!element || name == element->name) return false;
    // The rename is wrapped in a composite carrying the rename's own type and run by the stage
    // editor's command manager, which makes it one step there.
    auto composite = std::make_unique<CCompositeCommand>(CRenameSymbolCommand::kType);
    composite->AddCommand(std::make_unique<CRenameSymbolCommand>(element, name));
    return GetStageEditor().GetCommandManager().Execute(std::move(composite));
}

// Asks the desktop's file manager over D-Bus, either to show the item selected in its folder or to
// open the path as a folder. False means that no session bus or no proper reply was available, and
// the caller should fall back.
bool ShowInFileManager(const std::string& path, bool selectFile) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), selectFile ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
    // The interface takes a list of URIs followed by a startup id, which is left empty here.
    call << QStringList{url.toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // This blocks the calling thread for up to 3000 milliseconds; a timeout or an error comes back
    // as a message of another type and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void ExploreResourcePath(const std::string& path, bool selectFile) {
    if (ShowInFileManager(path, selectFile)) return;
    QString file = QString::fromStdString(path);
    // The fallback can only open a folder, not select a file in it, so a file's path is first
    // reduced to its parent.
    QString folder = selectFile ? QFileInfo(file).absolutePath() : file;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// --- Items ---------------------------------------------------------------

std::string ResourceItemName(const CResourceItemInfo& item) {
    return item.IsElement() ? item.GetElement()->name : fs::path(item.GetPath()).filename().string();
}

// --- View ----------------------------------------------------------------

CResourceThumbListCtrl::CResourceThumbListCtrl(int kindMask, QWidget* parent, int id)
    : CFlexListCtrl(parent, id), m_kindMask(kindMask) {
    SetMargins(5, 5, 5, 5);
    SetItemSpacing(5, 5);
    // The cell leaves 60 pixels besides the text height. DrawItem takes 2 of them for the label
    // strip, which leaves a picture area of 56 x 58 with the normal font.
    SetItemSize(56, fontMetrics().height() + 60);
    const CSkinColors& skin = GetSkinColors();
    m_thumbBack = QColor::fromRgb(static_cast<QRgb>(skin.SkinPanelBack));
    m_selectedBack = m_thumbBack;
    m_normalText = QColor::fromRgb(static_cast<QRgb>(skin.SkinControlText));
    m_selectedText = m_normalText;
    SetBkColor(m_thumbBack);
    setAccessibleName(tr("Resources"));
    // The signal argument is an untyped pointer, so these casts must match what is fired: a
    // std::string for "DeleteFile" and a pair of old and new path for "MoveFile".
    m_deleted = std::make_unique<CScopedSignalListener>("DeleteFile", [this](std::intptr_t argument) {
        if (argument) OnFileDeleted(*reinterpret_cast<const std::string*>(argument));
    });
    m_moved = std::make_unique<CScopedSignalListener>("MoveFile", [this](std::intptr_t argument) {
        if (!argument) return;
        const auto& paths = *reinterpret_cast<const std::pair<std::string, std::string>*>(argument);
        OnFileMoved(paths.first, paths.second);
    });
}

// The items are deleted while this class is still whole; a call made from the base destructor
// would no longer reach this class's OnDeleteItem.
CResourceThumbListCtrl::~CResourceThumbListCtrl() { DeleteAllItems(); }

void CResourceThumbListCtrl::SetTextColors(const QColor& normal, const QColor& selected) {
    m_normalText = normal;
    m_selectedText = selected;
    viewport()->update();
}

// Thumbnails are drawn against the background colour, so the cached ones are dropped and get drawn
// anew with the new one.
void CResourceThumbListCtrl::SetThumbBackground(const QColor& color) {
    m_thumbBack = m_selectedBack = color;
    SetBkColor(color);
    ResetThumbnails();
}

void CResourceThumbListCtrl::ResetThumbnails() {
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->FreeThumbnails();
    viewport()->update();
}

// The view takes ownership of the item, which must come from new because OnDeleteItem deletes it.
void CResourceThumbListCtrl::Append(CResourceItemInfo* item) { InsertItem(GetItemCount(), item); }

// Empties the view and holds back painting and scroll bar updates until EndLoad, so that appending
// many items doesn't lay out the bars each time. Each call needs its EndLoad, or the view stays
// frozen.
void CResourceThumbListCtrl::BeginLoad() {
    setUpdatesEnabled(false);
    ++m_loading;
    DeleteAllItems();
}

void CResourceThumbListCtrl::EndLoad() {
    // The count must drop first, because UpdateScrollBars does nothing while a load is running.
    --m_loading;
    UpdateScrollBars();
    setUpdatesEnabled(true);
    viewport()->update();
}

void CResourceThumbListCtrl::UpdateScrollBars() {
    if (!m_loading) CFlexListCtrl::UpdateScrollBars();
}

void CResourceThumbListCtrl::LoadFolder(const std::string& folder) {
    BeginLoad();
    std::error_code ec;
    // An empty path or one that is no folder simply leaves the view empty, since BeginLoad has
    // already cleared it.
    if (!folder.empty() && fs::is_directory(folder, ec)) {
        // ListResourceFolder sorts by name; a folder's order is the
        // listing's otherwise, which is no order at all here.
        for (const std::string& path : ListResourceFolder(folder, m_kindMask)) Append(new CResourceItemInfo(path));
    }
    EndLoad();
}

// Keeps the caller's order and skips files whose kind is not in the mask. The kind is taken from
// the file name, and the file's existence is not checked.
void CResourceThumbListCtrl::LoadFiles(const std::vector<std::string>& paths) {
    BeginLoad();
    for (const std::string& path : paths)
        if (ResourceKindOf(fs::path(path).filename().string()) & m_kindMask) Append(new CResourceItemInfo(path));
    EndLoad();
}

void CResourceThumbListCtrl::LoadLibraryElements() {
    BeginLoad();
    std::vector<CElement*> elements;
    if (CSymbolLibrary* library = GetDocumentSymbolLibrary())
        for (const auto& [element, count] : library->GetCounts())
            if (ClassifyResourceElement(element) & m_kindMask) elements.push_back(element);
    // The library keeps its elements by address; they show in the order
    // they were added.
    std::sort(elements.begin(), elements.end(),
              [](const CElement* a, const CElement* b) { return a->elementId.serial < b->elementId.serial; });
    for (CElement* element : elements) Append(new CResourceItemInfo(element));
    EndLoad();
}

std::vector<std::string> CResourceThumbListCtrl::GetFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < GetItemCount(); ++i)
        if (!GetItem(i)->IsElement()) files.push_back(GetItem(i)->GetPath());
    return files;
}

// Trimming turns the single space that GetItemLabel gives some unnamed elements into an empty
// text, for which the base class's name is used instead.
QString CResourceThumbListCtrl::GetItemName(int index) {
    const QString label = GetItemLabel(index).trimmed();
    return label.isEmpty() ? CFlexListCtrl::GetItemName(index) : label;
}

QString CResourceThumbListCtrl::GetItemLabel(int index) const {
    CResourceItemInfo* item = GetItem(index);
    if (!item) return {};
    QString label = QString::fromStdString(ResourceItemName(*item));
    if (item->IsElement() && label.isEmpty()) {
        label = UnnamedText(item->GetKind());
        // An unnamed movie clip shows a blank label in the grid, though its tip still says
        // "[Unnamed Movie Clip]".
        if (item->GetKind() == kResourceMovieClip || label.isEmpty()) label = QStringLiteral(" ");
    }
    return label;
}

// Frees the item, so it must run while the index still leads to it, and once for each item.
void CResourceThumbListCtrl::OnDeleteItem(int index) { delete GetItem(index); }

void CResourceThumbListCtrl::DrawItem(QPainter& painter, int index, const QRect& cell) {
    CResourceItemInfo* item = GetItem(index);
    if (!item) return;
    QString label = GetItemLabel(index);
    painter.fillRect(cell, m_thumbBack);
    const bool selected = GetSingleSelection() == index;
    const bool focused = hasFocus();
    QFont font = this->font();
    if (selected && focused) font.setBold(true);
    painter.setFont(font);
    const int textHeight = QFontMetrics(font).height();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a cell 76 high
    // starting at 0 with a text height of 16, the strip starts at 75 + 1 - 16 - 2 = 58 and is 18
    // high.
    QRect labelRect(cell.left(), cell.bottom() + 1 - textHeight - 2, cell.width(), textHeight + 2);
    if (selected && m_labelHighlight)
        painter.fillRect(labelRect, palette().color(focused ? QPalette::Highlight : QPalette::Button));
    // The selected text colour is used only with keyboard focus, matching the highlight behind the
    // label; without focus the text stays normal.
    painter.setPen(selected ? (focused ? m_selectedText : m_normalText) : m_normalText);
    painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(label, Qt::ElideRight, labelRect.width()));
    QRect picture(cell.left(), cell.top(), cell.width(), labelRect.top() - cell.top());
    if (selected) {
        painter.setPen(palette().color(QPalette::Button));
        // drawRect with a one pixel pen reaches one pixel beyond the rectangle's width and height,
        // so the right and bottom edges are pulled in to stay inside the picture area.
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
        painter.drawRect(picture.adjusted(1, 1, -2, -2));
        QRect inner = picture.adjusted(2, 2, -2, -2);
        if (inner.isValid()) item->DrawSelectedThumbnail(painter, inner, m_selectedBack);
    } else {
        painter.setPen(QColor(67, 67, 76));
        painter.drawRect(picture.adjusted(1, 1, -2, -2));
        // An unselected picture is inset by 4 pixels and a selected one by 2, so a 56 x 58 area
        // gives 48 x 50 and 52 x 54; the picture may grow a little when selected.
        QRect inner = picture.adjusted(4, 4, -4, -4);
        if (inner.isValid()) item->DrawThumbnail(painter, inner, m_thumbBack);
    }
}

bool CResourceThumbListCtrl::GetItemTip(int index, QString& text) {
    CResourceItemInfo* item = GetItem(index);
    if (!item) return false;
    text = BuildResourceTip(item->GetKind(), QString::fromStdString(ResourceItemName(*item)), item->HasDetails(),
                            item->GetDimensions().width(), item->GetDimensions().height(), item->GetDataSize(),
                            item->GetDuration(), item->GetComment());
    return !text.isEmpty();
}

// Gives -1 for a library element as well as for no selection, which keeps dragging and applying to
// files alone.
int CResourceThumbListCtrl::SingleFileItem() const {
    int index = GetSingleSelection();
    CResourceItemInfo* item = index >= 0 ? GetItem(index) : nullptr;
    return item && !item->IsElement() ? index : -1;
}

// Returns null without a single selection; otherwise the caller owns the menu.
QMenu* CResourceThumbListCtrl::CreateContextMenu(QWidget* parent) {
    int index = GetSingleSelection();
    CResourceItemInfo* item = index >= 0 ? GetItem(index) : nullptr;
    if (!item) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("382"));
    for (int command : ResourceMenuEntries(item->IsElement(), item->GetKind(), m_dragAndApply)) {
        if (command == 0) {
            menu->addSeparator();
            continue;
        }
        QString text;
        switch (command) {
        case kCmdAddToScene: text = tr("&Add to Scene"); break;
        case kCmdPlaySound: text = tr("&Play Sound"); break;
        case kCmdCopy: text = tr("&Copy"); break;
        case kCmdDelete: text = tr("&Delete"); break;
        case kCmdRename: text = tr("&Rename..."); break;
        case kCmdExplore: text = tr("&Explore"); break;
        case kCmdProperties: text = tr("Pr&operties..."); break;
        }
        QAction* action = menu->addAction(text);
        // The command is also stored on the action, so that code holding the menu can find an
        // entry without comparing its translated text.
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    return menu;
}

void CResourceThumbListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    int index = HitTest(event->pos().x(), event->pos().y());
    if (index < 0) return;
    // The commands act on the single selection, so the item under the pointer has to become it
    // before the menu is built.
    if (GetSingleSelection() != index) {
        ClearSelection();
        SelectItem(index, true);
    }
    // The menu is a child of the view, but it is deleted here after use; otherwise each right
    // click would leave one behind until the view goes.
    std::unique_ptr<QMenu> menu(CreateContextMenu(this));
    if (menu) menu->exec(event->globalPos());
}

void CResourceThumbListCtrl::OnCommand(int command) {
    int index = GetSingleSelection();
    CResourceItemInfo* item = index >= 0 ? GetItem(index) : nullptr;
    if (!item) return;
    switch (command) {
    case kCmdAddToScene:
        if (m_handler) m_handler->OnItemAction(index, this);
        break;
    case kCmdCopy:
        if (!item->IsElement()) QApplication::clipboard()->setMimeData(FileUrlData(item->GetPath()));
        break;
    case kCmdDelete: {
        if (item->IsElement()) break;
        // A copy is needed because the view's own "DeleteFile" listener frees the item during
        // Fire, and with it the path it holds. The item must not be used after that.
        std::string path = item->GetPath();
        std::error_code ec;
        // Testing the link itself lets a dangling symbolic link be deleted too. The signal is
        // fired only when something was really removed.
        if (fs::exists(fs::symlink_status(path, ec)) && fs::remove(path, ec))
            if (CSignal* signal = CSignalRegistry::Instance()->Find("DeleteFile"))
                signal->Fire(reinterpret_cast<std::intptr_t>(&path));
        break;
    }
    case kCmdExplore:
        if (!item->IsElement()) ExploreResourcePath(item->GetPath(), true);
        break;
    case kCmdRename: {
        CResourceThumbRenameDialog dialog(*item, this);
        dialog.exec();
        break;
    }
    case kCmdProperties: {
        CResourcePropertySheet sheet(*item, this);
        sheet.exec();
        break;
    }
    case kCmdPlaySound: PlaySound(*item); break;
    default: break;
    }
}

void CResourceThumbListCtrl::OnFileDeleted(const std::string& path) {
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        // Paths are compared as plain text, so the signal must carry the path spelled as the item
        // has it.
        if (!GetItem(i)->IsElement() && GetItem(i)->GetPath() == path) {
            DeleteItem(i, true);
            viewport()->update();
            return;
        }
    }
}

void CResourceThumbListCtrl::OnFileMoved(const std::string& oldPath, const std::string& newPath) {
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (GetItem(i)->IsElement() || GetItem(i)->GetPath() != oldPath) continue;
        const bool wasSelected = GetSingleSelection() == i;
        // The item is replaced by a new one at the same index, not altered, so pointers to the old
        // one are dead from here on. If the new name's kind falls outside the mask, the item just
        // disappears from the view.
        DeleteItem(i, true);
        if (ResourceKindOf(fs::path(newPath).filename().string()) & m_kindMask) {
            InsertItem(i, new CResourceItemInfo(newPath));
            if (wasSelected && !FindInSelection(i)) SelectItem(i, false);
        }
        viewport()->update();
        return;
    }
}

bool CResourceThumbListCtrl::IsApplyGesture(QPoint press, QPoint release) {
    // Both axes must stay below the drag distance. With a distance of 10, a move of (9, 9) still
    // counts as a click, while (10, 0) starts a drag.
    QPoint moved = release - press;
    return std::abs(moved.x()) < QApplication::startDragDistance() && std::abs(moved.y()) < QApplication::startDragDistance();
}

void CResourceThumbListCtrl::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because it updates the selection that SingleFileItem reads below.
    CFlexListCtrl::mousePressEvent(event);
    m_pressItem = -1;
    if (event->button() != Qt::LeftButton || !m_dragAndApply) return;
    int index = SingleFileItem();
    // The press must land on the selected file itself; a press on empty space may leave another
    // item selected, and that one must not be armed.
    if (index >= 0 && HitTest(event->position().toPoint().x(), event->position().toPoint().y()) == index) {
        m_pressItem = index;
        m_pressPoint = event->position().toPoint();
    }
}

void CResourceThumbListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressItem < 0 || !(event->buttons() & Qt::LeftButton)) {
        CFlexListCtrl::mouseMoveEvent(event);
        return;
    }
    // While a press is armed, small moves are swallowed here and don't reach the base class.
    if (IsApplyGesture(m_pressPoint, event->position().toPoint())) return;
    // Disarmed before the drag starts, so that a release arriving later can't apply the file as
    // well.
    int index = std::exchange(m_pressItem, -1);
    StartDrag(index);
}

QMimeData* CResourceThumbListCtrl::MakeDragData(int index) const {
    const CResourceItemInfo* item = GetItem(index);
    return item ? FileUrlData(item->GetPath()) : nullptr;
}

void CResourceThumbListCtrl::StartDrag(int index) {
    CResourceItemInfo* item = GetItem(index);
    if (!item) return;
    emit dragStarted({QString::fromStdString(item->GetPath())});
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeDragData(index));
    QImage picture(48, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(m_thumbBack);
    {
        QPainter painter(&picture);
        item->DrawThumbnail(painter, picture.rect(), m_thumbBack);
    }
    drag->setPixmap(QPixmap::fromImage(picture));
    // Blocks until the drop or cancel while events are still handled, so the item pointer should
    // not be used after it. Only copying is offered, so a target is not asked to move the file.
    drag->exec(Qt::CopyAction);
}

void CResourceThumbListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    CFlexListCtrl::mouseReleaseEvent(event);
    // Taking the index and clearing it in one step ends the gesture whatever the release turns out
    // to be.
    int index = std::exchange(m_pressItem, -1);
    if (index < 0 || event->button() != Qt::LeftButton) return;
    QPoint at = event->position().toPoint();
    if (HitTest(at.x(), at.y()) < 0 || !IsApplyGesture(m_pressPoint, at)) return;
    // The item is looked up again because the view may have changed since the press. The file
    // applied is the one that was pressed.
    if (m_handler && GetItem(index)) m_handler->OnApplyFile(GetItem(index)->GetPath());
}

void CResourceThumbListCtrl::focusInEvent(QFocusEvent* event) {
    CFlexListCtrl::focusInEvent(event);
    // DrawItem shows the selected item in bold and with a different highlight when the view has
    // focus, so only that item needs repainting.
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

void CResourceThumbListCtrl::focusOutEvent(QFocusEvent* event) {
    CFlexListCtrl::focusOutEvent(event);
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}
