/*
 * Runs two dialogs that show Flash previews: one picks an effect from a tree, the other picks a
 * saved settings file from a list. In the first, changes to the selection, colours, styles or
 * options go into one working parameter set and restart a single-shot timer, whose handler builds
 * a temporary movie for the player. The sample object has to be prepared again after the set
 * changes and before the next build. The second dialog extracts the movie stored in the chosen
 * file instead of building one. Both own one temporary movie file at a time and delete it when it
 * is replaced or the dialog is destroyed.
 */
#include "Tessel/ui/timeline/select_effect_dlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Quorvel/Quorvel.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editing/effects/effect_settings_file.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/shape_styles.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/effect_preview.h"
#include "Tessel/effects/text_style.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/icon_list_box.h"
#include "Tessel/ui/core/ui_rules.h"
#include "Tessel/ui/pages/effect_pages.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/timeline/effect_icons.h"
#include "Tessel/ui/timeline/select_effect_rules.h"
#include "Tessel/ui/timeline/timeline_model.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/storage/storage.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPreviewOptionsTitle = 397;
constexpr unsigned kPreviewFileFailed = 448;
// Milliseconds to wait after a tree selection. Stepping quickly through the tree restarts the
// wait, so the effects passed over are not built.
constexpr int kPreviewDelay = 500;
// Item data role of the pointer to the effect's list entry. Group headings carry no such data.
constexpr int kEffectRole = Qt::UserRole + 1;

void SetI4(ITSL_Parameters* parameters, const char* key, std::int32_t value) {
    CComBSTR name(key);
    CComVariant v(static_cast<LONG>(value));
    parameters->SetValue(name.Get(), v);
}

// Clears the path even when the deletion fails, so a second call does nothing. Errors are ignored
// because a leftover temporary file must not disturb the dialog.
void RemoveFile(fs::path& path) {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove(path, ignored);
    path.clear();
}

// Writes a fill into the set as the sample's custom fill.
bool SetCustomFill(ITSL_Parameters* parameters, CFillStyle* fill) {
    // Returns false with the set untouched when the fill cannot be converted. The
    // Common.CustomFill flag is not written here; callers set it themselves.
    ComPtr<ITSL_FillStyle> object;
    if (FAILED(FillStyleToCom(fill, object.Receive())) || !object) return false;
    CComBSTR name("Common.FillStyle");
    CComVariant value(static_cast<IDispatch*>(object.Get()));
    parameters->SetValue(name.Get(), value);
    return true;
}

}  // namespace

// --- CSelectEffectDlg -------------------------------------------------------------

CSelectEffectDlg::CSelectEffectDlg(const CEffectList::Entry* preselected, ITSL_Parameters* initial,
                                   const Context& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_preselected(preselected),
      m_builder(std::make_unique<CEffectPreviewBuilder>()) {
    setObjectName(QStringLiteral("CSelectEffectDlg"));
    setProperty("helpId", 409);
    setWindowTitle(tr("Select Effect"));
    setSizeGripEnabled(true);
    m_builder->SetMovieMetrics(context.movieWidth, context.movieHeight, 12.0f);
    // The dialog writes preview values into its set and strips some on OK, so it works on a copy
    // and leaves the caller's set alone.
    if (initial) {
        m_parameters = CreateParameterSet();
        CopyParameters(initial, m_parameters.Get());
    }

    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(tr("&Available effects:"), this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree1544"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(190, 300);
    label->setBuddy(m_tree);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_tree, 1, 0);

    auto* bar = new QHBoxLayout;
    m_preview = new QCheckBox(tr("&Preview"), this);
    m_preview->setObjectName(QStringLiteral("check1475"));
    bar->addWidget(m_preview);
    bar->addWidget(new QLabel(tr("BG:"), this));
    m_background = new CColorButton(this);
    m_background->setObjectName(QStringLiteral("color1181"));
    m_background->setFixedSize(24, 22);
    m_background->EnableAlpha(false);
    // The colour buttons and the style samples show pictures only: readers
    // of the screen take the buttons' own captions.
    m_background->setAccessibleName(tr("Background"));
    bar->addWidget(m_background);
    bar->addWidget(new QLabel(tr("Text:"), this));
    m_text = new CColorButton(this);
    m_text->setObjectName(QStringLiteral("color1182"));
    m_text->setFixedSize(24, 22);
    m_text->EnableAlpha(false);
    m_text->setAccessibleName(tr("Text"));
    m_text->SetColor(0, 255);
    bar->addWidget(m_text);
    bar->addSpacing(10);
    // The index i ties three things together: the button's slot, its position in m_presets and the
    // style number that LoadPresets reads.
    for (int i = 0; i < kTextStyleSlots; ++i) {
        auto* button = new CTextStyleButton(this);
        button->setObjectName(QStringLiteral("preset%1").arg(1000 + i));
        button->setFixedSize(24, 22);
        button->SetSlot(i);
        connect(button, &QAbstractButton::clicked, this, [this, i] { OnPreset(i); });
        bar->addWidget(button);
        m_presets.push_back(button);
    }
    bar->addStretch(1);
    layout->addLayout(bar, 0, 1);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame1564"));
    static_cast<QFrame*>(m_frame)->setFrameShape(QFrame::StyledPanel);
    m_frame->setMinimumSize(370, 300);
    layout->addWidget(m_frame, 1, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_option = new QPushButton(tr("&Option..."), this);
    m_option->setObjectName(QStringLiteral("button1450"));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("button1449"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("button1448"));
    buttons->addWidget(m_option);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CSelectEffectDlg::OnPreviewTimer);
    connect(m_ok, &QPushButton::clicked, this, &CSelectEffectDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CSelectEffectDlg::reject);
    connect(m_option, &QPushButton::clicked, this, &CSelectEffectDlg::OnOption);
    // Uses clicked, which setChecked does not emit, so restoring the saved check state further
    // down does not start a preview.
    connect(m_preview, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked) {
            m_timer->stop();
            if (m_player) m_player->SetMovie(QStringLiteral("1"));
        } else if (!m_timer->isActive()) {
            StartPreviewTimer(0);
        }
    });
    // The background colour is written into the movie file, so a new colour needs a rebuild and
    // not just a repaint.
    connect(m_background, &CFlatButton::notify, this, [this](int code) {
        if (code != kColorButtonPicked) return;
        m_previewed = nullptr;
        if (m_preview->isChecked()) StartPreviewTimer(0);
    });
    connect(m_text, &CFlatButton::notify, this, [this](int code) {
        if (code == kColorButtonPicked) OnTextColor();
    });

    // The initialisation of the dialog.
    BuildTree();
    CProfile& profile = GetAppProfile();
    // Stays disabled until OnSelectionChanged finds both a selected object and an effect row.
    m_ok->setEnabled(false);
    m_preview->setChecked(profile.GetProfileInt(kSelectEffectSection, "Preview", 1) != 0);
    m_background->SetColor(context.movieBackground & 0xFFFFFFu, 255);
    // The caller's preset wins. Without one, the set stored by the last OK is loaded, or a new set
    // is made when the profile holds none.
    if (!m_parameters) {
        std::vector<std::uint8_t> bytes;
        if (profile.GetProfileBinary(kSelectEffectSection, "Effect Preview", bytes))
            m_parameters = LoadParameterBlob(bytes);
        else
            m_parameters = CreateParameterSet();
    }
    // Copied last, so the selected object's common parameters go on top of whichever set was taken
    // above.
    if (m_context.selected && m_parameters)
        CopyParameters(m_context.selected->commonParameters.Get(), m_parameters.Get());
    SetupSample();

    m_player = CreateFlashPlayer(m_frame);
    if (m_player) {
        m_player->GetWidget()->setObjectName(QStringLiteral("player1237"));
        m_player->SetMovie(QStringLiteral("1"));
    }
    LoadPresets();

    // The effect to select first: the caller's preselected entry, or else the class id stored by
    // the last OK. An empty or unreadable id selects nothing.
    CLSID wanted{};
    bool haveWanted = false;
    if (m_preselected) {
        wanted = m_preselected->clsid;
        haveWanted = true;
    } else {
        const std::string text = profile.GetProfileString(kSelectEffectSection, "Effect Preview Selected", "");
        const std::u16string wide = Utf8ToUtf16(text);
        haveWanted = !text.empty() && SUCCEEDED(CLSIDFromString(wide.c_str(), &wanted));
    }
    // Connected after the tree, sample and player exist but before the first selection, so that
    // setCurrentItem below runs the handler, which enables OK and starts the preview.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CSelectEffectDlg::OnSelectionChanged);
    if (haveWanted) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            const CEffectList::Entry* entry = EntryOf(*it);
            if (entry && entry->clsid == wanted) {
                m_tree->setCurrentItem(*it);
                break;
            }
        }
    }
    resize(620, 420);
    // Comes after resize, so a saved placement overrides the default size.
    RestorePlacement();
}

// The last preview movie stays on disk while the dialog lives, whether it ends with OK or Cancel,
// and is deleted here.
CSelectEffectDlg::~CSelectEffectDlg() {
    m_timer->stop();
    RemoveFile(m_previewFile);
}

// Null for no item and for a group heading, so callers use it to test whether an effect row is
// current. The item holds a plain pointer and does not own the entry.
const CEffectList::Entry* CSelectEffectDlg::EntryOf(QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    return static_cast<const CEffectList::Entry*>(item->data(0, kEffectRole).value<const void*>());
}

void CSelectEffectDlg::BuildTree() {
    // The position in this array is the group number: it selects the title, the kind image and the
    // parent for entries of that group.
    QTreeWidgetItem* groups[3];
    const char* titles[3] = {"Entrance", "Emphasis", "Exit"};
    for (int i = 0; i < 3; ++i) {
        groups[i] = new QTreeWidgetItem(m_tree, QStringList(tr(titles[i])));
        groups[i]->setIcon(0, QIcon(QPixmap::fromImage(EffectKindImage(i))));
        groups[i]->setExpanded(true);
    }
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        // A negative group leaves the entry out of the tree, 0 to 2 puts it under a heading, and 3
        // or more makes it a top-level row. Group 1, for example, lands under Emphasis.
        const int group = SelectEffectTreeGroup(*entry);
        if (group < 0) continue;
        auto* item = group < 3 ? new QTreeWidgetItem(groups[group]) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(entry->name));
        item->setIcon(0, QIcon(QPixmap::fromImage(EffectListImage(entry))));
        item->setData(0, kEffectRole, QVariant::fromValue(static_cast<const void*>(entry)));
    }
    for (QTreeWidgetItem* group : groups) group->setExpanded(true);
}

// Prepares what the preview animates. The selected object is used unless Effect.Preview.UseSel is
// 0 or the object cannot be prepared; in those cases the sample text takes its place. The builder
// works from this prepared state, so call it again after changing the style parameters.
void CSelectEffectDlg::SetupSample() {
    std::int32_t useSelection = 1;
    if (m_context.selected && m_parameters)
        GetParameterInt(m_parameters.Get(), "Effect.Preview.UseSel", &useSelection);
    if (m_context.selected && useSelection && m_builder->PrepareFromInstance(*m_context.selected, m_parameters.Get())) {
        // An empty sample text marks that the selected object itself is the sample.
        m_sampleText.clear();
        return;
    }
    m_sampleText = GetPreviewSampleText(m_parameters.Get());
    // The text takes the complement of the movie background: white 0xFFFFFF gives black 0x000000,
    // and 0x336699 gives 0xCC9966. The mask drops the top byte that the inversion sets.
    const std::uint32_t color = ~m_context.movieBackground & 0xFFFFFFu;
    const CTextFormat format("Times New Roman", 800, color, 0, 0, 0, 0, "", "");
    m_builder->PrepareFromText(m_sampleText, format, m_parameters.Get());
}

bool CSelectEffectDlg::IsPreviewPending() const { return m_timer->isActive(); }

// Restarting drops the earlier request, so several changes in a row lead to one build. A delay of
// 0 still waits for the event loop, so the calling handler finishes first.
void CSelectEffectDlg::StartPreviewTimer(int milliseconds) {
    m_timer->stop();
    m_timer->start(milliseconds);
}

void CSelectEffectDlg::OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    const CEffectList::Entry* entry = EntryOf(current);
    // Without a selected object the dialog can still preview effects, but OK stays disabled. A
    // group heading disables it too.
    m_ok->setEnabled(m_context.selected && entry);
    m_timer->stop();
    // The timer is also started for a group heading; OnPreviewTimer finds no entry there and
    // returns without building.
    if (m_preview->isChecked())
        StartPreviewTimer(kPreviewDelay);
    else if (m_player)
        m_player->SetMovie(QStringLiteral("1"));
    // The next effect starts from its own defaults; the sample's style stays.
    if (m_previewed && current != m_previewed && entry) {
        RemoveParametersOfClass(m_parameters.Get(), 0, GetPreviewParameterNames());
        // Null means no preview has been built since the last reset, so moving on before the next
        // build does not strip the set again. It is also null at the first selection in the
        // constructor, which lets a preset passed for the preselected effect survive.
        m_previewed = nullptr;
    }
}

void CSelectEffectDlg::OnPreviewTimer() {
    m_timer->stop();
    QTreeWidgetItem* item = m_tree->currentItem();
    const CEffectList::Entry* entry = EntryOf(item);
    // Checked again when the timer fires, because the current row may be a group heading without
    // an effect.
    if (!m_preview->isChecked() || !entry) return;
    // Recorded before the build, so an effect whose preview fails still has its parameters removed
    // when another effect is selected.
    m_previewed = item;
    BuildPreview(*entry);
}

// Creates the effect's generator, lets the builder apply it to the prepared sample, writes the
// result to a temporary movie and loads that into the player. Failure to create or build is silent
// and blanks the player; failure to write the file also shows a warning.
void CSelectEffectDlg::BuildPreview(const CEffectList::Entry& entry) {
    CWaitCursorScope wait;
    // An effect that cannot be made or built shows nothing, rather than the
    // preview of the effect selected before it.
    auto showNothing = [this] {
        // Movie "1" is what both dialogs load when there is nothing to show.
        if (m_player) m_player->SetMovie(QStringLiteral("1"));
    };
    ComPtr<ITSL_EffectGenerator> generator;
    if (FAILED(CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, ITSL_EffectGenerator::iid,
                                generator.ReceiveVoid())) ||
        !generator)
        return showNothing();
    // A separate set that tells the generator the size of the movie; the user's working set is not
    // touched.
    ComPtr<ITSL_Parameters> clip = CreateParameterSet();
    if (!clip) return showNothing();
    {
        CComVariant width, height;
        // The type is set by hand so that both sizes are passed as VT_UI4.
        width.vt = height.vt = VT_UI4;
        width.ulVal = static_cast<ULONG>(m_context.movieWidth);
        height.ulVal = static_cast<ULONG>(m_context.movieHeight);
        CComBSTR w("MovieClip.Width"), h("MovieClip.Height");
        clip->SetValue(w.Get(), width);
        clip->SetValue(h.Get(), height);
    }
    if (!m_builder->BuildWithDefaultLength(generator.Get(), m_parameters.Get(), clip.Get())) return showNothing();
    // The old file is deleted only after the build has succeeded. A failed build leaves it to the
    // next successful one or to the destructor.
    RemoveFile(m_previewFile);
    const fs::path file = GetUniqueFileName(nullptr, "~eff", "swf");
    const bool written = !file.empty() && m_builder->WriteMovie(file, m_background->GetColor() & 0xFFFFFFu, true);
    if (written) {
        // Taken over only once written, so m_previewFile never names a movie that failed to write.
        m_previewFile = file;
        if (m_player) {
            m_player->Zoom(0);
            m_player->SetBackgroundColor(m_context.workAreaColor);
            m_player->SetMovie(QStringLiteral("1"));
            m_player->SetMovie(QString::fromStdString(file.string()));
        }
    } else {
        // A failed write may leave a partial file behind, and nothing else would delete it because
        // m_previewFile does not name it.
        std::error_code ignored;
        if (!file.empty()) fs::remove(file, ignored);
        if (m_player) m_player->SetMovie(QStringLiteral("1"));
        ShowMessage(LoadStringId(kPreviewFileFailed), MessageBoxType::Warning);
    }
}

// Also run after the options sheet closes, to pick up styles changed there.
void CSelectEffectDlg::LoadPresets() {
    // A slot the file does not hold shows the default style.
    for (int i = 0; i < static_cast<int>(m_presets.size()); ++i) {
        CTextStyle style;
        LoadTextStyle(style, i);
        m_presets[static_cast<size_t>(i)]->SetTextStyle(&style);
    }
}

void CSelectEffectDlg::OnTextColor() {
    CFillStyle fill(CFillStyle::kSolid);
    const std::uint32_t c = m_text->GetColor();
    // The button's colour holds its first component in the lowest byte: 0x332211 is split into
    // 0x11, 0x22 and 0x33. Alpha is fixed at 255.
    fill.color = CRGBA(std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 255);
    // The fill goes in before the flag below, so a failed conversion does not switch on a custom
    // fill that was never stored.
    if (!m_parameters || !SetCustomFill(m_parameters.Get(), &fill)) return;
    CComBSTR name("Common.CustomFill");
    CComVariant on;
    on.vt = VT_I2;
    // -1 is the Automation value for true, with all 16 bits set.
    on.iVal = -1;
    m_parameters->SetValue(name.Get(), on);
    // The prepared sample still has the old fill, so prepare it again before the timer builds from
    // it.
    SetupSample();
    m_previewed = nullptr;
    if (m_preview->isChecked()) StartPreviewTimer(0);
}

// Copies a stored text style into the working set, then prepares the sample again and restarts the
// preview. The style itself is not changed.
void CSelectEffectDlg::OnPreset(int index) {
    const CTextStyle* preset = m_presets[static_cast<size_t>(index)]->GetTextStyle();
    if (!preset || !m_parameters) return;
    // The style keeps its own fill, so a clone is used. A style without a fill gets a default
    // solid one.
    std::unique_ptr<CFillStyle> fill = preset->GetFillStyle() ? preset->GetFillStyle()->Clone()
                                                              : std::make_unique<CFillStyle>(CFillStyle::kSolid);
    ITSL_Parameters* p = m_parameters.Get();
    // These helpers fix the stored type: sizes and widths go in as VT_R4 and colours as VT_UI4,
    // while SetI4 covers the whole numbers and flags.
    auto setR4 = [p](const char* key, float value) {
        CComBSTR name(key);
        CComVariant v;
        v.vt = VT_R4;
        v.fltVal = value;
        p->SetValue(name.Get(), v);
    };
    auto setUI4 = [p](const char* key, std::uint32_t value) {
        CComBSTR name(key);
        CComVariant v;
        v.vt = VT_UI4;
        v.ulVal = value;
        p->SetValue(name.Get(), v);
    };
    SetI4(p, "Common.BreakApart", preset->breakApart);
    SetI4(p, "Common.TextBorder", preset->textBorder);
    setR4("Common.BorderWidth", preset->borderWidth);
    setUI4("Common.BorderColor", preset->borderColor);
    SetI4(p, "Common.AddShadow", preset->addShadow);
    setR4("Common.ShadowSize", preset->shadowSize);
    setUI4("Common.ShadowColor", preset->shadowColor);
    SetI4(p, "Common.FillAngle", preset->fillAngle);
    if (!SetCustomFill(p, fill.get())) return;
    // The flag follows the style, so it can be off even though a fill object has just been stored.
    SetI4(p, "Common.CustomFill", preset->customFill);
    SetupSample();
    m_previewed = nullptr;
    if (m_preview->isChecked()) StartPreviewTimer(0);
}

// Opens the settings of the current effect. They are edited directly in the working set, so after
// confirmation only the sample and the preview have to be renewed. A group heading or a missing
// set does nothing.
void CSelectEffectDlg::OnOption() {
    const CEffectList::Entry* entry = EntryOf(m_tree->currentItem());
    if (!entry || !m_parameters) return;
    std::u16string text;
    CComBSTR current;
    // A missing or empty sample text is replaced by the default before the sheet opens.
    if (FAILED(GetParameterString(m_parameters.Get(), "Effect.Preview.Text", current.Receive())) ||
        current.Length() == 0) {
        CComBSTR name("Effect.Preview.Text");
        CComVariant value{std::string_view(kDefaultPreviewText)};
        m_parameters->SetValue(name.Get(), value);
    }
    // Tells the sheet's pages whether there is a selected object that could serve as the sample.
    SetI4(m_parameters.Get(), "Effect.Preview.HasSel", m_context.selected ? 1 : 0);
    bool confirmed;
    // When set, runOptions replaces the sheet and gets the same class id and parameter set.
    if (runOptions) {
        confirmed = runOptions(entry->clsid, m_parameters.Get());
    } else {
        confirmed = ShowEffectSheet(entry->clsid, this, kSheetCentred, kSheetCentred, LoadStringId(kPreviewOptionsTitle),
                                    {CLSID_PageCommon}, -1, m_parameters.Get()) != 0;
    }
    // Done even after Cancel: the text styles are loaded by slot and not from the parameter set,
    // so cancelling the sheet says nothing about whether they changed.
    LoadPresets();
    if (!confirmed) return;
    SetupSample();
    m_previewed = nullptr;
    if (m_preview->isChecked()) StartPreviewTimer(0);
}

// Decides the result and stores the dialog's state for next time. An effect row is the choice, no
// current row falls back to the preselected entry, and a group heading gives null.
void CSelectEffectDlg::accept() {
    if (const CEffectList::Entry* entry = EntryOf(m_tree->currentItem())) m_chosen = entry;
    else if (!m_tree->currentItem()) m_chosen = m_preselected;
    else m_chosen = nullptr;
    m_timer->stop();
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(kSelectEffectSection, "Preview", m_preview->isChecked() ? 1 : 0);
    // Saved before the removal below, so the profile keeps the preview parameters that the caller
    // does not receive.
    const std::vector<std::uint8_t> bytes = SaveParameterBlob(m_parameters.Get());
    if (!bytes.empty()) profile.WriteProfileBinary(kSelectEffectSection, "Effect Preview", bytes);
    // With no choice an empty string is stored, which the constructor reads as no effect to
    // select.
    profile.WriteProfileString(kSelectEffectSection, "Effect Preview Selected",
                               m_chosen ? GuidToString(m_chosen->clsid) : std::string());
    // Drops the parameters of class 1 among the preview names, so they do not travel on with the
    // chosen effect's settings.
    RemoveParametersOfClass(m_parameters.Get(), 1, GetPreviewParameterNames());
    QDialog::accept();
}

// Both accept and reject end here, so the placement is kept after OK and Cancel alike. It has to
// be saved before QDialog::done hides the dialog, because SavePlacement ignores a hidden one.
void CSelectEffectDlg::done(int result) {
    m_timer->stop();
    SavePlacement();
    QDialog::done(result);
}

void CSelectEffectDlg::RestorePlacement() {
    CWindowPlacement placement;
    // Without a saved placement the constructor's default size stands.
    if (!LoadDialogPlacement(kSelectEffectSection, placement)) return;
    QRect rect(QPoint(placement.normal.left, placement.normal.top),
               QSize(placement.normal.Width(), placement.normal.Height()));
    // A size saved smaller than the layout now needs is enlarged.
    rect.setSize(rect.size().expandedTo(minimumSizeHint()));
    // A place saved on a screen that is gone comes back onto this one.
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    // If no screen contains the centre, the parent's screen is used, or the primary one without a
    // parent.
    if (!screen) screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // MoveRectOntoScreen gets coordinates relative to the available area. With an area
        // starting at x = 1920, a left edge of 2000 is passed as 80, and 1920 is added back
        // afterwards.
        const CRectI moved = MoveRectOntoScreen({rect.left() - area.left(), rect.top() - area.top(),
                                                 rect.left() - area.left() + rect.width(),
                                                 rect.top() - area.top() + rect.height()},
                                                area.width(), area.height());
        // Takes over the position only; the size stays as computed above.
        rect.moveTo(moved.left + area.left(), moved.top + area.top());
    }
    setGeometry(rect);
    // Set after the geometry, so that leaving the maximized state returns to the saved rectangle.
    if (placement.showCmd == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void CSelectEffectDlg::SavePlacement() {
    // Only a dialog that was on the screen has a place worth keeping.
    if (!isVisible()) return;
    const bool maximized = isMaximized();
    // A maximized dialog stores its normal geometry, which keeps the size it should return to.
    const QRect rect = maximized ? normalGeometry() : geometry();
    CWindowPlacement placement;
    placement.showCmd = maximized ? kShowMaximized : kShowNormal;
    // The edges are computed from the width and height because QRect::right() is one less: left
    // 100 and width 620 give 720, not 719.
    placement.normal = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    SaveDialogPlacement(kSelectEffectSection, placement);
}

void CSelectEffectDlg::PlacePlayer() {
    // One pixel is left free on each side for the frame's border: a frame of 370 x 300 holds a
    // player of 368 x 298.
    if (m_player) m_player->GetWidget()->setGeometry(m_frame->rect().adjusted(1, 1, -1, -1));
}

void CSelectEffectDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlacePlayer();
    // The layout may give the frame its final size only after this handler, so place the player
    // again from the event loop. Passing this as context drops the call if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { PlacePlayer(); });
}

// --- CApplyEffectSettingsDlg --------------------------------------------------------

CApplyEffectSettingsDlg::CApplyEffectSettingsDlg(bool listNothing, QWidget* parent, const fs::path& folder)
    : QDialog(parent), m_folder(folder.empty() ? CElementTemplateListBox::GetTemplateFolder() : folder) {
    setObjectName(QStringLiteral("CApplyEffectSettingsDlg"));
    setWindowTitle(tr("Apply Effect Settings"));
    setSizeGripEnabled(true);
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(tr("&Available Settings:"), this);
    m_list = new CElementTemplateListBox(this);
    m_list->setObjectName(QStringLiteral("list1638"));
    m_list->setMinimumSize(180, 300);
    label->setBuddy(m_list);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_list, 1, 0);
    layout->addWidget(new QLabel(tr("Preview:"), this), 0, 1);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame1564"));
    static_cast<QFrame*>(m_frame)->setFrameShape(QFrame::StyledPanel);
    m_frame->setMinimumSize(360, 300);
    layout->addWidget(m_frame, 1, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    m_rename = new QPushButton(tr("&Rename..."), this);
    m_rename->setObjectName(QStringLiteral("button3"));
    m_delete = new QPushButton(tr("&Delete"), this);
    m_delete->setObjectName(QStringLiteral("button4"));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("button1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("button2"));
    buttons->addWidget(m_rename);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // Nothing is selected at first; OnSelChange enables these together once a file is.
    for (QPushButton* b : {m_ok, m_rename, m_delete}) b->setEnabled(false);

    connect(m_ok, &QPushButton::clicked, this, &CApplyEffectSettingsDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CApplyEffectSettingsDlg::reject);
    // Renaming changes the file's path, so the stored selection is read again.
    connect(m_rename, &QPushButton::clicked, this, [this] {
        m_list->RenameSelected();
        m_selected = m_list->GetSelectedPath();
    });
    connect(m_delete, &QPushButton::clicked, this, &CApplyEffectSettingsDlg::OnDelete);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CApplyEffectSettingsDlg::OnSelChange);

    m_player = CreateFlashPlayer(m_frame);
    if (m_player) {
        m_player->GetWidget()->setObjectName(QStringLiteral("player1237"));
        m_player->SetMovie(QStringLiteral("1"));
    }
    if (!listNothing) {
        // Keeps OnSelChange from extracting movies while the list is being filled and filtered.
        const QSignalBlocker block(m_list);
        // The filter below runs from the last row to the first, because taking a row out shifts
        // the ones after it. takeItem hands the item over, so it is deleted there.
        m_list->Fill(false, m_folder);
        // A file that is no settings file has no name to show.
        for (int i = m_list->count() - 1; i >= 0; --i)
            if (!StgIsStorageFile(m_list->GetItemPath(i))) delete m_list->takeItem(i);
        // The dialog opens without a selection, which matches the disabled buttons.
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
    resize(600, 420);
}

CApplyEffectSettingsDlg::~CApplyEffectSettingsDlg() { RemovePreviewFile(); }

void CApplyEffectSettingsDlg::RemovePreviewFile() { RemoveFile(m_previewFile); }

// Brings the buttons and the preview in line with the selected file. With a selection, the movie
// stored in the settings file is extracted to a temporary file and played; if that fails, the
// player is blanked and a warning is shown.
void CApplyEffectSettingsDlg::OnSelChange() {
    m_selected = m_list->GetSelectedPath();
    const bool any = !m_selected.empty();
    for (QPushButton* b : {m_ok, m_rename, m_delete}) b->setEnabled(any);
    if (!any) {
        if (m_player) m_player->SetMovie(QStringLiteral("1"));
        return;
    }
    // The path is about to be replaced, and the old movie would otherwise stay on disk.
    RemovePreviewFile();
    const fs::path file = GetUniqueFileName(nullptr, "~combeffect", "swf");
    if (!file.empty() && SUCCEEDED(ExtractDemoMovie(m_selected, file))) {
        m_previewFile = file;
        if (m_player) {
            m_player->Zoom(0);
            m_player->SetMovie(QStringLiteral("1"));
            m_player->SetMovie(QString::fromStdString(file.string()));
        }
        return;
    }
    std::error_code ignored;
    // Extraction may have failed halfway, and m_previewFile does not name this file, so it is
    // removed here.
    if (!file.empty()) fs::remove(file, ignored);
    if (m_player) m_player->SetMovie(QStringLiteral("1"));
    ShowMessage(LoadStringId(kPreviewFileFailed), MessageBoxType::Warning);
}

void CApplyEffectSettingsDlg::OnDelete() {
    m_list->DeleteSelected();
    // Called directly, so the stored path, the buttons and the preview are brought up to date even
    // if the list reports no selection change.
    OnSelChange();
}

void CApplyEffectSettingsDlg::accept() {
    // Read again from the list, so the result is the path as it stands now. With nothing selected
    // the dialog stays open.
    m_selected = m_list->GetSelectedPath();
    if (m_selected.empty()) return;
    QDialog::accept();
}

void CApplyEffectSettingsDlg::PlacePlayer() {
    if (m_player) m_player->GetWidget()->setGeometry(m_frame->rect().adjusted(1, 1, -1, -1));
}

void CApplyEffectSettingsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlacePlayer();
    // Placed a second time for the same reason as in the effect dialog: the frame may get its size
    // after this handler.
    QTimer::singleShot(0, this, [this] { PlacePlayer(); });
}
