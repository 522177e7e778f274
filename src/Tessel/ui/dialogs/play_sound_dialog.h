#pragma once
// CPlaySoundDialog: listens to a sound of the library. The sound is written
// into a small movie in the private temporary folder and played by an
// invisible player; the slider follows the frames the movie reports and
// seeks when dragged; the dialog closes itself once the movie is back at
// its first frame, or on Stop. The movie file is deleted however the dialog
// ends.
#include <QDialog>
#include <QString>

class CSoundElement;
class IFlashPlayer;
class QPushButton;
class QSlider;

// What a frame report does to the dialog's state.
struct SoundProgress {
    // Zero-based frame last reported; -1 before the first and after the end.
    int currentFrame = -1;
    // Where the thumb went (-1: it stays) and whether the sound is over.
    int thumb = -1;
    bool ended = false;
};
// The dialog's answer to "OnFrameChanged" with the one-based frame `n` in a
// movie of `totalFrames` frames.
SoundProgress OnFrameChanged(int currentFrame, int n, int totalFrames);

class CPlaySoundDialog : public QDialog {
    Q_OBJECT
public:
    enum { kPlayerId = 1001, kStopId = 1605, kSliderId = 1606 };
    // Writes the movie at the frame rate and starts playing it; when the
    // movie cannot be made, says so and the dialog is not worth showing
    // (IsReady() false).
    CPlaySoundDialog(CSoundElement& sound, float frameRate, QWidget* parent = nullptr);
    ~CPlaySoundDialog() override;

    bool IsReady() const { return m_player != nullptr; }
    // Closes the dialog as OK does.
    void OnStop();
    // Moves the slider's thumb to the zero-based frame.
    void SetPosition(int frame);
    // A command of the movie; only "OnFrameChanged" counts.
    void OnFsCommand(const QString& command, const QString& arguments);

    void done(int result) override;

    QSlider* Slider() const { return m_slider; }
    QPushButton* StopButton() const { return m_stop; }
    IFlashPlayer* Player() const { return m_player; }
    const QString& MoviePath() const { return m_moviePath; }
    int CurrentFrame() const { return m_currentFrame; }
    int TotalFrames() const { return m_totalFrames; }

protected:
    // Follows the mouse buttons held on the slider.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frames after the one the movie was sent to within which its first
    // report from there comes.
    static constexpr int kSeekReach = 2;

    // The end of the user's move: the movie plays on from the thumb's frame.
    void EndTrack();
    // Unloads the movie and deletes its file; safe to call again.
    void Release();

    IFlashPlayer* m_player = nullptr;
    QString m_moviePath;
    int m_currentFrame = -1;
    int m_totalFrames = 1;
    // The zero-based frame the movie was sent to, until it reports from
    // there; -1 otherwise.
    int m_seekFrame = -1;
    // A mouse button is held on the slider; a move of the thumb meanwhile
    // sends the movie there at the release.
    bool m_mouseHeld = false;
    bool m_seekOnRelease = false;
    QSlider* m_slider;
    QPushButton* m_stop;
};
