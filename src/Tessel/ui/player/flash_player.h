#pragma once
// The movie player as the windows that show a movie see it: the calls the
// program makes (load a movie, play, stop, loop, background colour, scale
// mode, context menu, zoom, go to a label) and the movie's FSCommand and
// trace output coming back. CShockwaveFlash plays through the bundled
// player; tests install a recording fake through the factory.
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

class IFlashPlayer {
public:
    virtual ~IFlashPlayer() = default;
    virtual QWidget* GetWidget() = 0;
    // The movie file to play; "1" (or empty) unloads the movie.
    virtual void SetMovie(const QString& path) = 0;
    virtual QString GetMovie() const = 0;
    virtual void Play() = 0;
    virtual void StopPlay() = 0;
    virtual void SetLoop(bool loop) = 0;
    // 0xRRGGBB.
    virtual void SetBackgroundColor(std::uint32_t color) = 0;
    // 0 show all, 1 no border, 2 exact fit, 3 no scale.
    virtual void SetScaleMode(int mode) = 0;
    virtual void SetMenu(bool menu) = 0;
    // 0 shows the whole movie again.
    virtual void Zoom(int percent) = 0;
    virtual void TGotoLabel(const QString& target, const QString& label) = 0;
    // Plays on from the one-based frame of the movie loaded. The bundled
    // player cannot jump by itself: it loads the movie again with the frame
    // in the variable "tesselSeek", which only movies built to read it
    // (the sound preview) follow; any other movie starts from its first
    // frame.
    virtual void GotoFrame(int frame) = 0;
    // The movie's FSCommand (command, arguments) and trace lines.
    using FsCommandHandler = std::function<void(const QString& command, const QString& arguments)>;
    using TraceHandler = std::function<void(const QString& line)>;
    virtual void SetFsCommandHandler(FsCommandHandler handler) = 0;
    virtual void SetTraceHandler(TraceHandler handler) = 0;
};

// The files the player page and its movies are served from.
class IMovieServer {
public:
    virtual ~IMovieServer() = default;
    // Starts serving; false when no port could be had.
    virtual bool Start() = 0;
    // Serves the file under the name and returns its address.
    virtual QString Register(const std::string& name, const std::string& filePath) = 0;
    virtual void Unregister(const std::string& name) = 0;
};

// Makes a player as a child of the parent (null when none can be made).
// Process-wide for now: players are also made in windows of their own (the
// sound preview of the resource lists, opened without a parent) with no
// window up their chain to ask, and this layer sits below the window
// services of the controls.
using FlashPlayerFactory = std::function<IFlashPlayer*(QWidget* parent)>;
// Process-wide: players are made by controls, dialogs, the resources and
// shell windows and the timeline, which cannot reach the main frame's
// preview server; the main frame installs the factory when it is made.
void SetFlashPlayerFactory(FlashPlayerFactory factory);
IFlashPlayer* CreateFlashPlayer(QWidget* parent);
