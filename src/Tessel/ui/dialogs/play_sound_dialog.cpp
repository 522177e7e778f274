#include "Tessel/ui/dialogs/play_sound_dialog.h"

#include <QApplication>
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
    auto endTrack = [this] {
        if (!m_player) return;
        m_player->GotoFrame(m_slider->value() + 1);
        m_player->Play();
    };
    connect(m_slider, &QSlider::actionTriggered, this, [this, endTrack](int) {
        if (m_player) m_player->StopPlay();
        if (!m_slider->isSliderDown()) QTimer::singleShot(0, this, endTrack);
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_player) m_player->StopPlay();
    });
    connect(m_slider, &QSlider::sliderReleased, this, endTrack);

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

void CPlaySoundDialog::OnFsCommand(const QString& command, const QString& arguments) {
    if (command != QLatin1String("OnFrameChanged") || !m_player) return;
    const SoundProgress progress = OnFrameChanged(m_currentFrame, arguments.trimmed().toInt(), m_totalFrames);
    m_currentFrame = progress.currentFrame;
    if (progress.thumb >= 0) SetPosition(progress.thumb);
    if (progress.ended) {
        m_player->StopPlay();
        OnStop();
    }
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
