/*
 * Shows and edits the movie's and the flip album's properties on two skin pages. On both, Refresh
 * copies the model into the controls with m_filling raised, so that the commits this causes are
 * not taken for edits. A user's change goes the other way: its handler first brings dependent
 * controls into line, then ApplyChanges reads the controls into one command and gives it to
 * RunCommand. The sound combos carry raw element pointers as item data, so their entries are
 * usable only while those elements live. The movie page leaves sound alone when the document is an
 * album, whose sound belongs to the album page.
 */
#include "Tessel/ui/pages/movie_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <memory>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/movie_page_commands.h"
#include "Tessel/editing/commands/page_rules.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/dialogs/play_sound_dialog.h"
#include "Tessel/ui/dialogs/preview_dlg.h"
#include "Tessel/ui/pages/movie_page_support.h"
#include "Tessel/ui/pages/scene_pages.h"
#include "Tessel/ui/script/action_page.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

using movie_page::BitmapButton;
using movie_page::Caption;
using movie_page::CurrentMovie;
using movie_page::Named;
using movie_page::RunCommand;

// Empty means no folder was set, and GetPreloaderFolder then falls back to the program data
// folder.
std::string g_preloaderFolder;

QString Text(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

// Null without a document and also when its template is of another kind, so callers use the result
// as the test for "is this an album".
CAlbumFlipInfo* Album() {
    CTesselDoc* doc = GetDocument();
    return doc ? dynamic_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo()) : nullptr;
}

// The slider gets its own range besides the buddy's. Whoever changes the range of one later must
// change the other too, as CMoviePropertiesPage::Refresh does for width and height.
CDropSliderButton* Slider(QWidget* parent, int id, CNumberEdit* buddy, int minimum, int maximum) {
    auto* slider = Named(new CDropSliderButton(parent), id);
    slider->SetRange(minimum, maximum);
    slider->SetBuddy(buddy);
    return slider;
}

// The file chosen in "Select Sound"; empty on Cancel.
std::string ChooseSoundFile(QWidget* parent) {
    const std::string title = LoadStringId(8055);
    CFileDialogEx dialog(title, true, {}, LoadStringId(310), {}, parent);
    dialog.setWindowTitle(QString::fromStdString(title));
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.GetPathName();
}

// A sound element read from the file and named after it; null when the
// file does not import.
std::unique_ptr<CSoundElement> ImportSoundElement(const std::string& path) {
    auto element = std::make_unique<CSoundElement>();
    // Qt keeps override cursors on a stack, so this one is popped before the result is tested,
    // which covers both the failing and the succeeding return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = element->ImportFile(path);
    QApplication::restoreOverrideCursor();
    if (!imported) return nullptr;
    // Only the last path component is kept, with its extension: "sounds/intro.wav" is named
    // "intro.wav".
    element->name = fs::path(path).filename().string();
    return element;
}

// The cast of a null element gives null, so the "no sound" entry of a combo plays nothing. Without
// a movie the dialog is given 12 frames per second, the same rate the movie page has as its
// default.
void PlaySoundElement(CElement* element, QWidget* parent) {
    auto* sound = dynamic_cast<CSoundElement*>(element);
    CMovie* movie = CurrentMovie();
    if (!sound) return;
    CPlaySoundDialog dialog(*sound, movie ? movie->frameRate : 12.0f, parent);
    if (dialog.IsReady()) dialog.exec();
}

}  // namespace

// The override is looked at on each call, so a folder set later takes effect the next time a page
// refreshes or asks for a preview path.
std::string GetPreloaderFolder() {
    if (!g_preloaderFolder.empty()) return g_preloaderFolder;
    return GetProgramDataPath("Preloaders");
}

// Passing an empty string brings back the default folder.
void SetPreloaderFolder(const std::string& folder) { g_preloaderFolder = folder; }

// ------------------------------------------------------------ movie page

CMoviePropertiesPage::CMoviePropertiesPage(QWidget* parent) : CSkinPropertyPage(parent) {
    setObjectName(QStringLiteral("CMoviePropertiesPage"));
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    auto* title = new QLabel(tr("Main Movie"), content);
    grid->addWidget(title, 0, 0, 2, 1, Qt::AlignTop);
    auto* line = Named(new QFrame(content), 1680);
    line->setFrameShape(QFrame::VLine);
    grid->addWidget(line, 0, 1, 5, 1);

    m_color = Named(new CColorButton(content), 1181);
    m_color->EnableAlpha(false);
    grid->addWidget(Caption(content, tr("&Background:"), m_color), 0, 2);
    grid->addWidget(m_color, 0, 3, 1, 2);
    m_rate = Named(new CNumberEdit(content), 1159);
    // The edit takes rates from 0.01 to 120, while its slider starts at 1; a rate such as 0.5 can
    // therefore only be typed.
    m_rate->SetRealRange(2, 0.01, 120.0, 12.0, false, true);
    m_rateSlider = Slider(content, 1433, m_rate, 1, 120);
    grid->addWidget(Caption(content, tr("Frame &rate:"), m_rate), 1, 2);
    grid->addWidget(m_rate, 1, 3);
    grid->addWidget(m_rateSlider, 1, 4);
    m_width = Named(new CNumberEdit(content), 4073);
    // These limits hold only until the first Refresh, which replaces them, for the edit and the
    // slider, with the range MovieSizeRange gives for the document. The height below is treated
    // the same way.
    m_width->SetIntRange(1, 2880, 400, false, true);
    m_widthSlider = Slider(content, 1234, m_width, 1, 2880);
    grid->addWidget(Caption(content, tr("&Width:"), m_width), 2, 2);
    grid->addWidget(m_width, 2, 3);
    grid->addWidget(m_widthSlider, 2, 4);
    m_height = Named(new CNumberEdit(content), 4076);
    m_height->SetIntRange(1, 2880, 300, false, true);
    m_heightSlider = Slider(content, 1235, m_height, 1, 2880);
    grid->addWidget(Caption(content, tr("&Height:"), m_height), 3, 2);
    grid->addWidget(m_height, 3, 3);
    grid->addWidget(m_heightSlider, 3, 4);
    m_default = Named(new QPushButton(tr("Set as &default "), content), 1675);
    grid->addWidget(m_default, 4, 2, 1, 3);

    auto* stream = Named(new QGroupBox(tr("Stream sound"), content), 1681);
    auto* sound = new QGridLayout(stream);
    sound->setContentsMargins(4, 2, 4, 2);
    m_sound = Named(new QComboBox(stream), 1599);
    m_soundLabel = Named(Caption(stream, tr("&Sound:"), m_sound), 1682);
    m_browse = BitmapButton(stream, 1050, 4390, tr("Browse..."));
    m_play = BitmapButton(stream, 1448, 4391, Text(8065));
    sound->addWidget(m_soundLabel, 0, 0);
    sound->addWidget(m_sound, 0, 1, 1, 2);
    sound->addWidget(m_browse, 0, 3);
    sound->addWidget(m_play, 0, 4);
    m_startScene = Named(new QComboBox(stream), 1455);
    m_startLabel = Named(Caption(stream, tr("S&tart scene:"), m_startScene), 1677);
    sound->addWidget(m_startLabel, 1, 0);
    sound->addWidget(m_startScene, 1, 1, 1, 4);
    m_loop = Named(new QCheckBox(tr("&Loop"), stream), 1227);
    m_loopCount = Named(new CNumberEdit(stream), 1231);
    m_loopCount->SetIntRange(1, 100, 1, false, true);
    m_loopCount->setAccessibleName(tr("Loop count"));
    m_loopSlider = Slider(stream, 1236, m_loopCount, 1, 100);
    sound->addWidget(m_loop, 2, 0);
    sound->addWidget(m_loopCount, 2, 1);
    sound->addWidget(m_loopSlider, 2, 2);
    grid->addWidget(stream, 0, 5, 4, 1);
    m_preloader = Named(new QComboBox(content), 1679);
    m_preview = Named(new QPushButton(tr("Pre&view..."), content), 1678);
    auto* preloaderRow = new QHBoxLayout;
    preloaderRow->addWidget(Caption(content, tr("&Preloader:"), m_preloader));
    preloaderRow->addWidget(m_preloader, 1);
    preloaderRow->addWidget(m_preview);
    grid->addLayout(preloaderRow, 4, 5);
    grid->setColumnStretch(5, 1);
    AddWindowCaptionToolTip(m_browse);
    AddWindowToolTip(m_play, 8065);

    // Connects an edit so that only a commit with result 1 made outside Refresh is applied. The
    // inner lambda copies the edit pointer, because the parameter is gone by the time the signal
    // arrives.
    auto commit = [this](CNumberEdit* edit) {
        connect(edit, &CSmartEdit::commitNotify, this, [this, edit] {
            if (!m_filling && edit->GetLastCommitResult() == 1) ApplyChanges();
        });
    };
    commit(m_rate);
    commit(m_width);
    commit(m_height);
    commit(m_loopCount);
    // The button reports several kinds of event through one signal; only a picked colour changes
    // the movie.
    connect(m_color, &CFlatButton::notify, this, [this](int code) {
        if (code == kColorButtonPicked) OnColorChanged();
    });
    connect(m_default, &QPushButton::clicked, this, &CMoviePropertiesPage::OnSetAsDefault);
    connect(m_play, &QAbstractButton::clicked, this, &CMoviePropertiesPage::OnPlaySound);
    connect(m_browse, &QAbstractButton::clicked, this, &CMoviePropertiesPage::OnBrowseSound);
    connect(m_loop, &QCheckBox::clicked, this, &CMoviePropertiesPage::OnLoopClicked);
    connect(m_preview, &QPushButton::clicked, this, &CMoviePropertiesPage::OnPreviewPreloader);
    // Qt emits activated, like clicked above, only for the user's action and not for
    // setCurrentIndex or setChecked. Filling these controls from code therefore runs no command,
    // and code that wants one must call the handler itself.
    connect(m_sound, &QComboBox::activated, this, &CMoviePropertiesPage::OnSoundChanged);
    connect(m_startScene, &QComboBox::activated, this, &CMoviePropertiesPage::OnStartSceneChanged);
    connect(m_preloader, &QComboBox::activated, this, &CMoviePropertiesPage::OnPreloaderChanged);
}

void CMoviePropertiesPage::Refresh() {
    CMovie* movie = CurrentMovie();
    if (!movie) return;
    // Raised only after the null test: a return with the flag still set would make the page ignore
    // later commits. It is lowered again as the last step.
    m_filling = true;
    const CMovieProperties values = ReadMovieProperties();
    m_rate->SetRealValue(movie->frameRate);
    CAlbumFlipInfo* album = Album();
    const CSizeRange range = MovieSizeRange(album != nullptr, movie->width, movie->height);
    // The edits and their sliders hold separate ranges, so all four are set again. An album's
    // default is the lower limit, another movie's is 400 by 300.
    m_width->SetIntRange(range.minWidth, range.maxWidth, album ? range.minWidth : 400, false, true);
    m_height->SetIntRange(range.minHeight, range.maxHeight, album ? range.minHeight : 300, false, true);
    m_widthSlider->SetRange(range.minWidth, range.maxWidth);
    m_heightSlider->SetRange(range.minHeight, range.maxHeight);
    m_width->SetIntValue(values.width);
    m_height->SetIntValue(values.height);
    m_color->SetColor(values.background, 255);
    // In an album these controls are disabled and not refilled, so they may still show an earlier
    // document's values. ApplyChanges allows for this and does not take the album's sound settings
    // from them.
    const bool sound = album == nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{m_soundLabel, m_sound, m_browse, m_play, m_startLabel,
                                                            m_startScene, m_loop, m_loopCount, m_loopSlider})
        control->setEnabled(sound);
    if (sound) {
        RefreshSoundList();
        m_startScene->clear();
        for (const auto& scene : movie->scenes) m_startScene->addItem(QString::fromStdString(scene->name));
        // A movie without a sound shows the first scene, no loop and a count of 1, whatever
        // ReadMovieProperties returned for these fields.
        std::string start;
        bool loop = false;
        int count = 1;
        if (movie->movieSound) {
            start = values.startScene;
            loop = values.loop;
            // The edit accepts 1 to 100, so a stored 0 is shown as 1 and a stored 250 as 100.
            count = std::clamp(values.loopCount, 1, 100);
        }
        // MatchFixedString compares without regard to case, and the first of several equal names
        // wins. A name that no scene has gives -1, and the next line then falls back to the first
        // scene, if there is one.
        m_startScene->setCurrentIndex(m_startScene->findText(QString::fromStdString(start), Qt::MatchFixedString));
        if (m_startScene->currentIndex() < 0 && m_startScene->count() > 0) m_startScene->setCurrentIndex(0);
        m_loop->setChecked(loop);
        m_loopCount->SetIntValue(count);
        UpdateSoundControls();
    }
    m_preloader->clear();
    // Index 0 stands for "no preloader" and the listed names start at 1. ApplyChanges,
    // GetPreviewPath and the Preview button rely on this, and the index found below has to count
    // the extra entry.
    m_preloader->addItem(Text(319));
    const std::vector<std::string> preloaders = ListPreloaders(GetPreloaderFolder());
    for (const std::string& name : preloaders) m_preloader->addItem(QString::fromStdString(name));
    m_preloader->setCurrentIndex(FindPreloaderIndex(preloaders, movie->preloader));
    m_preview->setEnabled(m_preloader->currentIndex() > 0);
    m_filling = false;
}

// Rebuilds the list from the symbol library and selects the movie's sound. The entry without a
// sound comes first and is added before the null test, so the combo has a valid choice even
// without a document.
void CMoviePropertiesPage::RefreshSoundList() {
    CTesselDoc* doc = GetDocument();
    CMovie* movie = CurrentMovie();
    m_sound->clear();
    m_sound->addItem(Text(8063), QVariant::fromValue<void*>(nullptr));
    if (!doc || !movie) return;
    // Each link may be missing: a movie may have no sound, a sound no info. Either case gives
    // null, the same as the first entry's data.
    const CElement* current = movie->movieSound && movie->movieSound->soundInfo ? movie->movieSound->soundInfo->sound : nullptr;
    int select = 0;
    if (CSymbolLibrary* symbols = doc->GetSymbolLibrary()) {
        for (const auto& [element, count] : symbols->GetCounts()) {
            if (element->typeCode != 0x102) continue;
            m_sound->addItem(element->name.empty() ? Text(8064) : QString::fromStdString(element->name),
                             QVariant::fromValue<void*>(element));
            // The entry was just appended, so its index is the count less one: with the empty
            // entry and two sounds listed, a match on the second selects 2. If nothing matches, 0
            // stays selected.
            if (element == current) select = m_sound->count() - 1;
        }
    }
    m_sound->setCurrentIndex(select);
}

// The data went in as a void pointer made from a CElement pointer, and only a cast back to that
// same type is valid; code adding entries must convert to CElement first. An empty combo has no
// current data and yields null.
CElement* CMoviePropertiesPage::SelectedSound() const {
    return static_cast<CElement*>(m_sound->currentData().value<void*>());
}

// Sets the enabling from the choices alone and runs no command. Each step needs the one before:
// play and start scene need a sound, the loop box also a selected scene, and the count a loop box
// that is enabled and ticked.
void CMoviePropertiesPage::UpdateSoundControls() {
    const bool chosen = SelectedSound() != nullptr;
    m_soundLabel->setEnabled(true);
    m_sound->setEnabled(true);
    m_browse->setEnabled(true);
    m_play->setEnabled(chosen);
    m_startLabel->setEnabled(chosen);
    m_startScene->setEnabled(chosen);
    m_loop->setEnabled(chosen && m_startScene->currentIndex() >= 0);
    // A count has meaning only with the loop on, so a count of 5 left over from before goes back
    // to 1 here and is applied as 1.
    if (!m_loop->isChecked()) m_loopCount->SetIntValue(1);
    m_loopCount->setEnabled(m_loop->isEnabled() && m_loop->isChecked());
    m_loopSlider->setEnabled(m_loopCount->isEnabled());
}

// Collects the whole property set, not just the control that changed, and runs it as one command.
// Controls the user did not touch are written too, so they must already show the movie's values,
// which is Refresh's work.
void CMoviePropertiesPage::ApplyChanges() {
    CMovie* movie = CurrentMovie();
    if (!movie) return;
    CMovieProperties values;
    // Drops the byte above the three colour bytes: 0xFF336699 becomes 0x336699.
    values.background = m_color->GetColor() & 0xFFFFFF;
    values.frameRate = static_cast<float>(m_rate->GetRealValue());
    values.width = m_width->GetIntValue();
    values.height = m_height->GetIntValue();
    // Starts as the movie's own sound object, and passing that same pointer on means the sound is
    // unchanged. Only a different choice replaces it, with a new object or with null.
    CMovieSound* sound = movie->movieSound.get();
    const CElement* current = sound && sound->soundInfo ? sound->soundInfo->sound : nullptr;
    if (Album()) {
        // The album's sound is the Flip Album page's; the movie sound stays.
    } else if (CElement* chosen = SelectedSound(); chosen != current || (!chosen && sound)) {
        // Also reached when nothing is chosen and the movie has a sound object without an element.
        // Both elements are null then and compare equal, so the second half of the condition is
        // what removes the empty object.
        sound = nullptr;
        if (chosen) {
            sound = new CMovieSound();
            sound->soundInfo = std::make_unique<CSoundInfo>(chosen);
        }
    }
    values.startScene = m_startScene->currentIndex() >= 0 ? m_startScene->currentText().toStdString() : std::string();
    values.loop = m_loop->isChecked();
    values.loopCount = m_loopCount->GetIntValue();
    // The sound controls are not filled for an album, so the start scene, loop and count are read
    // back from the movie. Without this, a change of width would overwrite them with whatever the
    // controls last held.
    if (Album() && movie->movieSound) {
        const CMovieProperties now = ReadMovieProperties();
        values.startScene = now.startScene;
        values.loop = now.loop;
        values.loopCount = now.loopCount;
    }
    values.preloader = m_preloader->currentIndex() > 0 ? m_preloader->currentText().toStdString() : std::string();
    RunCommand(std::make_unique<CChangeMoviePropertiesCommand>(values, sound));
}

void CMoviePropertiesPage::OnColorChanged() {
    if (!m_filling) ApplyChanges();
}

// The count is put back to 1 before ApplyChanges reads it, so that switching the loop off and
// resetting the count go into the same command.
void CMoviePropertiesPage::OnLoopClicked() {
    if (!m_loop->isChecked()) m_loopCount->SetIntValue(1);
    m_loopCount->setEnabled(m_loop->isChecked());
    m_loopSlider->setEnabled(m_loop->isChecked());
    ApplyChanges();
}

// The controls are updated first because that may reset the loop count, which ApplyChanges then
// reads.
void CMoviePropertiesPage::OnSoundChanged() {
    UpdateSoundControls();
    ApplyChanges();
}

// Choosing a scene meets the last condition UpdateSoundControls sets for the loop box, so the box
// is enabled here directly.
void CMoviePropertiesPage::OnStartSceneChanged() {
    if (m_startScene->currentIndex() < 0) return;
    m_loop->setEnabled(true);
    m_loopCount->setEnabled(m_loop->isChecked());
    m_loopSlider->setEnabled(m_loop->isChecked());
    ApplyChanges();
}

void CMoviePropertiesPage::OnPreloaderChanged() {
    m_preview->setEnabled(m_preloader->currentIndex() > 0);
    ApplyChanges();
}

// Stores what the controls show in the profile. No command is run, so the movie does not change
// and there is nothing to undo; sound and preloader are not stored.
void CMoviePropertiesPage::OnSetAsDefault() {
    CProfile& profile = GetAppProfile();
    // The edits' texts in the C locale, whatever the user's decimal mark.
    profile.WriteProfileInt("Movie", "Set Default", 1);
    profile.WriteProfileString("Movie", "Frame Rate", FormatDefaultFrameRate(m_rate->GetRealValue()));
    profile.WriteProfileInt("Movie", "Width", m_width->GetIntValue());
    profile.WriteProfileInt("Movie", "Height", m_height->GetIntValue());
    // The mask also keeps the number positive as an int: white, 0xFFFFFF, is written as 16777215.
    profile.WriteProfileInt("Movie", "Background", static_cast<int>(m_color->GetColor() & 0xFFFFFF));
}

void CMoviePropertiesPage::OnPlaySound() { PlaySoundElement(SelectedSound(), this); }

void CMoviePropertiesPage::OnBrowseSound() {
    const std::string path = ChooseSoundFile(this);
    if (!path.empty()) ImportSound(path);
}

// Reads the file, lists the new sound and makes it the movie's sound in one composite command. A
// failed import and a missing document both end in the error message, before the combo or the
// movie is touched; an element already read is then freed by its unique_ptr.
bool CMoviePropertiesPage::ImportSound(const std::string& path) {
    CTesselDoc* doc = GetDocument();
    std::unique_ptr<CSoundElement> element = ImportSoundElement(path);
    if (!element || !doc) {
        ShowMessage(LoadStringId(219), MessageBoxType::Error);
        return false;
    }
    // The id is assigned while the element is still owned here, before the commands that add and
    // use it are built.
    if (CSymbolLibrary* symbols = doc->GetSymbolLibrary()) symbols->AssignElementId(element.get());
    // From here the unique_ptr no longer frees the element. The combo entry, the sound info and
    // the add command all refer to this one object.
    CSoundElement* raw = element.release();
    m_sound->addItem(QString::fromStdString(raw->name), QVariant::fromValue<void*>(static_cast<CElement*>(raw)));
    m_sound->setCurrentIndex(m_sound->count() - 1);
    auto* sound = new CMovieSound();
    sound->soundInfo = std::make_unique<CSoundInfo>(raw);
    // Starts from the movie's stored properties and takes only the three sound fields from the
    // controls, so the import does not carry along a size or rate typed but not yet committed.
    CMovieProperties values = ReadMovieProperties();
    values.startScene = m_startScene->currentText().toStdString();
    values.loop = m_loop->isChecked();
    values.loopCount = m_loopCount->GetIntValue();
    // The composite hands the import to the command manager as a single command. The symbol is
    // added before the properties that refer to it, and the two refresh commands enclose both
    // steps.
    auto composite = std::make_unique<CCompositeCommand>(128);
    composite->AddCommand(std::make_unique<CRefreshMoviePageCommand>(true));
    composite->AddCommand(std::make_unique<CAddSymbolCommand>(raw));
    composite->AddCommand(std::make_unique<CChangeMoviePropertiesCommand>(values, sound));
    composite->AddCommand(std::make_unique<CRefreshMoviePageCommand>(false));
    UpdateSoundControls();
    return RunCommand(std::move(composite));
}

// Gives an empty path for no selection, for entry 0 and for a name that is no longer in the
// folder. The folder is listed again here because files may have come or gone since Refresh filled
// the combo.
std::string CMoviePropertiesPage::GetPreviewPath() const {
    if (m_preloader->currentIndex() <= 0) return {};
    // Only a name the folder listed is turned into a path.
    const std::vector<std::string> listed = ListPreloaders(GetPreloaderFolder());
    const std::string name = m_preloader->currentText().toStdString();
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) return {};
    return PreloaderMoviePath(GetPreloaderFolder(), name);
}

void CMoviePropertiesPage::OnPreviewPreloader() {
    const std::string path = GetPreviewPath();
    std::error_code error;
    // The overload with an error code does not throw, so a file that is missing or cannot be
    // examined just shows no preview.
    if (path.empty() || !fs::is_regular_file(path, error)) return;
    CPreviewDlg preview(path, false, QSize(), window());
    preview.exec();
}

// ------------------------------------------------------------ album page

CAlbumFlipPropertyPage::CAlbumFlipPropertyPage(QWidget* parent) : CSkinPropertyPage(parent) {
    setObjectName(QStringLiteral("CAlbumFlipPropertyPage"));
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    m_pageWidth = Named(new CNumberEdit(content), 1);
    // The page limits are fixed, 200 to 800 wide and 200 to 1000 high. Refresh sets only values on
    // this page, so a change here must be made in the slider's range as well.
    m_pageWidth->SetIntRange(200, 800, 400, false, true);
    m_widthSlider = Slider(content, 2, m_pageWidth, 200, 800);
    grid->addWidget(Caption(content, tr("Page &width:"), m_pageWidth), 0, 0);
    grid->addWidget(m_pageWidth, 0, 1);
    grid->addWidget(m_widthSlider, 0, 2);
    m_pageHeight = Named(new CNumberEdit(content), 3);
    m_pageHeight->SetIntRange(200, 1000, 600, false, true);
    m_heightSlider = Slider(content, 4, m_pageHeight, 200, 1000);
    grid->addWidget(Caption(content, tr("Page &height:"), m_pageHeight), 1, 0);
    grid->addWidget(m_pageHeight, 1, 1);
    grid->addWidget(m_heightSlider, 1, 2);
    m_sound = Named(new QComboBox(content), 1658);
    m_browse = BitmapButton(content, 1654, 4390, tr("Browse..."));
    m_play = BitmapButton(content, 1448, 4391, Text(8065));
    grid->addWidget(Caption(content, tr("Background &sound:"), m_sound), 0, 3);
    grid->addWidget(m_sound, 0, 4);
    grid->addWidget(m_browse, 0, 5);
    grid->addWidget(m_play, 0, 6);
    m_loop = Named(new QCheckBox(tr("Loop"), content), 1227);
    m_loopCount = Named(new CNumberEdit(content), 1656);
    m_loopCount->SetIntRange(1, 100, 1, false, true);
    m_loopCount->setAccessibleName(tr("Loop count"));
    m_loopSlider = Slider(content, 1657, m_loopCount, 1, 100);
    grid->addWidget(m_loop, 1, 3);
    grid->addWidget(m_loopCount, 1, 4);
    grid->addWidget(m_loopSlider, 1, 5);
    m_index = Named(new QCheckBox(tr("Create index page"), content), 1673);
    grid->addWidget(m_index, 2, 3, 1, 3);
    m_passwordCheck = Named(new QCheckBox(tr("Password"), content), 1610);
    m_password = Named(new CSmartEdit(content, kProgramEditRules), 1671);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_passwordCheck, 3, 3);
    grid->addWidget(m_password, 3, 4);
    // Hidden from the start, and hidden again by each Refresh, so showing these two controls means
    // changing both places.
    m_passwordCheck->hide();
    m_password->hide();
    grid->setColumnStretch(4, 1);
    AddWindowCaptionToolTip(m_browse);
    AddWindowToolTip(m_play, 8065);

    // The same filter as on the movie page: a commit counts only with result 1 and outside
    // Refresh.
    for (CNumberEdit* edit : {m_pageWidth, m_pageHeight, m_loopCount}) {
        connect(edit, &CSmartEdit::commitNotify, this, [this, edit] {
            if (!m_filling && edit->GetLastCommitResult() == 1) ApplyChanges();
        });
    }
    connect(m_password, &CSmartEdit::commitNotify, this, [this] {
        if (!m_filling) ApplyChanges();
    });
    connect(m_index, &QCheckBox::clicked, this, [this] { ApplyChanges(); });
    connect(m_loop, &QCheckBox::clicked, this, &CAlbumFlipPropertyPage::OnLoopClicked);
    connect(m_passwordCheck, &QCheckBox::clicked, this, [this](bool checked) {
        m_password->setEnabled(checked);
        if (!checked && !m_password->text().isEmpty()) {
            m_password->SetWindowText({});
            ApplyChanges();
        }
    });
    connect(m_sound, &QComboBox::activated, this, &CAlbumFlipPropertyPage::OnSoundChanged);
    connect(m_browse, &QAbstractButton::clicked, this, &CAlbumFlipPropertyPage::OnBrowseSound);
    connect(m_play, &QAbstractButton::clicked, this,
            [this] { PlaySoundElement(static_cast<CElement*>(m_sound->currentData().value<void*>()), this); });
}

QWidget* CAlbumFlipPropertyPage::GetPasswordEdit() const { return m_password; }

// Does nothing unless the document is an album. The combo holds at most two entries, no sound at 0
// and the album's own sound at 1; unlike the movie page's list, it does not offer the library's
// sounds.
void CAlbumFlipPropertyPage::Refresh() {
    CMovie* movie = CurrentMovie();
    CAlbumFlipInfo* album = Album();
    if (!movie || !album) return;
    m_filling = true;
    m_sound->clear();
    m_sound->addItem(Text(8063), QVariant::fromValue<void*>(nullptr));
    if (CElement* sound = album->backgroundSound.get())
        m_sound->addItem(QString::fromStdString(sound->name), QVariant::fromValue<void*>(sound));
    m_sound->setCurrentIndex(album->backgroundSound ? 1 : 0);
    m_pageWidth->SetIntValue(movie->width);
    m_pageHeight->SetIntValue(movie->height);
    m_loopCount->SetIntValue(album->GetSoundLoops());
    // The stored password is never shown.
    m_password->SetWindowText({});
    m_passwordCheck->setChecked(false);
    // The loop state is not stored by itself: a count of 1 means no loop, so 3 ticks the box and 1
    // clears it. This must come before UpdateSoundControls, which sets the count to 1 if it finds
    // the box clear.
    m_loop->setChecked(album->GetSoundLoops() != 1);
    m_index->setChecked(ReadAlbumCreateIndex());
    UpdateSoundControls();
    m_password->setEnabled(false);
    m_passwordCheck->hide();
    m_password->hide();
    m_filling = false;
}

// The resets run in order, each feeding the next. With a count of 5 and the sound taken away, the
// loop box is cleared, the count therefore becomes 1, and the count's edit and slider are
// disabled.
void CAlbumFlipPropertyPage::UpdateSoundControls() {
    const bool chosen = m_sound->currentIndex() > 0;
    m_play->setEnabled(chosen);
    m_loop->setEnabled(chosen);
    if (!chosen) m_loop->setChecked(false);
    if (!m_loop->isChecked()) m_loopCount->SetIntValue(1);
    m_loopCount->setEnabled(chosen && m_loop->isChecked());
    m_loopSlider->setEnabled(m_loopCount->isEnabled());
}

// Sends sound, page size, loop count and index page together in one command. The loop box is not
// passed, since the count alone expresses it.
void CAlbumFlipPropertyPage::ApplyChanges() {
    CAlbumFlipInfo* album = Album();
    if (!album) return;
    auto* sound = static_cast<CElement*>(m_sound->currentData().value<void*>());
    // The password is not edited here: the stored one is kept.
    RunCommand(std::make_unique<CChangeAlbumPropertiesCommand>(sound, m_pageWidth->GetIntValue(),
                                                               m_pageHeight->GetIntValue(), m_loopCount->GetIntValue(),
                                                               m_index->isChecked(), album->GetPassword()));
}

// Ticking the box only enables the count: the count is still 1, so nothing the command would store
// has changed until a new count is committed. Clearing it at a count of 4 sets 1 and applies that,
// while at 1 there is nothing to apply.
void CAlbumFlipPropertyPage::OnLoopClicked() {
    const bool checked = m_loop->isChecked();
    m_loopCount->setEnabled(checked);
    m_loopSlider->setEnabled(checked);
    if (checked) return;
    if (m_loopCount->GetIntValue() != 1) {
        m_loopCount->SetIntValue(1);
        ApplyChanges();
    }
}

// UpdateSoundControls has to come first, as choosing no sound resets the loop count that
// ApplyChanges passes on.
void CAlbumFlipPropertyPage::OnSoundChanged() {
    UpdateSoundControls();
    ApplyChanges();
}

void CAlbumFlipPropertyPage::OnBrowseSound() {
    const std::string path = ChooseSoundFile(this);
    if (!path.empty()) ImportSound(path);
}

// Makes the imported sound the combo's second entry and applies it. If the file does not import,
// it returns false before the list or the album is changed.
bool CAlbumFlipPropertyPage::ImportSound(const std::string& path) {
    std::unique_ptr<CSoundElement> element = ImportSoundElement(path);
    if (!element) return false;
    // Released into the combo's item data, from which ApplyChanges takes the pointer and passes it
    // to the command. Keeping it as a CElement pointer matches the cast made when the data is read
    // back.
    CElement* raw = element.release();
    // An earlier sound is taken out first, so the list never grows beyond two entries and the new
    // one lands at index 1, after the entry for no sound.
    if (m_sound->count() > 1) m_sound->removeItem(1);
    m_sound->insertItem(1, QString::fromStdString(raw->name), QVariant::fromValue<void*>(raw));
    m_sound->setCurrentIndex(1);
    // Called directly, because selecting the entry from code does not emit activated.
    OnSoundChanged();
    return true;
}

// ------------------------------------------------------------ factories

void RegisterMovieAndScenePages() {
    // Ties each page class's IDD to a function that creates the page under the given parent, so
    // this must run before a page is requested by its IDD. The scene pages are registered here
    // too, while the action page has a registration function of its own.
    RegisterPropertyPageFactory(CMoviePropertiesPage::IDD, [](QWidget* parent) { return new CMoviePropertiesPage(parent); });
    RegisterPropertyPageFactory(CAlbumFlipPropertyPage::IDD,
                                [](QWidget* parent) { return new CAlbumFlipPropertyPage(parent); });
    RegisterPropertyPageFactory(CScenePropertiesPage::IDD, [](QWidget* parent) { return new CScenePropertiesPage(parent); });
    RegisterPropertyPageFactory(CSceneBkgrndPage::IDD, [](QWidget* parent) { return new CSceneBkgrndPage(parent); });
    RegisterPropertyPageFactory(CBkScenePropertyPage::IDD, [](QWidget* parent) { return new CBkScenePropertyPage(parent); });
    RegisterActionPage();
}
