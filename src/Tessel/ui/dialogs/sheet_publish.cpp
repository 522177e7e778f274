/*
 * Runs a wizard whose pages hand their results forward through the sheet that holds them. Next
 * calls OnWizardNext on the page shown, which checks and stores its input, does its work and
 * returns the dialog id to go to; SetActivePage then shows that page and, for all but the last,
 * calls its OnSetActive to set the buttons and refresh the contents. The options page generates
 * the code that the view and insert pages fetch through Page<T>(), while the file page holds the
 * decoded HTML file that the insert page edits and writes back. Movie export, the movie's default
 * name and the player's folder come from the IPublishHost; lasting choices go to the profile.
 */
#include "Tessel/ui/dialogs/sheet_publish.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "Tessel/model/commands/message_sink.h"
#include "QuorvelPages/history_combo.h"
#include "Tessel/ui/core/file_helpers.h"
#include "Tessel/ui/core/open_url.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/dialogs/ie_fix_dlg.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

// Callers trim before they test for an empty path, so an entry of nothing but blanks counts as no
// path.
std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

// The editor holds lines separated by '\n'; a file's own endings come back
// on save.
QString ToEditorText(std::string_view text, int lineEnding) {
    // The length is passed explicitly because a string_view need not end in a null character.
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // With kLineEndingCrLf "a\r\nb" becomes "a\nb"; an ending that is neither of the two tested
    // here leaves the text as it is. FromEditorText must get the same lineEnding to undo the
    // change.
    if (lineEnding == kLineEndingCrLf) result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lineEnding == kLineEndingCr) result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

std::string FromEditorText(QPlainTextEdit* edit, int lineEnding) {
    // The raw text keeps non-breaking spaces; paragraphs end with U+2029.
    QString raw = edit->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Every break is a '\n' by now, so one replacement reaches them all. Run before the separators
    // were replaced, it would miss the paragraph ends: "a", U+2029, "b" has to become "a\nb" first
    // and "a\r\nb" after that.
    if (lineEnding == kLineEndingCrLf) raw.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (lineEnding == kLineEndingCr) raw.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return raw.toStdString();
}

QPushButton* AddIeFixButton(QWidget* page, QBoxLayout* layout) {
    auto* button = new QPushButton(QObject::tr("IE Fix..."), page);
    button->setObjectName(QStringLiteral("1376"));
    // The page is also the context object of the connection, so the handler goes away with the
    // page and cannot run with a dangling pointer.
    QObject::connect(button, &QPushButton::clicked, page, [page] {
        CIeFixDlg dialog(page);
        dialog.exec();
    });
    layout->addWidget(button);
    return button;
}
}  // namespace

// The page starts without a parent; the sheet's stack takes ownership when the page is added to
// it. Derived constructors run while the sheet is still being built, before its page list and
// buttons exist, so they may use GetHost() but not Page<T>() or SetWizardButtons(). Work that
// needs those belongs in OnSetActive or later.
CPropertyPageFixed::CPropertyPageFixed(CSheetPublish& sheet, int dialogId, unsigned subtitleId)
    : QWidget(nullptr), m_sheet(sheet), m_dialogId(dialogId), m_subtitleId(subtitleId) {
    setObjectName(QString::number(dialogId));
    // F1 on the sheet opens the help of the page shown.
    setProperty("helpId", dialogId);
}

void CPropertyPageFixed::OnSetActive() { m_sheet.SetWizardButtons(true, true, false); }

// --- Select ---------------------------------------------------------------

CPagePublishSelect::CPagePublishSelect(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 135) {
    auto* layout = new QVBoxLayout(this);
    // The index in this array is the choice itself: it is stored in the profile and compared with
    // kPublishExport and kPublishInsert, so labels and ids must keep the order of those constants.
    const char* labels[3] = {"Export Flash movie (*.swf)", "Insert Flash movie (*.swf) to HTML file",
                             "View or copy HTML code"};
    const int ids[3] = {1371, 1374, 1373};
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(tr(labels[i]), this);
        m_radios[i]->setObjectName(QString::number(ids[i]));
        layout->addWidget(m_radios[i]);
    }
    layout->addStretch();
    m_choice = GetAppProfile().GetProfileInt(kPublishSection, "Choice", 0);
    // A stored value outside 0 to 2 would index past m_radios on the next line; a 5, for instance,
    // falls back to 0.
    if (m_choice < 0 || m_choice > 2) m_choice = 0;
    m_radios[m_choice]->setChecked(true);
}

// Back stays disabled on the first page, so CSheetPublish::Back() returns before it asks for the
// inherited OnWizardBack.
void CPagePublishSelect::OnSetActive() { m_sheet.SetWizardButtons(false, true, false); }

// m_choice follows the radio buttons only here, so GetChoice() tells what was chosen at the last
// Next, not what has been clicked since. Two of the choices share the options page, which later
// parts them by asking GetChoice().
int CPagePublishSelect::OnWizardNext() {
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked()) m_choice = i;
    GetAppProfile().WriteProfileInt(kPublishSection, "Choice", m_choice);
    return m_choice == kPublishExport ? CPagePublishExport::IDD : CPagePublishHTMLOptions::IDD;
}

// --- Export ---------------------------------------------------------------

CPagePublishExport::CPagePublishExport(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 136) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Export the movie to:"), this));
    auto* row = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setAccessibleName(tr("Movie path"));
    row->addWidget(m_path);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &CPagePublishExport::OnBrowse);
    row->addWidget(browse);
    layout->addLayout(row);
    m_compress = new QCheckBox(tr("&Compress movie"), this);
    layout->addWidget(m_compress);
    layout->addStretch();
}

void CPagePublishExport::OnSetActive() {
    m_sheet.SetWizardButtons(true, true, false);
    m_path->setFocus();
    // The fields are filled on the first visit only; a path typed before going back is still there
    // on return.
    if (m_filled) return;
    m_filled = true;
    m_path->setText(QString::fromStdString(m_sheet.GetHost().GetExportPath()));
    m_compress->setChecked(GetAppProfile().GetProfileInt("Export", "Compress", 1) != 0);
}

void CPagePublishExport::OnBrowse() {
    // The dialog only fills in the fields of this page; the export itself waits for Next.
    std::string name = m_sheet.GetHost().GetDefaultSwfName();
    CDlgExport dialog(LoadStringId(193), "swf", name, LoadStringId(211), this);
    dialog.setWindowTitle(Text(193));
    if (dialog.exec() != QDialog::Accepted) return;
    m_path->setText(QString::fromStdString(dialog.GetPathName()));
    m_compress->setChecked(dialog.GetCompress());
}

// A 0 from any check keeps the wizard on this page with the entry intact. The checks run from
// cheap to costly, and nothing is stored until the path is valid and overwriting has been agreed
// to.
int CPagePublishExport::OnWizardNext() {
    std::string path = Trimmed(m_path->text());
    if (path.empty()) {
        ShowMessage(LoadStringId(245), MessageBoxType::Information);
        return 0;
    }
    if (!IsValidPath(path)) {
        ShowMessage(FormatStringId(246, path), MessageBoxType::Warning);
        return 0;
    }
    // No is the default button, so a stray Enter does not overwrite the file, and any answer other
    // than Yes counts as a refusal.
    if (QFileInfo::exists(QString::fromStdString(path)) &&
        m_sheet.Ask("The specified file exists already, overwrite it?", CSheetPublish::kYesNoDefaultNo) !=
            PublishAnswer::Yes)
        return 0;
    const bool compress = m_compress->isChecked();
    // Stored before the export, so the setting is remembered even if the export fails.
    // CPagePublishInsertCode::SaveHtml reads the same key for the movie it writes beside the HTML
    // file.
    GetAppProfile().WriteProfileInt("Export", "Compress", compress ? 1 : 0);
    if (!m_sheet.GetHost().ExportSwf(&m_sheet, path, compress)) return 0;
    // Reached only after a successful export, so a path that failed is not passed on as the export
    // path.
    m_sheet.GetHost().SetExportPath(path);
    return CPagePublishFinished::IDD;
}

int CPagePublishExport::OnWizardBack() { return CPagePublishSelect::IDD; }

// --- HTML Options ---------------------------------------------------------

CPagePublishHTMLOptions::CPagePublishHTMLOptions(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 129) {
    auto* layout = new QVBoxLayout(this);
    const char* labels[kListCount] = {"&Quality:", "&Window mode:", "&Scale:", "&HTML alignment:",
                                      "&Flash alignment:"};
    const CPublishHtmlOptions options = LoadPublishHtmlOptions();
    // Labels and positions are both indexed by PublishList and must keep its order, because
    // OnWizardNext reads the lists back through the named constants.
    const int positions[kListCount] = {options.quality, options.wmode, options.scale, options.align, options.salign};
    for (int i = 0; i < kListCount; ++i) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr(labels[i]), this);
        m_lists[i] = new QComboBox(this);
        label->setBuddy(m_lists[i]);
        // One string holds all entries of a list, separated by '\n'. The index of an entry is the
        // value that gets saved, so reordering the lines of that string would change the meaning
        // of options already stored.
        m_lists[i]->addItems(Text(PublishListStringId(static_cast<PublishList>(i))).split(QLatin1Char('\n')));
        m_lists[i]->setCurrentIndex(positions[i]);
        row->addWidget(label);
        row->addWidget(m_lists[i], 1);
        layout->addLayout(row);
    }
    m_pause = new QCheckBox(tr("Pa&use at start"), this);
    m_loop = new QCheckBox(tr("&Loop"), this);
    m_deviceFont = new QCheckBox(tr("Device f&ont"), this);
    m_menu = new QCheckBox(tr("&Display menu"), this);
    m_pause->setChecked(options.pause);
    m_loop->setChecked(options.loop);
    m_deviceFont->setChecked(options.deviceFont);
    m_menu->setChecked(options.menu);
    for (QCheckBox* box : {m_pause, m_loop, m_deviceFont, m_menu}) layout->addWidget(box);
    layout->addStretch();
}

// Generates the code anew on every Next, so the later pages see the options as they were at that
// moment. They read the result from this page and do not generate code themselves.
int CPagePublishHTMLOptions::OnWizardNext() {
    CPublishHtmlOptions options;
    options.quality = m_lists[kListQuality]->currentIndex();
    options.wmode = m_lists[kListWindowMode]->currentIndex();
    options.scale = m_lists[kListScale]->currentIndex();
    options.align = m_lists[kListHtmlAlign]->currentIndex();
    options.salign = m_lists[kListFlashAlign]->currentIndex();
    options.pause = m_pause->isChecked();
    options.loop = m_loop->isChecked();
    options.deviceFont = m_deviceFont->isChecked();
    options.menu = m_menu->isChecked();
    SavePublishHtmlOptions(options);
    // Kept together with m_code so that the insert page learns the pause setting the code was made
    // with, even if the check box were changed afterwards.
    m_options = options;
    CPublishMovie movie = m_sheet.GetHost().GetMovie();
    // The code has to name the movie as SaveHtml names the exported file beside the page, so both
    // take the name from GetDefaultSwfName().
    movie.name = m_sheet.GetHost().GetDefaultSwfName();
    m_code = GeneratePublishHtml(movie, options, LoadPublishHosts());
    int choice = m_sheet.Page<CPagePublishSelect>()->GetChoice();
    return choice == kPublishInsert ? CPagePublishSelectHTML::IDD : CPagePublishViewCode::IDD;
}

int CPagePublishHTMLOptions::OnWizardBack() { return CPagePublishSelect::IDD; }

// --- View Code ------------------------------------------------------------

CPagePublishViewCode::CPagePublishViewCode(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 139) {
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setAccessibleName(tr("HTML code"));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_edit, 1);
    auto* row = new QHBoxLayout;
    const char* labels[3] = {"&Windows", "&UNIX", "&Mac"};
    for (int i = 0; i < 3; ++i) {
        m_formats[i] = new QRadioButton(tr(labels[i]), this);
        row->addWidget(m_formats[i]);
    }
    // The stored format is used directly as an index here and has to lie between 0 and 2.
    m_formats[LoadClipboardFormat()]->setChecked(true);
    auto* copy = new QPushButton(tr("&Copy All"), this);
    connect(copy, &QPushButton::clicked, this, [this] { OnCopyAll(); });
    row->addWidget(copy);
    AddIeFixButton(this, row);
    layout->addLayout(row);
}

// The radio buttons can still be read here, because child widgets are deleted only later, in the
// base class destructor. The format is therefore saved however the wizard was closed.
CPagePublishViewCode::~CPagePublishViewCode() { SaveClipboardFormat(GetSelectedFormat()); }

// The index of the button serves both as the stored clipboard format and as the line ending given
// to ConvertLineEndings, so the order of the buttons must match those values. Radio buttons with
// the same parent exclude each other, so at most one is checked.
int CPagePublishViewCode::GetSelectedFormat() const {
    for (int i = 0; i < 3; ++i)
        if (m_formats[i]->isChecked()) return i;
    return 0;
}

void CPagePublishViewCode::OnSetActive() {
    m_sheet.SetWizardButtons(true, true, false);
    const std::string& code = m_sheet.Page<CPagePublishHTMLOptions>()->GetCode();
    // The options page generates the code again on each Next, so the contents are compared. If
    // they are equal the editor is left alone and keeps its caret and scroll position.
    if (code == m_shown) return;
    m_shown = code;
    m_edit->setPlainText(ToEditorText(code, kLineEndingCrLf));
}

bool CPagePublishViewCode::OnCopyAll() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        ShowMessage("The clipboard cannot be opened.", MessageBoxType::Error);
        return false;
    }
    // The chosen ending is applied to a copy and m_shown stays as generated, so picking another
    // format and copying again starts from the same text.
    std::string text = ConvertLineEndings(m_shown, GetSelectedFormat());
    clipboard->setText(QString::fromStdString(text));
    return true;
}

int CPagePublishViewCode::OnWizardNext() { return CPagePublishFinished::IDD; }
int CPagePublishViewCode::OnWizardBack() { return CPagePublishHTMLOptions::IDD; }

// --- Select HTML ----------------------------------------------------------

CPagePublishSelectHTML::CPagePublishSelectHTML(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 146) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The HTML file to insert the movie into:"), this));
    auto* row = new QHBoxLayout;
    m_combo = new CHistoryComboBox(this);
    m_combo->setAccessibleName(tr("HTML file"));
    m_combo->SetHistorySection(kPublishInsertSection, 16);
    row->addWidget(m_combo, 1);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &CPagePublishSelectHTML::OnBrowse);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch();
    m_combo->LoadHistory();
    if (m_combo->count() > 0) m_combo->setCurrentIndex(0);
}

void CPagePublishSelectHTML::OnSetActive() {
    m_sheet.SetWizardButtons(true, true, false);
    m_combo->setFocus();
}

void CPagePublishSelectHTML::OnBrowse() {
    CFileDialogEx dialog(LoadStringId(249), true, ".htm", LoadStringId(251), Trimmed(m_combo->currentText()), this);
    // AnyFile also accepts the name of a file that does not exist yet; OnWizardNext then offers to
    // create it. The file is not read until then.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(Text(249));
    if (dialog.exec() != QDialog::Accepted) return;
    m_combo->setEditText(QString::fromStdString(dialog.GetPathName()));
}

// Checks the path, creates the file if wanted, and loads it for the insert page. The members that
// describe the loaded file are assigned together after the last check, so a failure on the way
// returns 0 and leaves the file loaded before, if there was one, in place.
int CPagePublishSelectHTML::OnWizardNext() {
    std::string path = Trimmed(m_combo->currentText());
    if (path.empty()) {
        ShowMessage(LoadStringId(252), MessageBoxType::Information);
        return 0;
    }
    if (!IsValidPath(path)) {
        ShowMessage(FormatStringId(246, path), MessageBoxType::Warning);
        return 0;
    }
    const QString name = QString::fromStdString(path);
    // A file already loaded is not read again. m_file holds its text as last saved, since SaveHtml
    // updates it, and the insert page refills its editor from there.
    if (m_loaded && name.compare(QString::fromStdString(m_path), Qt::CaseInsensitive) == 0)
        return CPagePublishInsertCode::IDD;
    QFile file(name);
    if (!file.exists()) {
        if (m_sheet.Ask(FormatStringId(254, path), CSheetPublish::kYesNo) != PublishAnswer::Yes) return 0;
        // Creating the empty file now shows a folder that cannot be written to before any editing
        // is done. From here on the new file is read like any other and yields an empty text, for
        // which OnInsert writes a whole page.
        if (!file.open(QIODevice::WriteOnly)) {
            ShowMessage(FormatStringId(237, path, file.errorString().toStdString()), MessageBoxType::Error);
            return 0;
        }
        file.close();
    }
    // Tested before the file is read, so that an oversized one is never pulled into memory. A file
    // of exactly the limit still passes.
    if (QFileInfo(name).size() > static_cast<qint64>(kMaxHtmlFileSize)) {
        // Whole-number division turns the limit into MB: a limit of 2097152 bytes would be shown
        // as 2.
        ShowMessage("The HTML file '" + path + "' is larger than " + std::to_string(kMaxHtmlFileSize / 1048576) +
                        " MB and cannot be opened here.",
                    MessageBoxType::Warning);
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(FormatStringId(237, path, file.errorString().toStdString()), MessageBoxType::Error);
        return 0;
    }
    QByteArray bytes = file.readAll();
    // readAll returns what it has got so far even when reading breaks off, so the error has to be
    // tested separately. Without this a truncated page could be edited and later saved over the
    // full one.
    if (file.error() != QFileDevice::NoError) {
        ShowMessage(FormatStringId(237, path, file.errorString().toStdString()), MessageBoxType::Error);
        return 0;
    }
    m_file = DecodeHtmlFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    m_path = path;
    m_loaded = true;
    // Detected once from the decoded text and then used in both directions, to fill the editor and
    // to restore the endings on saving.
    m_lineEnding = DetectLineEnding(m_file.text);
    m_combo->setEditText(name);
    m_combo->AddToHistory(false);
    m_combo->SaveHistory();
    return CPagePublishInsertCode::IDD;
}

int CPagePublishSelectHTML::OnWizardBack() { return CPagePublishHTMLOptions::IDD; }

// --- Insert Code ----------------------------------------------------------

CPagePublishInsertCode::CPagePublishInsertCode(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 138) {
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setAccessibleName(tr("HTML file text"));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_edit, 1);
    auto* row = new QHBoxLayout;
    auto* insert = new QPushButton(tr("&Insert"), this);
    m_save = new QPushButton(tr("&Save"), this);
    auto* preview = new QPushButton(tr("&Preview"), this);
    connect(insert, &QPushButton::clicked, this, &CPagePublishInsertCode::OnInsert);
    connect(m_save, &QPushButton::clicked, this, [this] { SaveHtml(); });
    connect(preview, &QPushButton::clicked, this, &CPagePublishInsertCode::OnPreview);
    row->addWidget(insert);
    row->addWidget(m_save);
    row->addWidget(preview);
    AddIeFixButton(this, row);
    row->addStretch();
    layout->addLayout(row);
    // Runs for typing and for OnInsert alike, since both change the document. Filling the editor
    // from the file is no edit by the user, hence the m_loading test.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading) return;
        m_modified = true;
        m_save->setEnabled(true);
    });
}

void CPagePublishInsertCode::OnSetActive() {
    m_sheet.SetWizardButtons(true, true, false);
    auto* select = m_sheet.Page<CPagePublishSelectHTML>();
    // setPlainText emits textChanged before it returns, so the flag needs to be set only around
    // this call.
    m_loading = true;
    m_edit->setPlainText(ToEditorText(select->GetFile().text, select->GetLineEnding()));
    m_loading = false;
    // The editor now matches m_file, so the flags start over. Edits left unsaved on an earlier
    // visit are gone, because the text comes from m_file and not from the old editor contents.
    m_modified = m_inserted = m_saved = false;
    m_save->setEnabled(false);
}

void CPagePublishInsertCode::OnInsert() {
    const std::string& generated = m_sheet.Page<CPagePublishHTMLOptions>()->GetCode();
    QTextCursor cursor = m_edit->textCursor();
    // A new or empty file has no page to hold the code: it receives a whole
    // document around it. An existing page gets the code alone at the caret.
    const bool blank = m_edit->toPlainText().trimmed().isEmpty();
    const bool paused = m_sheet.Page<CPagePublishHTMLOptions>()->GetOptions().pause;
    QString code = ToEditorText(
        blank ? PublishHtmlPage(generated, m_sheet.GetHost().GetDefaultSwfName(), paused) : generated, kLineEndingCrLf);
    // Selecting the whole document makes the insertion replace any blanks or empty lines in it, so
    // the generated page starts at position 0.
    if (blank) cursor.select(QTextCursor::Document);
    // insertText replaces a selection, so the new code begins where the selection began, wherever
    // the caret stood. The code has single '\n' breaks that each take one position, so its size
    // gives its length in the document: 50 characters inserted at 10 are selected from 10 to 60.
    const int start = cursor.selectionStart();
    cursor.insertText(code);
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(code.size()), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
    m_inserted = true;
}

// Exports the movie, copies the player if the page needs it, and writes the HTML file last. If an
// earlier step fails, the method returns false with the HTML file untouched, though a movie
// already exported stays on disk.
bool CPagePublishInsertCode::SaveHtml() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every return path; each setOverrideCursor needs
    // exactly one matching restore, or the wait cursor would stay.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    auto* select = m_sheet.Page<CPagePublishSelectHTML>();
    const std::string& path = select->GetPath();
    IPublishHost& host = m_sheet.GetHost();
    // The movie goes into the folder of the HTML file, under the name the generated code uses:
    // site/index.htm and intro.swf give site/intro.swf.
    std::string movie = GetPathDirectory(path) + "/" + host.GetDefaultSwfName();
    const bool compress = GetAppProfile().GetProfileInt("Export", "Compress", 1) != 0;
    if (!host.ExportSwf(&m_sheet, movie, compress)) return false;
    // Works on a copy, so a failed save leaves the text held by the file page as it was. Only the
    // text is replaced; whatever else decoding recorded goes back to EncodeHtmlFile unchanged.
    CHtmlFileText file = select->GetFile();
    file.text = FromEditorText(m_edit, select->GetLineEnding());
    // A page that loads the bundled player finds it beside itself, as it
    // finds the movie.
    if (PageLoadsPlayer(file.text)) {
        std::string error;
        if (!CopyPlayerFiles(host.GetPlayerFolder(), GetPathDirectory(path), error)) {
            ShowMessage(FormatStringId(210, GetPathDirectory(path) + "/" + kPlayerFolderName) + "\r\n" + error,
                        MessageBoxType::Error);
            return false;
        }
    }
    const std::string bytes = EncodeHtmlFile(file);
    // The old file stays whole until the new one is complete.
    // Unbuffered, so that a short write is seen here and the new file is
    // never put in place.
    QSaveFile out(QString::fromStdString(path));
    // The tests stop at the first failure, so commit, which puts the new file in place of the old
    // one, is reached only after every byte has been written and flushed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.flush() || !out.commit()) {
        out.cancelWriting();
        ShowMessage(FormatStringId(210, path) + "\r\n" + out.errorString().toStdString(), MessageBoxType::Error);
        return false;
    }
    // Coming back to this page refills the editor from here, so it must hold what is now on disk.
    // The text already has the file's own line endings, as OnSetActive expects.
    select->GetFile().text = file.text;
    m_saved = true;
    m_save->setEnabled(false);
    return true;
}

bool CPagePublishInsertCode::AskSaveChanges() {
    if (!m_modified || m_saved) return true;
    PublishAnswer answer = m_sheet.Ask(LoadStringId(247), CSheetPublish::kYesNoCancel);
    if (answer == PublishAnswer::Cancel) return false;
    // A failed save counts like Cancel: the caller stays on the page and the edits are not lost.
    if (answer == PublishAnswer::Yes) return SaveHtml();
    return true;
}

void CPagePublishInsertCode::OnPreview() {
    if (!AskSaveChanges()) return;
    const std::string& path = m_sheet.Page<CPagePublishSelectHTML>()->GetPath();
    // The desktop program reads the file from disk, so after a No to the saving question it shows
    // the last saved state and not the editor's text.
    m_sheet.GetHost().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
}

int CPagePublishInsertCode::OnWizardBack() { return AskSaveChanges() ? CPagePublishSelectHTML::IDD : 0; }

int CPagePublishInsertCode::OnWizardNext() {
    if (!m_inserted) {
        // Ask reports Ok as Yes, so anything else means to stay and insert the code after all.
        if (m_sheet.Ask(LoadStringId(248), CSheetPublish::kOkCancel) != PublishAnswer::Yes) return 0;
    } else if (!AskSaveChanges()) {
        return 0;
    }
    return CPagePublishFinished::IDD;
}

// --- Finished -------------------------------------------------------------

CPagePublishFinished::CPagePublishFinished(CSheetPublish& sheet) : CPropertyPageFixed(sheet, IDD, 137) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The wizard has finished. Click Finish to close it."), this));
    layout->addStretch();
}

// --- Sheet ----------------------------------------------------------------

CSheetPublish::CSheetPublish(unsigned captionId, IPublishHost& host, QWidget* parent, int firstPage)
    : QDialog(parent), m_host(host) {
    setWindowTitle(Text(captionId));
    setObjectName(QStringLiteral("CSheetPublish"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    // Background and text colour are fixed together; with only the white background set, a dark
    // theme could leave light text on it.
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(palette);
    auto* headerRow = new QHBoxLayout(header);
    auto* headerLayout = new QVBoxLayout;
    m_title = new QLabel(Text(captionId), header);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(header);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    headerRow->addLayout(headerLayout, 1);
    auto* picture = new QLabel(header);
    picture->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/pictures/371.svg"))));
    headerRow->addWidget(picture);
    layout->addWidget(header);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    // The order counts twice: firstPage is an index into this list, and Next() moves to the
    // following entry when a page returns -1.
    m_pages = {new CPagePublishSelect(*this),     new CPagePublishExport(*this),
               new CPagePublishHTMLOptions(*this), new CPagePublishViewCode(*this),
               new CPagePublishSelectHTML(*this),  new CPagePublishInsertCode(*this),
               new CPagePublishFinished(*this)};
    for (CPropertyPageFixed* page : m_pages) m_stack->addWidget(page);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(tr("< &Back"), this);
    m_next = new QPushButton(tr("&Next >"), this);
    m_finish = new QPushButton(tr("Finish"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel}) {
        // An auto-default button becomes the default when it gets the focus. Switching that off
        // for these four keeps tabbing among them from moving the default away from Next.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    m_next->setDefault(true);
    layout->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &CSheetPublish::Back);
    connect(m_next, &QPushButton::clicked, this, &CSheetPublish::Next);
    connect(m_finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(600, 460);
    // Comes last because it uses the subtitle, the stack and the buttons created above. firstPage
    // is forced into 0 to 6, the indexes of the seven pages, so -3 opens the first and 9 the last;
    // the upper bound has to grow with the list.
    SetActivePage(m_pages[static_cast<std::size_t>(std::clamp<int>(firstPage, 0, 6))]->GetDialogId());
}

CPropertyPageFixed* CSheetPublish::GetActivePage() const {
    // The cast holds because only entries of m_pages are ever added to the stack.
    return static_cast<CPropertyPageFixed*>(m_stack->currentWidget());
}

// Page<T>() casts the result by IDD alone, so every page class needs an id of its own. An unknown
// id gives null.
CPropertyPageFixed* CSheetPublish::FindPage(int dialogId) const {
    for (CPropertyPageFixed* page : m_pages)
        if (page->GetDialogId() == dialogId) return page;
    return nullptr;
}

// An id that belongs to no page is ignored and the current page stays. No page is asked for
// permission here; that has happened in OnWizardNext or OnWizardBack.
void CSheetPublish::SetActivePage(int dialogId) {
    CPropertyPageFixed* page = FindPage(dialogId);
    if (!page) return;
    m_stack->setCurrentWidget(page);
    m_subtitle->setText(Text(page->GetSubtitleId()));
    // The last page offers no way back, as the work is done by then; its buttons are set here and
    // its OnSetActive is not called.
    if (dialogId == CPagePublishFinished::IDD) {
        m_cancel->setText(tr("Close"));
        SetWizardButtons(false, false, true);
        return;
    }
    page->OnSetActive();
}

void CSheetPublish::SetWizardButtons(bool back, bool next, bool finish) {
    m_back->setEnabled(back);
    m_next->setEnabled(next);
    // Next and Finish take turns: one is hidden whenever the other is shown.
    m_next->setVisible(!finish);
    m_finish->setVisible(finish);
    m_finish->setEnabled(finish);
    if (finish) m_finish->setDefault(true);
}

void CSheetPublish::Next() {
    CPropertyPageFixed* page = GetActivePage();
    // Guards calls that do not come from a click. isHidden() is true only for a button hidden on
    // purpose, whereas isVisible() would also be false as long as the dialog itself has not been
    // shown.
    if (!m_next->isEnabled() || m_next->isHidden()) return;
    int target = page->OnWizardNext();
    if (target == 0) return;
    if (target < 0) {
        auto found = std::find(m_pages.begin(), m_pages.end(), page);
        // The last page has no successor, so the wizard stays where it is.
        if (found + 1 == m_pages.end()) return;
        target = (*(found + 1))->GetDialogId();
    }
    SetActivePage(target);
}

void CSheetPublish::Back() {
    CPropertyPageFixed* page = GetActivePage();
    if (!m_back->isEnabled()) return;
    // This call may ask a question and even save, as on the insert page, so it must run once per
    // step and its 0 must be obeyed.
    int target = page->OnWizardBack();
    if (target == 0) return;
    // Here -1 means the first page and not the previous one in the list, because the branches of
    // the wizard do not follow the order of the list.
    if (target < 0) target = CPagePublishSelect::IDD;
    SetActivePage(target);
}

PublishAnswer CSheetPublish::Ask(const std::string& text, int buttons) {
    // A questioner that has been set answers in place of the message box and receives the same
    // text and button code, so its replies must follow the same mapping: Yes also stands for Ok.
    if (m_questioner) return m_questioner(text, buttons);
    const QString message = QString::fromStdString(text);
    const QString title = QStringLiteral("Vandrel Tavisto");
    QMessageBox::StandardButton answer;
    switch (buttons) {
    case kYesNoCancel:
        answer = QMessageBox::warning(this, title, message, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                      QMessageBox::Yes);
        break;
    case kOkCancel:
        answer = QMessageBox::warning(this, title, message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        break;
    case kYesNoDefaultNo:
        answer = QMessageBox::question(this, title, message, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        break;
    default:
        answer = QMessageBox::question(this, title, message, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        break;
    }
    // Callers deal with three answers only. Under kOkCancel Ok becomes Yes and Cancel stays
    // Cancel; whatever is neither agreement nor No ends up as Cancel.
    if (answer == QMessageBox::Yes || answer == QMessageBox::Ok) return PublishAnswer::Yes;
    return answer == QMessageBox::No ? PublishAnswer::No : PublishAnswer::Cancel;
}
