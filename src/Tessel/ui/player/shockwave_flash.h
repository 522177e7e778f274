#pragma once
// CShockwaveFlash: the movie player, a web view showing the bundled player
// page from the loopback server. The movie's FSCommand calls come back over
// a web channel, its traces from the page's console. A movie never
// navigates the page: http and https links open in the desktop's browser,
// mailto addresses in its mail program, every other address is refused.
// CShockwaveFlashEx hands the mouse input it receives to its parent, in the
// parent's coordinates.
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <string>

#include "Tessel/ui/player/flash_player.h"

class QWebChannel;
class CPlayerBridge;

// Before the application object exists: the web engine's settings. The
// sandbox goes off only when running as root, which is said on stderr.
void PrepareWebEngine();

// Whether a link the movie follows goes to the desktop: http and https
// addresses with a host, and mailto addresses; false for anything else
// (refused).
bool IsExternalLink(const QUrl& url);

// The player page's text: the player script, the web channel and the
// calls the program makes.
std::string PlayerPageText();

class CPlayerPage : public QWebEnginePage {
    Q_OBJECT
public:
    CPlayerPage(QObject* parent);
    // Hands the links IsExternalLink lets through to the desktop; tests put a
    // recorder here.
    using LinkOpener = std::function<void(const QUrl& url)>;
    void SetLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }
    void SetPageUrl(const QUrl& url) { m_pageUrl = url; }

signals:
    void consoleLine(const QString& text);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl m_pageUrl;
    LinkOpener m_openLink;
};

class CShockwaveFlash : public QWebEngineView, public IFlashPlayer {
    Q_OBJECT
public:
    CShockwaveFlash(IMovieServer* server, QWidget* parent = nullptr);
    ~CShockwaveFlash() override;

    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override;
    QString GetMovie() const override { return m_movie; }
    void Play() override;
    void StopPlay() override;
    void SetLoop(bool loop) override;
    void SetBackgroundColor(std::uint32_t color) override;
    void SetScaleMode(int mode) override;
    void SetMenu(bool menu) override;
    void Zoom(int percent) override;
    void TGotoLabel(const QString& target, const QString& label) override;
    void GotoFrame(int frame) override;
    void SetFsCommandHandler(FsCommandHandler handler) override;
    void SetTraceHandler(TraceHandler handler) override { m_onTrace = std::move(handler); }
    CPlayerPage* GetPlayerPage() const { return m_page; }
    // True once the page has loaded (calls made before wait for it).
    bool IsPageReady() const { return m_ready; }

signals:
    void fsCommand(const QString& command, const QString& arguments);
    void traced(const QString& line);
    void movieLoaded(bool ok);

private:
    friend class CPlayerBridge;
    void Call(const QString& script);
    void OnConsoleLine(const QString& text);
    void OnFsCommand(const QString& command, const QString& arguments);

    IMovieServer* m_server;
    CPlayerPage* m_page;
    QWebChannel* m_channel;
    CPlayerBridge* m_bridge;
    QString m_movie;
    std::string m_movieName;
    QString m_movieUrl;
    bool m_ready = false;
    QStringList m_pendingCalls;
    FsCommandHandler m_onFsCommand;
    TraceHandler m_onTrace;
};

class CShockwaveFlashEx : public CShockwaveFlash {
    Q_OBJECT
public:
    using CShockwaveFlash::CShockwaveFlash;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
};

// Maps a mouse or wheel event on the player to the same event for its
// parent, in the parent's coordinates; false for any other event.
bool ForwardMouseToParent(QWidget* player, QEvent* event);
