#include "Tessel/ui/dialogs/play_sound_dialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <filesystem>
#include <stdexcept>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/ui/player/flash_player.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCreateTempFailedId = 173;
constexpr unsigned kWriteTempFailedId = 176;

// A name reserved by an exclusive create in the private temporary folder,
// or empty when that folder cannot be had or the name is not a file of
// ours.
std::string ReserveMovieFile() {
    fs::path folder;
    try {
        folder = GetPrivateTempDirectory();
    } catch (const std::exception&) {
        return {};
    }
    const std::string path = GetUniqueFileName(folder.c_str(), "~sound", "swf");
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::regular) return {};
    return path;
}

void RemoveFile(const QString& path) {
    if (path.isEmpty()) return;
    std::error_code ec;
    const fs::path file = path.toStdString();
    if (fs::is_regular_file(fs::symlink_status(file, ec))) fs::remove(file, ec);
}

}  // namespace

SoundProgress OnFrameChanged(int currentFrame, int n, int totalFrames) {
    SoundProgress out;
    if (currentFrame == -1 && totalFrames > 1) {
        out.currentFrame = n - 1;
        out.thumb = n - 1;
        return out;
    }
    out.currentFrame = n - 1;
    if (n == 1) {
        // Back at its first frame: the sound has played through.
        out.currentFrame = -1;
        out.ended = true;
    } else {
        out.thumb = n - 1;
    }
    return out;
}

CPlaySoundDialog::CPlaySoundDialog(CSoundElement& sound, float frameRate, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CPlaySoundDialog"));
    setWindowTitle(QString::fromStdString(sound.name));
    setFixedSize(315, 46);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("control%1").arg(int(kSliderId)));
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setGeometry(11, 11, 225, 24);
    m_slider->setRange(0, 0);
    m_stop = new QPushButton(tr("&Stop"), this);
    m_stop->setObjectName(QStringLiteral("control%1").arg(int(kStopId)));
    m_stop->setGeometry(242, 11, 63, 23);
    m_stop->setDefault(true);
    connect(m_stop, &QPushButton::clicked, this, &CPlaySoundDialog::OnStop);

    // Any move of the thumb by the user pauses the sound; the end of the
    // move plays on from the thumb's frame.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Qt repeats a press held beside the thumb with no action once the
        // thumb has come under the pointer: nothing moves.
        if (action == QAbstractSlider::SliderNoAction) return;
        if (m_player) m_player->StopPlay();
        if (m_slider->isSliderDown()) return;
        // A press held beside the thumb steps it again and again: the movie
        // goes where it stops, once, at the release.
        if (m_mouseHeld) {
            m_seekOnRelease = true;
            return;
        }
        QTimer::singleShot(0, this, &CPlaySoundDialog::EndTrack);
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_player) m_player->StopPlay();
    });
    connect(m_slider, &QSlider::sliderReleased, this, &CPlaySoundDialog::EndTrack);
    m_slider->installEventFilter(this);

    m_player = CreateFlashPlayer(this);
    if (!m_player) return;
    // Out of sight but not hidden: the web view behind the player stops
    // running a page it does not show, and the movie would not play.
    QWidget* view = m_player->GetWidget();
    view->setObjectName(QStringLiteral("control%1").arg(int(kPlayerId)));
    view->setGeometry(0, 0, 1, 1);
    view->setFocusPolicy(Qt::NoFocus);
    view->lower();
    m_player->SetLoop(false);
    m_player->SetFsCommandHandler(
        [this](const QString& command, const QString& arguments) { OnFsCommand(command, arguments); });

    const std::string path = ReserveMovieFile();
    if (path.empty()) {
        ShowMessage(LoadStringId(kCreateTempFailedId), MessageBoxType::Error);
        Release();
        return;
    }
    m_moviePath = QString::fromStdString(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = BuildSoundPreviewMovie(path, sound, frameRate);
    CSwfHeaderReader header;
    const bool read = built && header.ReadFile(path.c_str()) == 1;
    QApplication::restoreOverrideCursor();
    if (!read) {
        ShowMessage(LoadStringId(kWriteTempFailedId), MessageBoxType::Error);
        Release();
        return;
    }
    m_totalFrames = int(std::max<std::uint32_t>(header.frameCount, 1));
    m_player->SetMovie(m_moviePath);
    m_player->Play();
    m_slider->setRange(0, m_totalFrames - 1);
}

CPlaySoundDialog::~CPlaySoundDialog() { Release(); }

void CPlaySoundDialog::OnStop() { accept(); }

void CPlaySoundDialog::SetPosition(int frame) { m_slider->setValue(frame); }

void CPlaySoundDialog::EndTrack() {
    m_seekOnRelease = false;
    if (!m_player) return;
    m_seekFrame = m_slider->value();
    m_player->GotoFrame(m_seekFrame + 1);
    m_player->Play();
}

bool CPlaySoundDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_slider) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_mouseHeld = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_mouseHeld = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            if (!m_mouseHeld && m_seekOnRelease) QTimer::singleShot(0, this, &CPlaySoundDialog::EndTrack);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CPlaySoundDialog::OnFsCommand(const QString& command, const QString& arguments) {
    if (command != QLatin1String("OnFrameChanged") || !m_player) return;
    const SoundProgress progress = OnFrameChanged(m_currentFrame, arguments.trimmed().toInt(), m_totalFrames);
    m_currentFrame = progress.currentFrame;
    if (progress.ended) {
        m_player->StopPlay();
        OnStop();
        return;
    }
    if (progress.thumb < 0) return;
    // The player reports a frame a moment after it played it: reports of
    // what played before the user took the thumb still come while the thumb
    // is moved and after the movie was sent elsewhere. The thumb stays where
    // the user put it until the movie reports from there.
    if (m_slider->isSliderDown() || m_seekOnRelease) return;
    if (m_seekFrame >= 0) {
        if (progress.thumb < m_seekFrame || progress.thumb > m_seekFrame + kSeekReach) return;
        m_seekFrame = -1;
    }
    SetPosition(progress.thumb);
}

void CPlaySoundDialog::done(int result) {
    Release();
    QDialog::done(result);
}

void CPlaySoundDialog::Release() {
    if (m_player) {
        m_player->StopPlay();
        // Lets go of the file before it is deleted.
        m_player->SetMovie(QStringLiteral("1"));
        // Later: this may run inside the player's own command callback.
        QWidget* view = m_player->GetWidget();
        m_player = nullptr;
        view->deleteLater();
    }
    m_currentFrame = -1;
    RemoveFile(m_moviePath);
    m_moviePath.clear();
}
