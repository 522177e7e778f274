/*
 * Asks for the options of exports and imports, remembers them in the profile, and shows the
 * progress of an SWF parse. The four option dialogs share one pattern: the constructor fills the
 * controls from the profile, and accept reads them back, stores them and only then lets the base
 * class close. The parse dialog works the other way round: showing it starts a job, the job's
 * callback posts values to the dialog's thread, and OnProgress moves the bar until the end value
 * closes the dialog. Cancel there only raises a flag that the callback hands to the job.
 */
#include "Tessel/ui/dialogs/export_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

#include "Tessel/editing/resources/resource_cache.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/ui/core/app_options.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
// Shared by the image import and the SWF import dialogs, which use different keys in it. Changing
// the text loses the stored answers of both.
constexpr const char* kImportSection = "Tips\\Import Image";

// Connects to QDialog's virtual accept and reject, so a dialog's own override runs when its
// buttons are pressed. The dialog is the parent of the box and deletes it.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}
}  // namespace

// ---------------------------------------------------------------- export

CDlgExport::CDlgExport(const std::string& dialogName, const std::string& defaultExtension, const std::string& fileName,
                       const std::string& filter, QWidget* parent)
    : CFileDialogEx(dialogName, false, defaultExtension, filter, fileName, parent) {
    setObjectName(QStringLiteral("CDlgExport"));
    // Compression is on until the profile says otherwise.
    m_compress = GetAppProfile().GetProfileInt("Export", "Compress", 1) != 0;
    m_compressBox = new QCheckBox(tr("&Compress movie"), this);
    m_compressBox->setObjectName(QStringLiteral("1006"));
    m_compressBox->setChecked(m_compress);
    // The grid is there because the base class turns the native dialog off, which makes Qt build
    // its own widgets. With rows 0 to 3 in use, rowCount() is 4, so the box gets a new last row
    // across all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_compressBox, grid->rowCount(), 0, 1, grid->columnCount());
    connect(m_compressBox, &QCheckBox::toggled, this, [this](bool on) { m_compress = on; });
    connect(this, &QFileDialog::filterSelected, this, &CDlgExport::OnTypeChanged);
    // The base constructor has already restored the last used filter, before the connection above
    // existed, so the box is brought in line by hand.
    OnTypeChanged(selectedNameFilter());
}

// The first type has index 0 and shows the box, as does a filter that is not in the list (-1). An
// index of 1 or more hides it.
void CDlgExport::OnTypeChanged(const QString& filter) {
    m_compressBox->setVisible(nameFilters().indexOf(filter) <= 0);
}

bool CDlgExport::CheckTarget(const std::string& path) {
    // Written before the target is tested, so the choice is remembered even when the path is then
    // refused.
    GetAppProfile().WriteProfileInt("Export", "Compress", m_compress ? 1 : 0);
    // Zero means the file can be written. Another value is an error number, which strerror turns
    // into the reason shown.
    if (const int error = CheckFileWritable(path)) {
        ShowMessage(FormatText("Cannot write the file %s.\r\n%s", path, std::strerror(error)), MessageBoxType::Error);
        return false;
    }
    return true;
}

// The target is tested before the base class runs, so a refusal comes ahead of its question about
// overwriting. Returning without calling the base is what keeps the dialog open.
void CDlgExport::accept() {
    QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    std::string path = files.front().toStdString();
    // A folder is entered, not written.
    if (QFileInfo(files.front()).isDir()) {
        // The base class moves into the folder and leaves the dialog running. CheckTarget is
        // skipped, since a folder is no file to write.
        CFileDialogEx::accept();
        return;
    }
    if (!CheckTarget(path)) return;
    CFileDialogEx::accept();
}

// ---------------------------------------------------------------- GIF

CGIFSetupDlg::CGIFSetupDlg(int width, int height, QWidget* parent)
    : QDialog(parent), m_width(width), m_height(height), m_initialWidth(width), m_initialHeight(height) {
    setObjectName(QStringLiteral("CGIFSetupDlg"));
    setWindowTitle(tr("GIF Settings"));
    CProfile& profile = GetAppProfile();
    // With nothing stored, Constrain starts on and Dither off.
    m_constrainOn = profile.GetProfileInt("Export GIF", "Constrain", 1) != 0;
    m_dither = profile.GetProfileInt("Export GIF", "Dither", 0) != 0;
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_widthEdit = new QLineEdit(QString::number(width), this);
    m_widthEdit->setObjectName(QStringLiteral("4073"));
    m_heightEdit = new QLineEdit(QString::number(height), this);
    m_heightEdit->setObjectName(QStringLiteral("4076"));
    for (QLineEdit* edit : {m_widthEdit, m_heightEdit}) {
        // The validator only limits typing to whole numbers up to 99999. The real range is
        // enforced in accept: 5000 can be typed but is refused there.
        edit->setValidator(new QIntValidator(0, 99999, edit));
        // Sends the field's focus events through eventFilter, which does the proportional update.
        edit->installEventFilter(this);
    }
    m_constrain = new CEBitmapBtn(this);
    m_constrain->setObjectName(QStringLiteral("1675"));
    m_constrain->setText(tr("Constrain"));
    m_constrain->setToolTip(tr("Constrain"));
    m_constrain->setAccessibleName(tr("Constrain"));
    m_constrain->LoadBitmaps(9006, 104);
    m_constrain->SetCheck(m_constrainOn);
    // The same link mark as the AVI settings: a glyph that common fonts have.
    m_chain = new QLabel(QStringLiteral("\u2195"), this);
    m_chain->setObjectName(QStringLiteral("1711"));
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName(QStringLiteral("1712"));
    grid->addWidget(new QLabel(tr("Width:"), this), 0, 0);
    grid->addWidget(m_widthEdit, 0, 1);
    grid->addWidget(new QLabel(tr("Height:"), this), 1, 0);
    grid->addWidget(m_heightEdit, 1, 1);
    grid->addWidget(m_chain, 0, 2, 2, 1);
    grid->addWidget(m_constrain, 0, 3);
    grid->addWidget(reset, 1, 3);
    layout->addLayout(grid);
    m_ditherBox = new QCheckBox(tr("Dither solid colors"), this);
    m_ditherBox->setObjectName(QStringLiteral("1545"));
    m_ditherBox->setChecked(m_dither);
    layout->addWidget(m_ditherBox);
    AddOkCancel(this, layout);
    m_chain->setVisible(m_constrainOn);
    // The check state flips in OnConstrainClicked, not by the button itself.
    connect(m_constrain, &QAbstractButton::clicked, this, &CGIFSetupDlg::OnConstrainClicked);
    connect(reset, &QPushButton::clicked, this, &CGIFSetupDlg::OnReset);
    // textEdited comes from the user's typing and not from setText, so a value filled in by
    // Constrain or Reset does not count as a change.
    connect(m_widthEdit, &QLineEdit::textEdited, this, [this] { m_widthChanged = true; });
    connect(m_heightEdit, &QLineEdit::textEdited, this, [this] { m_heightChanged = true; });
}

// Keeps the proportion when a field loses the focus, not at each key, so half-typed numbers do not
// disturb the other field. The changed flags start afresh on entering a field, and merely tabbing
// through recomputes nothing. This matters because the division drops fractions: from 550 x 400, a
// width of 100 gives a height of 72, and 72 taken back would give a width of 99.
bool CGIFSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_widthEdit) m_widthChanged = false;
        if (watched == m_heightEdit) m_heightChanged = false;
    } else if (event->type() == QEvent::FocusOut && m_constrainOn && m_initialWidth > 0 && m_initialHeight > 0) {
        if (watched == m_widthEdit && m_widthChanged) {
            // The ratio comes from the initial size, not the current fields, so rounding does not
            // build up over edits. With 550 x 400, a width of 275 gives 275 * 400 / 550 = 200. The
            // 64-bit type keeps the product from overflowing. An empty field reads as 0 and makes
            // the other 0, which accept refuses.
            long long w = m_widthEdit->text().toLongLong();
            m_heightEdit->setText(QString::number(w * m_initialHeight / m_initialWidth));
        } else if (watched == m_heightEdit && m_heightChanged) {
            long long h = m_heightEdit->text().toLongLong();
            m_widthEdit->setText(QString::number(h * m_initialWidth / m_initialHeight));
        }
    }
    // The event is passed on, so the field still handles its focus change as usual.
    return QDialog::eventFilter(watched, event);
}

// Turning Constrain on lets the width lead: with an initial 550 x 400 and fields of 275 and 300,
// the height becomes 200. Turning it off leaves both numbers alone. The new state reaches the
// profile only through accept.
void CGIFSetupDlg::OnConstrainClicked() {
    m_constrainOn = !m_constrainOn;
    m_constrain->SetCheck(m_constrainOn);
    m_constrain->update();
    if (m_constrainOn && m_initialWidth > 0) {
        long long w = m_widthEdit->text().toLongLong();
        m_heightEdit->setText(QString::number(w * m_initialHeight / m_initialWidth));
    }
    m_chain->setVisible(m_constrainOn);
}

// Both numbers come back together and already have the initial ratio, so nothing needs
// recomputing. Constrain and Dither stay as they are.
void CGIFSetupDlg::OnReset() {
    m_widthEdit->setText(QString::number(m_initialWidth));
    m_heightEdit->setText(QString::number(m_initialHeight));
}

void CGIFSetupDlg::accept() {
    // Both fields are checked before any member changes, so after a refusal GetWidth and GetHeight
    // still give the old size. This also catches a computed value out of range, such as a height
    // of 7 that followed from a small width.
    for (QLineEdit* edit : {m_widthEdit, m_heightEdit}) {
        bool ok = false;
        // ok is false for an empty field or text that is no int.
        int value = edit->text().toInt(&ok);
        if (!ok || value < kMinSize || value > kMaxSize) {
            ShowMessage(FormatText("Please enter an integer between %d and %d.", kMinSize, kMaxSize),
                        MessageBoxType::Warning);
            // Puts the user on the offending field with its text selected, ready to be overtyped.
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    m_width = m_widthEdit->text().toInt();
    m_height = m_heightEdit->text().toInt();
    m_dither = m_ditherBox->isChecked();
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt("Export GIF", "Constrain", m_constrainOn ? 1 : 0);
    profile.WriteProfileInt("Export GIF", "Dither", m_dither ? 1 : 0);
    QDialog::accept();
}

// ---------------------------------------------------------------- image import

CImportImageDialog::CImportImageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CImportImageDialog"));
    setProperty("helpId", 412);
    setWindowTitle(tr("Import Image"));
    CProfile& profile = GetAppProfile();
    // First use shows the dialog, with the original size chosen and no tiling.
    m_show = profile.GetProfileInt(kImportSection, "Show", 1) != 0;
    m_asBackground = profile.GetProfileInt(kImportSection, "Import As Background", 0) != 0;
    m_tiled = profile.GetProfileInt(kImportSection, "Tiled", 0) != 0;
    auto* layout = new QVBoxLayout(this);
    auto* size = new QGroupBox(tr("Size"), this);
    auto* sizeLayout = new QVBoxLayout(size);
    m_original = new QRadioButton(tr("Use the size of original &image"), size);
    m_original->setObjectName(QStringLiteral("1602"));
    m_fit = new QRadioButton(tr("&Fit to movie"), size);
    m_fit->setObjectName(QStringLiteral("1603"));
    m_tiledBox = new QCheckBox(tr("&Tiled"), size);
    m_tiledBox->setObjectName(QStringLiteral("1480"));
    sizeLayout->addWidget(m_original);
    sizeLayout->addWidget(m_fit);
    sizeLayout->addWidget(m_tiledBox);
    layout->addWidget(size);
    m_dontShow = new QCheckBox(tr("Don't &show this window again"), this);
    m_dontShow->setObjectName(QStringLiteral("1476"));
    // The box asks the opposite of what is stored: ticked means "Show" is 0.
    m_dontShow->setChecked(!m_show);
    layout->addWidget(m_dontShow);
    AddOkCancel(this, layout);
    (m_asBackground ? m_fit : m_original)->setChecked(true);
    m_tiledBox->setChecked(m_tiled);
    // Tiling can only be changed while "Fit to movie" is chosen. Disabling the box leaves its
    // tick, so the choice survives a switch to the original size and back, and is stored either
    // way.
    m_tiledBox->setEnabled(m_asBackground);
    // clicked is sent for the user's action and not for setChecked, so the set-up above does not
    // run ReadControls.
    connect(m_original, &QRadioButton::clicked, this, &CImportImageDialog::ReadControls);
    connect(m_fit, &QRadioButton::clicked, this, &CImportImageDialog::ReadControls);
}

// Static, so a caller can ask before building the dialog. It reads the profile each time and thus
// sees a choice made earlier in the same run.
bool CImportImageDialog::ShouldShow() { return GetAppProfile().GetProfileInt(kImportSection, "Show", 1) != 0; }

// Runs on each radio click as well as on OK, so the getters can already differ from the profile if
// the dialog is then cancelled.
void CImportImageDialog::ReadControls() {
    m_show = !m_dontShow->isChecked();
    m_asBackground = m_fit->isChecked();
    m_tiled = m_tiledBox->isChecked();
    m_tiledBox->setEnabled(m_asBackground);
}

void CImportImageDialog::accept() {
    // Needed here because the two check boxes have no connection of their own: a tick made after
    // the last radio click is picked up only now.
    ReadControls();
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(kImportSection, "Show", m_show ? 1 : 0);
    profile.WriteProfileInt(kImportSection, "Import As Background", m_asBackground ? 1 : 0);
    profile.WriteProfileInt(kImportSection, "Tiled", m_tiled ? 1 : 0);
    QDialog::accept();
}

// ---------------------------------------------------------------- SWF import

CImportSwfDlg::CImportSwfDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CImportSwfDlg"));
    setWindowTitle(tr("Import SWF"));
    // A stored value other than 1 counts as 0, so the member holds one of the two known methods.
    m_method = GetAppProfile().GetProfileInt(kImportSection, "Method", 0) == 1 ? 1 : 0;
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(tr("You can parse the SWF file and import any parts of it or import it as a whole "
                                   "movie clip, which one do you choose?"),
                                this);
    question->setWordWrap(true);
    layout->addWidget(question);
    m_parse = new QRadioButton(tr("Parse the file and import the parts."), this);
    m_parse->setObjectName(QStringLiteral("1667"));
    m_whole = new QRadioButton(tr("Import the file as a whole movie clip."), this);
    m_whole->setObjectName(QStringLiteral("1668"));
    layout->addWidget(m_parse);
    layout->addWidget(m_whole);
    m_attentionTitle = new QLabel(tr("Attention:"), this);
    m_attentionTitle->setObjectName(QStringLiteral("1669"));
    m_attention = new QLabel(tr("Some action scripts of the file imported may not function properly under this "
                                "option, especially when they contain \"_root\" instruction."),
                             this);
    m_attention->setObjectName(QStringLiteral("1670"));
    m_attention->setWordWrap(true);
    layout->addWidget(m_attentionTitle);
    layout->addWidget(m_attention);
    AddOkCancel(this, layout);
    (m_method == 1 ? m_whole : m_parse)->setChecked(true);
    // The warning concerns only the whole-clip import, so it is greyed out for the other choice.
    // The lambda is copied into both connections, and so outlives the constructor.
    auto attention = [this](bool on) {
        m_attentionTitle->setEnabled(on);
        m_attention->setEnabled(on);
    };
    attention(m_method == 1);
    connect(m_parse, &QRadioButton::clicked, this, [attention] { attention(false); });
    connect(m_whole, &QRadioButton::clicked, this, [attention] { attention(true); });
}

void CImportSwfDlg::accept() {
    // The radio buttons exclude each other, so looking at one is enough. Until OK, GetMethod gives
    // the value loaded from the profile.
    m_method = m_whole->isChecked() ? 1 : 0;
    GetAppProfile().WriteProfileInt(kImportSection, "Method", m_method);
    QDialog::accept();
}

namespace {

// The resource cache as the parse dialog drives it.
class CResourceCacheParseJob : public ISwfParseJob {
public:
    // These methods hold no state and pass each call on to the one resource cache.
    void SetCachingEnabled(bool enabled) override { GetResourceCache().SetCachingEnabled(enabled); }
    void SetProgressCallback(std::function<bool(int value)> callback) override {
        GetResourceCache().SetProgressCallback(std::move(callback));
    }
    void StartImport(const std::string& path) override { GetResourceCache().StartImport(path); }
    bool FinishImport(std::string& folder) override { return GetResourceCache().FinishImport(folder); }
    std::string GetErrorText() override { return GetResourceCache().GetErrorText(); }
};

}  // namespace

ISwfParseJob& GetResourceCacheParseJob() {
    // Built on the first call and kept until the program ends, so the reference outlives a dialog
    // that holds it.
    static CResourceCacheParseJob job;
    return job;
}

CDlgImportingSWF::CDlgImportingSWF(const std::string& path, ISwfParseJob& job, QWidget* parent)
    : QDialog(parent), m_path(path), m_job(job) {
    setObjectName(QStringLiteral("CDlgImportingSWF"));
    setWindowTitle(tr("Parse"));
    auto* layout = new QVBoxLayout(this);
    m_pathLabel = new QLabel(tr("Parsing"), this);
    m_pathLabel->setObjectName(QStringLiteral("1608"));
    m_pathLabel->setMinimumWidth(320);
    layout->addWidget(m_pathLabel);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("1607"));
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // Leads to the override below, which asks the parse to stop and does not close the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgImportingSWF::reject);
    layout->addWidget(buttons);
}

void CDlgImportingSWF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Only the first time starts the parse.
    if (m_started) return;
    m_started = true;
    // The path, shortened in its middle to the label's width.
    const QString path = QString::fromStdString(m_path);
    // Done here and not in the constructor, because the label has its laid-out width only once the
    // dialog is being shown. The tooltip keeps the full path.
    m_pathLabel->setText(m_pathLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, m_pathLabel->width()));
    m_pathLabel->setToolTip(path);
    // The caching option and the callback are set before StartImport, so the parse has both from
    // its first step.
    m_job.SetCachingEnabled(GetAppOptions().cacheSwfResources);
    // Runs on the parse's thread: the values reach the dialog in order on its
    // own thread. The parse reports -2 last, and the dialog ends only then, so
    // it is there for every value.
    m_job.SetProgressCallback([this](int value) {
        QMetaObject::invokeMethod(this, [this, value] { OnProgress(value); }, Qt::QueuedConnection);
        // Read on the parse's thread while reject writes it on the dialog's, hence the atomic.
        // False asks the parse to stop.
        return !m_cancel.load();
    });
    m_job.StartImport(m_path);
}

// Does not call the base class: closing now would leave the running parse with a callback into a
// dialog that may be gone. Escape and the window's close button end up here too.
void CDlgImportingSWF::reject() { m_cancel = true; }

// Runs on the dialog's thread. -1 sets the bar's range, 0 to 200 moves it, and -2 collects the
// result and ends the dialog.
void CDlgImportingSWF::OnProgress(int value) {
    if (value == -1) {
        m_bar->setRange(0, 200);
        return;
    }
    if (value != -2) {
        m_bar->setValue(value);
        return;
    }
    std::string folder;
    // The result decides, not the cancel flag: a Cancel that came too late to stop the parse still
    // ends in Accepted with the folder.
    if (m_job.FinishImport(folder)) {
        m_folder = folder;
        done(QDialog::Accepted);
        return;
    }
    // A user who cancelled gets no message. Otherwise the reason is shown if the job has one.
    if (!m_cancel) {
        const std::string why = m_job.GetErrorText();
        if (!why.empty()) ShowMessage(why, MessageBoxType::Warning);
    }
    // kFailed is 3, distinct from QDialog's Rejected (0) and Accepted (1).
    done(kFailed);
}
