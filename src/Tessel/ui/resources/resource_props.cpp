/*
 * Shows and edits the properties of one resource item, which is either a file on disk or an
 * element. The property sheet picks a page by that distinction, and both pages share one field
 * layout and one helper that shows or hides rows by kind. A page draws the item's thumbnail before
 * it reads dimensions or sizes. OK in the sheet or in the rename dialog goes through
 * ApplyResourceRename, and the window closes only if that succeeds. A file's comment takes a
 * separate path and is written as soon as its own dialog is accepted.
 */
#include "Tessel/ui/resources/resource_props.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>

#include <sys/stat.h>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

// Looks the text up in the string table and uses the fallback when the result is empty, so a
// missing entry never leaves a blank label or message.
QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// Adds a read-only row whose edit field has the control number as its object name, such as "1530".
// Being a line edit without a frame, it looks like plain text but can still be selected and
// copied.
QLineEdit* AddField(QFormLayout* form, QWidget* owner, int id, const QString& label) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    edit->setFrame(false);
    form->addRow(label, edit);
    edit->setAccessibleName(label);
    return edit;
}

// Hides the row's label together with its field; hiding the edit alone would leave the label
// standing. It needs the form to be installed as owner's layout, and otherwise changes only the
// edit.
void ShowField(QWidget* owner, QLineEdit* edit, bool shown) {
    edit->setVisible(shown);
    if (auto* form = qobject_cast<QFormLayout*>(owner->layout()))
        if (QWidget* label = form->labelForField(edit)) label->setVisible(shown);
}

// The argument is a code, not a count: 0 gives mono, 1 gives stereo, and other values give an
// empty text.
QString ChannelText(int channel) {
    if (channel == 0) return StringId(8067, "mono");
    if (channel == 1) return StringId(8068, "stereo");
    return {};
}

// Maps a rate code to its label, so 2 gives "22Kbps"; the range check makes -1 or 4 return an
// empty text instead of reading outside the table.
QString RateText(int code) {
    static const char* const kRates[] = {"8Kbps", "11Kbps", "22Kbps", "44Kbps"};
    return code >= 0 && code < 4 ? QString::fromLatin1(kRates[code]) : QString();
}

// The common fields of both pages.
QFormLayout* BuildPage(QWidget* page, CResourceGeneralFields& fields, bool file) {
    // Constructing the form with the page installs it as the page's layout, which ShowField later
    // finds through owner->layout().
    auto* form = new QFormLayout(page);
    fields.icon = new QLabel(page);
    fields.icon->setObjectName(QStringLiteral("1318"));
    fields.name = new QLineEdit(page);
    fields.name->setObjectName(QStringLiteral("1016"));
    fields.name->setAccessibleName(QObject::tr("Name"));
    // The icon takes the label position of row 0, beside the name, the only field here that the
    // user can edit.
    form->addRow(fields.icon, fields.name);
    fields.type = AddField(form, page, 1530, file ? QObject::tr("Type of file:") : QObject::tr("Symbol type:"));
    if (file) fields.location = AddField(form, page, 1532, QObject::tr("Location:"));
    fields.size = AddField(form, page, 1245, file ? QObject::tr("Size:") : QObject::tr("Data size:"));
    // The location and the three times are assigned for file pages only, so code shared with the
    // element page must not touch them.
    if (file) {
        fields.created = AddField(form, page, 1534, QObject::tr("Created:"));
        fields.modified = AddField(form, page, 1535, QObject::tr("Modified:"));
        fields.accessed = AddField(form, page, 1536, QObject::tr("Accessed:"));
    }
    fields.dimensions = AddField(form, page, 1538, QObject::tr("Dimensions:"));
    fields.duration = AddField(form, page, 1539, QObject::tr("Duration:"));
    fields.bitRate = AddField(form, page, 1592, QObject::tr("Bit rate:"));
    fields.channel = AddField(form, page, 1593, QObject::tr("Channel:"));
    return form;
}

// Fills dimensions or sound details by kind.
void FillKindFields(QWidget* page, const CResourceGeneralFields& fields, CResourceItemInfo& item, int kind) {
    // A kind that is neither a picture nor a sound, such as kResourceNone, hides all four rows.
    bool picture = kind == kResourceImage || kind == kResourceShape || kind == kResourceButton ||
                   kind == kResourceMovieClip;
    bool sound = kind == kResourceSound;
    ShowField(page, fields.dimensions, picture);
    ShowField(page, fields.duration, sound);
    ShowField(page, fields.bitRate, sound);
    ShowField(page, fields.channel, sound);
    if (picture)
        fields.dimensions->setText(
            QStringLiteral("%1 x %2").arg(item.GetDimensions().width()).arg(item.GetDimensions().height()));
    // A sound without details keeps its three rows visible but blank. With details, channel code 1
    // and rate code 3 read "stereo" and "44Kbps".
    if (sound && item.HasDetails()) {
        fields.duration->setText(FormatResourceDuration(item.GetDuration()));
        fields.channel->setText(ChannelText(item.GetChannels()));
        fields.bitRate->setText(RateText(item.GetRateCode()));
    }
}

// The picture tells the natural size and the byte size.
void DrawPicture(CResourceItemInfo& item) {
    // The drawn image is thrown away; the call matters for what drawing stores in the item. The
    // painter is declared after the image so that it is destroyed first, as Qt requires.
    QImage scratch(48, 48, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    item.DrawThumbnail(painter, scratch.rect(), Qt::white);
}

}  // namespace

// Formats in local time. A time that localtime_r cannot convert gives an empty string.
QString FormatFileTime(std::int64_t secondsSinceEpoch, const char* pattern) {
    std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char buffer[128];
    // strftime returns 0 when the text and its terminator do not fit into 128 bytes, and the
    // result is then empty. The pattern used by the file page needs 16 characters for a four-digit
    // year.
    std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

// Returns true when the calling window may close, which includes the case of nothing to rename. On
// false the user has already seen a message and the edit has the focus for another try.
bool ApplyResourceRename(CResourceItemInfo& item, QLineEdit* nameEdit) {
    // Only typing sets this flag, so pressing OK on an untouched name never reaches the rename
    // routines.
    if (!nameEdit->isModified()) return true;
    std::string name = nameEdit->text().trimmed().toStdString();
    // Elements skip the file name checks below, and their rename counts as done without looking at
    // a result.
    if (item.IsElement()) {
        RenameResourceElement(item.GetElement(), name);
        return true;
    }
    std::string error;
    switch (RenameResourceFile(item.GetPath(), name, &error)) {
    case RenameCheck::kOk:
    case RenameCheck::kUnchanged: return true;
    case RenameCheck::kInvalidName:
        // The rename routine's own explanation takes precedence over the general text.
        ShowMessage(error.empty() ? StringId(8050, "Invalid file name").toStdString() : error, MessageBoxType::Error);
        break;
    case RenameCheck::kExtensionChanged:
        ShowMessage(StringId(8049, "Can't change the file name extension").toStdString(), MessageBoxType::Error);
        break;
    case RenameCheck::kTargetExists:
        ShowMessage(QObject::tr("A file of that name already exists.").toStdString(), MessageBoxType::Error);
        break;
    }
    // Reached only after a failed check; the typed text stays in place to be corrected.
    nameEdit->setFocus();
    return false;
}

CResourceThumbRenameDialog::CResourceThumbRenameDialog(CResourceItemInfo& item, QWidget* parent)
    : QDialog(parent), m_item(item) {
    setObjectName(QStringLiteral("397"));
    setWindowTitle(tr("Rename"));
    auto* layout = new QVBoxLayout(this);
    m_name = new QLineEdit(QString::fromStdString(ResourceItemName(item)), this);
    m_name->setObjectName(QStringLiteral("1016"));
    m_name->setAccessibleName(tr("Name"));
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Overrides the dialog's accept so that a refused rename keeps it open.
void CResourceThumbRenameDialog::accept() {
    if (ApplyResourceRename(m_item, m_name)) QDialog::accept();
}

CResourceThumbFilePropertiesDialog::CResourceThumbFilePropertiesDialog(CResourceItemInfo& item, QWidget* parent)
    : QWidget(parent), m_item(item) {
    setObjectName(QStringLiteral("396"));
    BuildPage(this, m_fields, true);
    QFileInfo info(QString::fromStdString(item.GetPath()));
    // One icon provider is created on first use and shared by all later file pages.
    static QFileIconProvider provider;
    m_fields.icon->setPixmap(provider.icon(info).pixmap(32, 32));
    m_fields.type->setText(provider.type(info));
    m_fields.name->setText(info.fileName());
    // ApplyResourceRename goes by this flag, so filling in the current name must not count as an
    // edit.
    m_fields.name->setModified(false);
    struct stat status {};
    if (stat(item.GetPath().c_str(), &status) != 0) {
        // Without file status the page ends here with name, icon and type; the kind rows are
        // hidden, and no comment button is made.
        FillKindFields(this, m_fields, item, kResourceNone);
        return;
    }
    // The picture's details come with its thumbnail.
    DrawPicture(item);
    m_fields.size->setText(FormatResourceSize(static_cast<std::uint64_t>(status.st_size)));
    m_fields.location->setText(info.absolutePath());
    m_fields.name->setToolTip(info.fileName());
    m_fields.location->setToolTip(info.absolutePath());
    m_fields.created->setText(FormatFileTime(status.st_ctime, "%Y-%m-%d %H:%M"));
    m_fields.modified->setText(FormatFileTime(status.st_mtime, "%Y-%m-%d %H:%M"));
    m_fields.accessed->setText(FormatFileTime(status.st_atime, "%Y-%m-%d %H:%M"));
    const int kind = item.GetKind();
    FillKindFields(this, m_fields, item, kind);
    // Element files of buttons and movie clips carry a comment.
    auto* comment = new QPushButton(tr("&Comment..."), this);
    comment->setObjectName(QStringLiteral("1603"));
    // Row 1 places the button directly below the name row, ahead of the type.
    if (auto* form = qobject_cast<QFormLayout*>(layout())) form->insertRow(1, QString(), comment);
    comment->setVisible(kind == kResourceButton || kind == kResourceMovieClip);
    connect(comment, &QPushButton::clicked, this, &CResourceThumbFilePropertiesDialog::OnComment);
}

// Saves the comment at once, so cancelling the property sheet afterwards does not undo it. Returns
// false when the dialog is cancelled or the write fails.
bool CResourceThumbFilePropertiesDialog::OnComment() {
    CDlgComment dialog(m_item.GetComment(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const HRESULT result = WriteDescription(std::filesystem::path(m_item.GetPath()), dialog.GetComment());
    // The normal cursor returns before any error message opens, since an override cursor applies
    // to the whole application.
    QApplication::restoreOverrideCursor();
    if (FAILED(result)) {
        ShowMessage(QObject::tr("The comment could not be written to the file.").toStdString(), MessageBoxType::Error);
        return false;
    }
    // The item takes the new comment only after the write succeeded, so it keeps matching the
    // file.
    m_item.SetComment(dialog.GetComment());
    return true;
}

bool CResourceThumbFilePropertiesDialog::OnApply() { return ApplyResourceRename(m_item, m_fields.name); }

CResourceThumbObjPropertiesDialog::CResourceThumbObjPropertiesDialog(CResourceItemInfo& item, QWidget* parent)
    : QWidget(parent), m_item(item) {
    setObjectName(QStringLiteral("4215"));
    BuildPage(this, m_fields, false);
    m_fields.name->setText(QString::fromStdString(ResourceItemName(item)));
    m_fields.name->setModified(false);
    DrawPicture(item);
    int kind = item.GetKind();
    // Stays null for kinds without a case below, and the icon is then left unset.
    const char* extension = nullptr;
    QString type;
    switch (kind) {
    // The name stands for no real file; only its extension matters, for asking the icon provider
    // about a file type.
    case kResourceImage: type = StringId(8045, "Image"); extension = "x.bmp"; break;
    case kResourceShape: type = StringId(8046, "Shape"); extension = "x.zvs"; break;
    case kResourceButton: type = StringId(8047, "Button"); extension = "x.zvb"; break;
    case kResourceSound: type = StringId(8048, "Sound"); extension = "x.wav"; break;
    // Resetting the kind also makes FillKindFields hide the dimension and sound rows, next to a
    // blank type.
    default: kind = kResourceNone; break;
    }
    m_fields.type->setText(type);
    if (extension) {
        static QFileIconProvider provider;
        m_fields.icon->setPixmap(provider.icon(QFileInfo(QString::fromLatin1(extension))).pixmap(32, 32));
    }
    FillKindFields(this, m_fields, item, kind);
    // The size is read after DrawPicture, because drawing is what supplies the byte size.
    m_fields.size->setText(FormatResourceSize(item.GetDataSize()));
}

bool CResourceThumbObjPropertiesDialog::OnApply() { return ApplyResourceRename(m_item, m_fields.name); }

CResourcePropertySheet::CResourcePropertySheet(CResourceItemInfo& item, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    // The page classes are plain widgets without buttons of their own; the sheet supplies OK and
    // Cancel for whichever it holds.
    if (item.IsElement()) m_page = new CResourceThumbObjPropertiesDialog(item, tabs);
    else m_page = new CResourceThumbFilePropertiesDialog(item, tabs);
    tabs->addTab(m_page, tr("General"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Finds the page's real class by cast, because m_page is not typed as either one, and stays open
// if the page's OnApply returns false.
void CResourcePropertySheet::accept() {
    bool applied = true;
    if (auto* file = qobject_cast<CResourceThumbFilePropertiesDialog*>(m_page)) applied = file->OnApply();
    else if (auto* object = qobject_cast<CResourceThumbObjPropertiesDialog*>(m_page)) applied = object->OnApply();
    if (applied) QDialog::accept();
}
