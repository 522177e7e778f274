/*
 * Builds the AVI settings dialog and keeps its widgets in step with a CAviSetupModel, which holds
 * the values and decides what is valid. Edits go from a widget's signal to the model; size values
 * come back through ShowSize, and button states through OnCodecChanged and OnSoundToggled. The
 * constructor fills the widgets from the model before it connects them, so filling sends nothing
 * back. OK asks the model for the settings and closes the dialog only if it gets them. The two Ask
 * functions at the end run the GIF and AVI dialogs for the exports.
 */
#include "Tessel/ui/dialogs/avi_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "platform/string_table.h"

namespace {

// String table ids of the two channel names.
constexpr unsigned kMonoText = 513;
constexpr unsigned kStereoText = 514;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Spaces around the number are allowed. Empty text, letters or a number too large for int all give
// 0, so the model gets a value for every keystroke.
int FieldValue(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    // A field that is not a number is out of range.
    return ok ? value : 0;
}

}  // namespace

// Every child gets the dialog as its parent, directly or through the layout, and is deleted with
// it; the pointers kept in members own nothing.
CAVISetupDlg::CAVISetupDlg(int width, int height, QWidget* parent) : QDialog(parent), m_model(width, height) {
    setWindowTitle(tr("AVI Settings"));
    auto* grid = new QGridLayout(this);
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("Width"));
    m_height = new QLineEdit(this);
    m_height->setObjectName(QStringLiteral("Height"));
    m_constrain = new CEBitmapBtn(this);
    m_constrain->setObjectName(QStringLiteral("Constrain"));
    m_constrain->setText(tr("Constrain"));
    m_constrain->setToolTip(tr("Constrain"));
    m_constrain->setAccessibleName(tr("Constrain"));
    m_constrain->LoadBitmaps(9006, 104);
    m_link = new QLabel(QStringLiteral("\u2195"), this);
    m_link->setObjectName(QStringLiteral("Link"));
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName(QStringLiteral("Reset"));
    grid->addWidget(new QLabel(tr("Width:"), this), 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(new QLabel(tr("Height:"), this), 1, 0);
    grid->addWidget(m_height, 1, 1);
    // Spans both size rows, so the arrow stands beside the pair of fields it links.
    grid->addWidget(m_link, 0, 2, 2, 1);
    grid->addWidget(m_constrain, 0, 3);
    grid->addWidget(reset, 1, 3);

    m_codec = new QComboBox(this);
    m_codec->setObjectName(QStringLiteral("VideoCodec"));
    // The list keeps the model's order, since a row's index is what SelectCodec receives and
    // GetCodecIndex returns.
    for (const CAviCodec& codec : m_model.GetCodecs()) m_codec->addItem(Text(codec.description), codec.fourCC);
    m_configure = new QPushButton(tr("Confi&gure..."), this);
    m_configure->setObjectName(QStringLiteral("Configure"));
    m_about = new QPushButton(tr("&About..."), this);
    m_about->setObjectName(QStringLiteral("About"));
    auto* codecLabel = new QLabel(tr("&Video codec:"), this);
    codecLabel->setBuddy(m_codec);
    grid->addWidget(codecLabel, 2, 0);
    grid->addWidget(m_codec, 2, 1, 1, 2);
    grid->addWidget(m_configure, 3, 1);
    grid->addWidget(m_about, 3, 2);

    m_sound = new QCheckBox(tr("Enable sound (in mp3 format)"), this);
    m_sound->setObjectName(QStringLiteral("EnableSound"));
    grid->addWidget(m_sound, 4, 0, 1, 4);
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("Channel"));
    // Mono must stay first and stereo second: the row number itself is the model's channel value.
    m_channel->addItem(Text(LoadStringId(kMonoText)));
    m_channel->addItem(Text(LoadStringId(kStereoText)));
    m_sampleRate = new QComboBox(this);
    m_sampleRate->setObjectName(QStringLiteral("SampleRate"));
    // Rows follow the model's table, as the model is given the index and not the rate; the bit
    // rates below work the same way.
    for (const char* rate : CAviSetupModel::kSampleRates) m_sampleRate->addItem(QString::fromLatin1(rate));
    m_bitRate = new QComboBox(this);
    m_bitRate->setObjectName(QStringLiteral("BitRate"));
    for (int rate : CAviSetupModel::kBitRates) m_bitRate->addItem(QString::number(rate));
    auto* channelLabel = new QLabel(tr("&Channel:"), this);
    auto* rateLabel = new QLabel(tr("&Sample rate:"), this);
    auto* hz = new QLabel(tr("Hz"), this);
    auto* bitLabel = new QLabel(tr("&Bit rate:"), this);
    auto* kbps = new QLabel(tr("kbps"), this);
    // A label's mnemonic focuses its field.
    channelLabel->setBuddy(m_channel);
    rateLabel->setBuddy(m_sampleRate);
    bitLabel->setBuddy(m_bitRate);
    grid->addWidget(channelLabel, 5, 0);
    grid->addWidget(m_channel, 5, 1);
    grid->addWidget(rateLabel, 6, 0);
    grid->addWidget(m_sampleRate, 6, 1);
    grid->addWidget(hz, 6, 2);
    grid->addWidget(bitLabel, 7, 0);
    grid->addWidget(m_bitRate, 7, 1);
    grid->addWidget(kbps, 7, 2);
    // The labels and units are listed with their fields so that the whole group turns grey
    // together when sound is off. A new sound widget has to be added here to follow the check box.
    m_soundControls = {channelLabel, m_channel, rateLabel, m_sampleRate, hz, bitLabel, m_bitRate, kbps};
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 8, 0, 1, 4);

    // From here the widgets take the model's starting values. None of the signals is connected
    // yet, so no handler runs by accident while some fields are still empty.
    m_constrain->SetCheck(m_model.Size().IsConstrained());
    m_link->setVisible(m_model.Size().IsConstrained());
    ShowSize();
    m_codec->setCurrentIndex(m_model.GetCodecIndex());
    m_sound->setChecked(m_model.IsSoundEnabled());
    m_channel->setCurrentIndex(m_model.GetChannel());
    m_sampleRate->setCurrentIndex(m_model.GetSampleRate());
    m_bitRate->setCurrentIndex(m_model.GetBitRateIndex());
    // Called by hand because the signals are not connected yet; without these two calls the
    // buttons and sound fields would not show the right enabled state at first.
    OnCodecChanged(m_codec->currentIndex());
    OnSoundToggled(m_sound->isChecked());

    // QLineEdit has no signal for gaining focus, so both focus events are caught in eventFilter.
    m_width->installEventFilter(this);
    m_height->installEventFilter(this);
    // textEdited fires for the user's typing only, not for setText, so ShowSize can write the
    // fields without the values coming back as edits.
    connect(m_width, &QLineEdit::textEdited, this, [this] { m_model.Size().EditWidth(FieldValue(m_width)); });
    connect(m_height, &QLineEdit::textEdited, this, [this] { m_model.Size().EditHeight(FieldValue(m_height)); });
    // The model flips the state, and the button and arrow are then set from it, so that the three
    // can't disagree. ShowSize follows because the sizes may have changed with the switch.
    connect(m_constrain, &QAbstractButton::clicked, this, [this] {
        m_model.Size().ToggleConstrain();
        m_constrain->SetCheck(m_model.Size().IsConstrained());
        m_constrain->update();
        m_link->setVisible(m_model.Size().IsConstrained());
        ShowSize();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        m_model.Size().Reset();
        ShowSize();
    });
    // The signal passes the new row, or -1 when the box has no selection; the index reaches the
    // model unchanged.
    connect(m_codec, &QComboBox::currentIndexChanged, this, &CAVISetupDlg::OnCodecChanged);
    connect(m_sound, &QCheckBox::toggled, this, &CAVISetupDlg::OnSoundToggled);
    connect(m_about, &QPushButton::clicked, this, &CAVISetupDlg::OnAbout);
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.SetChannel(i); });
    connect(m_sampleRate, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.SetSampleRate(i); });
    connect(m_bitRate, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.SetBitRateIndex(i); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CAVISetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAVISetupDlg::reject);
}

// Always writes both fields, as a change to one size may alter the other. It replaces the text and
// moves the cursor, so it is not called while the user types, only on leaving a field, on Reset
// and on Constrain.
void CAVISetupDlg::ShowSize() {
    m_width->setText(QString::number(m_model.Size().GetWidth()));
    m_height->setText(QString::number(m_model.Size().GetHeight()));
}

// The codec must be selected first, since both answers below are about the model's current codec.
void CAVISetupDlg::OnCodecChanged(int index) {
    m_model.SelectCodec(index);
    m_configure->setEnabled(m_model.CanConfigure());
    m_about->setEnabled(m_model.CanShowAbout());
}

// Disabling leaves the chosen channel and rates as they are, so they are back when sound is turned
// on again.
void CAVISetupDlg::OnSoundToggled(bool on) {
    m_model.EnableSound(on);
    for (QWidget* control : m_soundControls) control->setEnabled(on);
}

// Asks the model again, so a call without the button does nothing for a codec with no about text.
void CAVISetupDlg::OnAbout() {
    if (m_model.CanShowAbout()) ShowMessage(m_model.GetAboutText(), MessageBoxType::Information);
}

// Tells the model which size field is being edited. The watched objects are compared by pointer,
// and events of other objects or kinds fall through untouched.
bool CAVISetupDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool width = watched == m_width;
    if ((width || watched == m_height) && event->type() == QEvent::FocusIn) {
        if (width)
            m_model.Size().FocusWidth();
        else
            m_model.Size().FocusHeight();
    } else if ((width || watched == m_height) && event->type() == QEvent::FocusOut) {
        if (width)
            m_model.Size().LeaveWidth();
        else
            m_model.Size().LeaveHeight();
        // Shows what the model made of the typed value. Until the focus leaves, the field keeps
        // the raw text: after "abc" the model was given 0, and only this line replaces the letters
        // with a number.
        ShowSize();
    }
    // The event is passed on, not consumed; returning true would keep the field from handling its
    // own focus, such as showing the cursor.
    return QDialog::eventFilter(watched, event);
}

// Replaces the plain closing of QDialog, so that a refused value leaves the dialog open with
// everything typed still there.
void CAVISetupDlg::accept() {
    // The fields hold what was typed last, also without leaving them.
    std::string message;
    // On a refusal the model returns no settings and its reason in `message`; m_settings is then
    // empty, also if an earlier call had filled it.
    m_settings = m_model.Accept(message);
    if (!m_settings) {
        ShowMessage(message, MessageBoxType::Warning);
        return;
    }
    QDialog::accept();
}

// exec blocks until the dialog closes. Cancel gives nullopt, which tells the caller that there are
// no settings to export with.
std::optional<CGifSettings> CQtBitmapExportDialogs::AskGifSettings(int movieWidth, int movieHeight) {
    CGIFSetupDlg dialog(movieWidth, movieHeight, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return CGifSettings{dialog.GetWidth(), dialog.GetHeight(), dialog.GetDither()};
}

std::optional<CAviSettings> CQtBitmapExportDialogs::AskAviSettings(int movieWidth, int movieHeight) {
    CAVISetupDlg dialog(movieWidth, movieHeight, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The settings are copied into the return value before the local dialog, which owns them, is
    // destroyed.
    return dialog.GetSettings();
}
