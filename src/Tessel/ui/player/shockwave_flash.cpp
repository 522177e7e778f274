/*
 * Plays a movie in a web view by writing an HTML page to a private file, serving it through the
 * movie server and steering it with short scripts. Calls go out through Call, which queues them
 * until the page's web channel connects and CPlayerBridge::ready runs them in order. FSCommands
 * and load results return over that bridge, while traces return as marked console messages.
 * Options such as scale or background are only stored in the page and are read by the next
 * tessel.load, so they have to be set before SetMovie. Navigation is refused apart from the page
 * itself, and accepted links go to the link opener.
 */
#include "Tessel/ui/player/shockwave_flash.h"

#include <QApplication>
#include <QChildEvent>
#include <QDesktopServices>
#include <QFile>
#include <QMouseEvent>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/folders.h"

void PrepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium will not start as root with its sandbox on. A variable that is already set is left
    // alone and nothing is printed. The engine reads the environment when it starts, so this has
    // to run earlier.
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        std::fputs("Tavisto: running as root, the movie player's sandbox is switched off.\n", stderr);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
}

bool IsExternalLink(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    // An address to write to, nothing more: "mailto:" with a recipient and
    // no authority part.
    return scheme == QLatin1String("mailto") && url.host().isEmpty() && !url.path().isEmpty();
}

std::string PlayerPageText() {
    // The order inside the page matters: the console wrapper and RufflePlayer.config come before
    // ruffle.js, which picks the configuration up when it loads, and the channel is opened last,
    // once the tessel functions exist for the queued calls. tessel.load drops the old player,
    // builds a new one and copies tessel.options into its configuration, so a later tessel.set
    // does not reach a movie already loaded. The ruffle.js address is relative and so is asked of
    // the server that delivered the page.
    return R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Player</title>
<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#ffffff}#stage{width:100%;height:100%}</style>
<script>
// The movie's traces come through the player's log adapter; they are
// handed on as console lines of their own.
(function () {
  var log = console.log.bind(console);
  ["log", "info", "debug"].forEach(function (name) {
    var original = console[name].bind(console);
    console[name] = function () {
      var first = arguments[0];
      if (typeof first === "string" && first.indexOf("log_adapter.rs") >= 0) {
        log("\u0001trace\u0001" + first.replace(/^[^]*?log_adapter\.rs:\d+(%c)? ?/, ""));
        return;
      }
      original.apply(null, arguments);
    };
  });
})();
window.RufflePlayer = window.RufflePlayer || {};
// Networking stays at "all": "internal" also keeps the movie's FSCommands
// from the page. The movie's links go ahead as navigation requests, which
// the program catches: the page itself never navigates.
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off",
  logLevel: "info", warnOnUnsupportedContent: false, openUrlMode: "allow", allowNetworking: "all" };
</script>
<script src="ruffle/ruffle.js"></script>
<script>
var tessel = { player: null, bridge: null, options: { scale: "showAll", contextMenu: "on", allowScriptAccess: false } };
tessel.unload = function () {
  document.getElementById("stage").innerHTML = "";
  tessel.player = null;
};
tessel.load = function (url, parameters) {
  tessel.unload();
  if (!url) return;
  var player = window.RufflePlayer.newest().createPlayer();
  player.style.width = "100%";
  player.style.height = "100%";
  document.getElementById("stage").appendChild(player);
  // On a software renderer the player offers a notice about the browser's
  // hardware acceleration over the movie once the pointer comes over it;
  // the program's player is no browser, and the notice hides the movie.
  if (player.shadowRoot) {
    var quiet = document.createElement("style");
    quiet.textContent = "#hardware-acceleration-modal { display: none !important; }";
    player.shadowRoot.appendChild(quiet);
  }
  tessel.player = player;
  var api = typeof player.ruffle === "function" ? player.ruffle() : player;
  var onCommand = function (command, args) {
    if (tessel.bridge) tessel.bridge.fsCommand(String(command), String(args));
    return true;
  };
  if (typeof api.addFSCommandHandler === "function") api.addFSCommandHandler(onCommand);
  else player.onFSCommand = onCommand;
  var config = { url: url };
  for (var key in tessel.options) config[key] = tessel.options[key];
  if (parameters) config.parameters = parameters;
  api.load(config).then(function () { if (tessel.bridge) tessel.bridge.loaded(true); },
                        function () { if (tessel.bridge) tessel.bridge.loaded(false); });
};
tessel.play = function () {
  if (!tessel.player) return;
  var api = typeof tessel.player.ruffle === "function" ? tessel.player.ruffle() : tessel.player;
  if (typeof api.resume === "function") api.resume(); else if (typeof api.play === "function") api.play();
};
tessel.stop = function () {
  if (!tessel.player) return;
  var api = typeof tessel.player.ruffle === "function" ? tessel.player.ruffle() : tessel.player;
  if (typeof api.suspend === "function") api.suspend(); else if (typeof api.pause === "function") api.pause();
};
tessel.set = function (key, value) { tessel.options[key] = value; };
new QWebChannel(qt.webChannelTransport, function (channel) { tessel.bridge = channel.objects.bridge; tessel.bridge.ready(); });
</script></head>
<body><div id="stage"></div></body></html>
)";
}

// The page's way back into the player.
class CPlayerBridge : public QObject {
    Q_OBJECT
public:
    // Registered with the channel as "bridge", so the page's script can call the Q_INVOKABLE
    // methods; their names must match those used in PlayerPageText. The player is also the QObject
    // parent, so m_player outlives this object.
    explicit CPlayerBridge(CShockwaveFlash* player) : QObject(player), m_player(player) {}
    Q_INVOKABLE void fsCommand(const QString& command, const QString& arguments) { m_player->OnFsCommand(command, arguments); }
    Q_INVOKABLE void loaded(bool ok) { emit m_player->movieLoaded(ok); }
    Q_INVOKABLE void ready() {
        m_player->m_ready = true;
        // m_ready is set first, so calls made from here on go straight to the page. The list is
        // taken out whole and replayed in the order it was filled, which keeps a tessel.set ahead
        // of the tessel.load that depends on it.
        QStringList calls = std::move(m_player->m_pendingCalls);
        m_player->m_pendingCalls.clear();
        for (const QString& call : calls) m_player->page()->runJavaScript(call);
    }

private:
    CShockwaveFlash* m_player;
};

namespace {
// Addresses of schemes the web engine does not load itself (mailto and the
// like) come to the page's navigation check too, clicked or not: that check
// decides what leaves the player.
void RouteEveryLinkToThePage(QWebEnginePage* page) {
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
}
}  // namespace

CPlayerPage::CPlayerPage(QObject* parent) : QWebEnginePage(parent) {
    m_openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    RouteEveryLinkToThePage(this);
}

// Returning false stops the navigation in the view; a link is handed over as a side effect of the
// refusal. A clicked link to the page's own address is refused too, since following it would
// reload the page and lose the movie. Requests from subframes are dropped without reaching the
// link opener.
bool CPlayerPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Only the player page itself loads here.
    if (isMainFrame && url == m_pageUrl && type != NavigationTypeLinkClicked) return true;
    if (!isMainFrame) return false;
    if (IsExternalLink(url) && m_openLink) m_openLink(url);
    return false;
}

namespace {
// A window the movie asked for: its first address goes the way of a link.
class CLinkCatcher : public QWebEnginePage {
public:
    explicit CLinkCatcher(CPlayerPage* owner) : QWebEnginePage(owner) { RouteEveryLinkToThePage(this); }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (IsExternalLink(url) && m_openLink) m_openLink(url);
        // One request is all this page is for. Deletion is deferred because the engine is still
        // inside a call on this object.
        deleteLater();
        return false;
    }
    CPlayerPage::LinkOpener m_openLink;
};
}  // namespace

QWebEnginePage* CPlayerPage::createWindow(WebWindowType) {
    auto* catcher = new CLinkCatcher(this);
    // The opener is copied now, so a later SetLinkOpener affects only windows created after it.
    catcher->m_openLink = m_openLink;
    return catcher;
}

void CPlayerPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
    // Every message is passed on unfiltered; OnConsoleLine picks out the traces.
    emit consoleLine(message);
}

CShockwaveFlash::CShockwaveFlash(IMovieServer* server, QWidget* parent) : QWebEngineView(parent), m_server(server) {
    setObjectName(QStringLiteral("CShockwaveFlash"));
    m_page = new CPlayerPage(this);
    // Without this, a movie's sound would wait for a click in the view, although movies are set to
    // start by themselves.
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_channel = new QWebChannel(this);
    m_bridge = new CPlayerBridge(this);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    m_page->setWebChannel(m_channel);
    // The page creates a QWebChannel but has no script tag for the class. It is injected at
    // document creation, before the page's own scripts, and in the main world, where those scripts
    // can see it. If it were missing, ready() would never be called and the calls would stay
    // queued.
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelScript.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        m_page->scripts().insert(script);
    }
    connect(m_page, &CPlayerPage::consoleLine, this, &CShockwaveFlash::OnConsoleLine);
    setPage(m_page);

    // The page lives beside the other private files, served with the player.
    if (m_server && m_server->Start()) {
        std::filesystem::path file = GetPrivateTempDirectory() / "player.htm";
        ReplaceFileContents(file.string(), PlayerPageText());
        QUrl url(m_server->Register("player.htm", file.string()));
        // The address has to be known before load(), because acceptNavigationRequest lets through
        // only a main-frame request equal to it.
        m_page->SetPageUrl(url);
        m_page->load(url);
    }
}

CShockwaveFlash::~CShockwaveFlash() {
    // The server is not owned and is used here, so it must outlive the player. Only the movie is
    // withdrawn; "player.htm" stays registered.
    if (m_server && !m_movieName.empty()) m_server->Unregister(m_movieName);
}

void CShockwaveFlash::Call(const QString& script) {
    if (m_ready) page()->runJavaScript(script);
    else m_pendingCalls.push_back(script);
}

namespace {
// Makes a double-quoted JavaScript literal. Backslashes are doubled first; done later, that step
// would also double the ones added for quotes and line ends. For example, a"b\c becomes "a\"b\\c".
// A "</" turns into "<\/", which a script reads back as the same text.
QString JsString(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    quoted.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}  // namespace

void CShockwaveFlash::SetFsCommandHandler(FsCommandHandler handler) {
    m_onFsCommand = std::move(handler);
    // The player hands a movie's FSCommands to the page only with script
    // access, which only a window that acts on them turns on.
    Call(QStringLiteral("tessel.set(\"allowScriptAccess\", %1)").arg(m_onFsCommand ? "true" : "false"));
}

void CShockwaveFlash::SetMovie(const QString& path) {
    // The previous file stops being served before the new one is registered, so a player has at
    // most one movie on the server. GetMovie returns the path as given, even "1".
    if (m_server && !m_movieName.empty()) m_server->Unregister(m_movieName);
    m_movieName.clear();
    m_movieUrl.clear();
    m_movie = path;
    if (path.isEmpty() || path == QLatin1String("1") || !m_server) {
        Call(QStringLiteral("tessel.load(null)"));
        return;
    }
    // The counter is shared by all players in the process, so names do not collide between them:
    // movie1.swf, movie2.swf and so on, with a new name even when the same file is set again. It
    // is not guarded, so calls belong on the UI thread.
    static int serial = 0;
    m_movieName = "movie" + std::to_string(++serial) + ".swf";
    QString url = m_server->Register(m_movieName, path.toStdString());
    m_movieUrl = url;
    Call(QStringLiteral("tessel.load(%1)").arg(JsString(url)));
}

void CShockwaveFlash::Play() { Call(QStringLiteral("tessel.play()")); }

void CShockwaveFlash::StopPlay() { Call(QStringLiteral("tessel.stop()")); }

// The bundled player has no loop switch of its own: movies loop as their
// last frame says.
void CShockwaveFlash::SetLoop(bool) {}

void CShockwaveFlash::SetBackgroundColor(std::uint32_t color) {
    // The mask drops a top byte, and the padding keeps six digits: 0xFF gives "#0000ff" and
    // 0x12FF8000 gives "#ff8000".
    Call(QStringLiteral("tessel.set(\"backgroundColor\", \"#%1\")").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

void CShockwaveFlash::SetScaleMode(int mode) {
    // The order is the mode number of IFlashPlayer::SetScaleMode. A number outside 0 to 3 leaves
    // the stored option as it was.
    static const char* const modes[] = {"showAll", "noBorder", "exactFit", "noScale"};
    if (mode < 0 || mode > 3) return;
    Call(QStringLiteral("tessel.set(\"scale\", \"%1\")").arg(QLatin1String(modes[mode])));
}

void CShockwaveFlash::SetMenu(bool menu) {
    Call(QStringLiteral("tessel.set(\"contextMenu\", \"%1\")").arg(menu ? QStringLiteral("on") : QStringLiteral("off")));
}

// The player always shows the whole movie; Zoom(0) asks for just that.
void CShockwaveFlash::Zoom(int) {}

// The bundled player offers no call to go to a label from outside.
void CShockwaveFlash::TGotoLabel(const QString&, const QString&) {}

void CShockwaveFlash::GotoFrame(int frame) {
    // m_movieUrl is empty before the first movie and after an unload, so there is nothing to
    // reload then. The movie keeps its registration and address; frame 12 is sent as tesselSeek
    // "12".
    if (m_movieUrl.isEmpty() || frame < 1) return;
    Call(QStringLiteral("tessel.load(%1, { tesselSeek: \"%2\" })").arg(JsString(m_movieUrl)).arg(frame));
}

void CShockwaveFlash::OnConsoleLine(const QString& text) {
    // The marker must stay identical to the one the page's console wrapper writes. The wrapper has
    // already cut the text up to the log position, so "log_adapter.rs:12 hello" arrives as the
    // marker followed by "hello".
    static const QString marker = QStringLiteral("\u0001trace\u0001");
    if (!text.startsWith(marker)) return;
    QString line = text.mid(marker.size());
    emit traced(line);
    if (m_onTrace) m_onTrace(line);
}

void CShockwaveFlash::OnFsCommand(const QString& command, const QString& arguments) {
    emit fsCommand(command, arguments);
    if (m_onFsCommand) m_onFsCommand(command, arguments);
}

bool ForwardMouseToParent(QWidget* player, QEvent* event) {
    QWidget* parent = player ? player->parentWidget() : nullptr;
    if (!parent) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPointF global = mouse->globalPosition();
        // The local position is worked out from the global one, so it is right whichever child
        // widget got the event. With the player at (10, 20) in its parent, a press at (5, 5) on
        // the player reaches the parent at (15, 25).
        QPointF local = parent->mapFromGlobal(global);
        QMouseEvent copy(mouse->type(), local, global, mouse->button(), mouse->buttons(), mouse->modifiers());
        QApplication::sendEvent(parent, &copy);
        // sendEvent delivers before it returns, so a copy on the stack is enough. The result is
        // true even if the parent ignored the event.
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPointF global = wheel->globalPosition();
        QWheelEvent copy(parent->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted());
        QApplication::sendEvent(parent, &copy);
        return true;
    }
    default: return false;
    }
}

// The web view draws into a child widget that receives the input.
void CShockwaveFlashEx::childEvent(QChildEvent* event) {
    CShockwaveFlash::childEvent(event);
    // Input goes to the child, not to this widget, so the filter has to sit on the child. Only
    // direct child widgets are covered.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
}

bool CShockwaveFlashEx::eventFilter(QObject* watched, QEvent* event) {
    // This widget is passed rather than watched, whose parent would be the player itself.
    // Returning true ends the event here, so the web view does not see forwarded mouse input;
    // without a parent it goes on as usual.
    if (ForwardMouseToParent(this, event)) return true;
    return CShockwaveFlash::eventFilter(watched, event);
}

#include "shockwave_flash.moc"
