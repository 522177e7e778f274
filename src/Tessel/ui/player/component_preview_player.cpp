#include "Tessel/ui/player/component_preview_player.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QXmlStreamReader>

#include <chrono>
#include <system_error>

#include "Tessel/ui/player/shockwave_flash.h"

namespace {

// Nesting beyond this is no request the program makes.
constexpr int kMaxDepth = 64;
// Frames the page shows after a call before the picture is taken.
constexpr int kFramesAfterCall = 3;
// The player runs the movie's frames, its scripts, and draws what a call
// changed, at the movie's own rate (12 a second for the shipped previews),
// not at the page's quicker one: the waits after loading and after a call
// last this many of the movie's frames too.
constexpr int kMovieFramesWaited = 2;

// A script expression: the milliseconds of the movie frames the waits last
// (a movie slower than one frame a second counts as one).
QString MovieFramesMs() {
    return QStringLiteral("(%1 * 1000 / Math.max(tessel.player && tessel.player.metadata &&"
                          " tessel.player.metadata.frameRate > 0 ? tessel.player.metadata.frameRate : 24, 1))")
        .arg(kMovieFramesWaited);
}

std::optional<QJsonValue> ReadValue(QXmlStreamReader& xml, int depth);

// The <property id="..."> children of an array or object, the reader on
// the container's start element.
bool ReadProperties(QXmlStreamReader& xml, int depth, QJsonArray* array, QJsonObject* object) {
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("property")) return false;
        const QString id = xml.attributes().value(QLatin1String("id")).toString();
        if (!xml.readNextStartElement()) return false;
        std::optional<QJsonValue> value = ReadValue(xml, depth + 1);
        if (!value) return false;
        if (array) array->append(*value);
        if (object) object->insert(id, *value);
        // The end of the property itself.
        xml.skipCurrentElement();
    }
    return !xml.hasError();
}

// One value, the reader on its start element; ends on its end element.
std::optional<QJsonValue> ReadValue(QXmlStreamReader& xml, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const QStringView name = xml.name();
    if (name == QLatin1String("string")) {
        QString text = xml.readElementText();
        if (xml.hasError()) return std::nullopt;
        return QJsonValue(text);
    }
    if (name == QLatin1String("number")) {
        bool ok = false;
        const double number = xml.readElementText().trimmed().toDouble(&ok);
        if (xml.hasError()) return std::nullopt;
        // The player reads what is no number as NaN, which JSON cannot hold.
        return ok ? QJsonValue(number) : QJsonValue();
    }
    if (name == QLatin1String("array")) {
        QJsonArray items;
        if (!ReadProperties(xml, depth, &items, nullptr)) return std::nullopt;
        return QJsonValue(items);
    }
    if (name == QLatin1String("object")) {
        QJsonObject members;
        if (!ReadProperties(xml, depth, nullptr, &members)) return std::nullopt;
        return QJsonValue(members);
    }
    const bool isTrue = name == QLatin1String("true");
    const bool isFalse = name == QLatin1String("false");
    xml.skipCurrentElement();
    if (xml.hasError()) return std::nullopt;
    if (isTrue || isFalse) return QJsonValue(isTrue);
    // null, undefined and what the player would not know.
    return QJsonValue();
}

QString EscapeXml(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

QString ValueXml(const QVariant& value, int depth) {
    if (depth > kMaxDepth || !value.isValid() || value.isNull()) return QStringLiteral("<undefined/>");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("<true/>") : QStringLiteral("<false/>");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QStringLiteral("<number>%1</number>").arg(QString::number(value.toDouble(), 'g', 17));
    case QMetaType::QVariantList: {
        QString xml = QStringLiteral("<array>");
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i)
            xml += QStringLiteral("<property id=\"%1\">").arg(i) + ValueXml(items[i], depth + 1) +
                   QStringLiteral("</property>");
        return xml + QStringLiteral("</array>");
    }
    case QMetaType::QVariantMap: {
        QString xml = QStringLiteral("<object>");
        const QVariantMap members = value.toMap();
        for (auto it = members.begin(); it != members.end(); ++it)
            xml += QStringLiteral("<property id=\"%1\">").arg(EscapeXml(it.key()).replace(QLatin1Char('"'), QLatin1String("&quot;"))) +
                   ValueXml(it.value(), depth + 1) + QStringLiteral("</property>");
        return xml + QStringLiteral("</object>");
    }
    default: return QStringLiteral("<string>%1</string>").arg(EscapeXml(value.toString()));
    }
}

QString JsonText(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

std::optional<CInvokeRequest> ParseInvokeRequest(const std::string& request) {
    QXmlStreamReader xml(QByteArray::fromStdString(request));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("invoke")) return std::nullopt;
    CInvokeRequest call;
    call.name = xml.attributes().value(QLatin1String("name")).toString();
    if (call.name.isEmpty()) return std::nullopt;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("arguments")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            std::optional<QJsonValue> value = ReadValue(xml, 0);
            if (!value) return std::nullopt;
            call.arguments.append(*value);
        }
    }
    // Nothing may follow the call but white space.
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement() || (xml.isCharacters() && !xml.isWhitespace())) return std::nullopt;
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) return std::nullopt;
    return call;
}

std::string ExternalInterfaceXml(const QVariant& value) { return ValueXml(value, 0).toStdString(); }

CComponentPreviewPlayer::CComponentPreviewPlayer(IMovieServer* server) : m_server(server) {}

CComponentPreviewPlayer::~CComponentPreviewPlayer() = default;

CShockwaveFlash* CComponentPreviewPlayer::GetPlayer() {
    if (!m_player) {
        m_player = std::make_unique<CShockwaveFlash>(m_server);
        // Never on the screen, yet shown: the player plays and paints only
        // in a window it takes for visible.
        m_player->setAttribute(Qt::WA_DontShowOnScreen);
        m_player->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_player->resize(1, 1);
        m_player->show();
    }
    return m_player.get();
}

bool CComponentPreviewPlayer::WaitForPage() {
    if (m_pageFailed) return false;
    CShockwaveFlash* player = GetPlayer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
    while (!player->IsPageReady() && std::chrono::steady_clock::now() < deadline) ProcessEvents(20);
    m_pageFailed = !player->IsPageReady();
    return !m_pageFailed;
}

std::optional<QVariant> CComponentPreviewPlayer::Evaluate(const QString& script) {
    if (!WaitForPage()) return std::nullopt;
    // The answer may come after the wait gave up: it then finds no loop.
    struct Answer {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    m_player->page()->runJavaScript(script, [answer](const QVariant& value) {
        answer->done = true;
        answer->value = value;
        if (answer->loop) answer->loop->quit();
    });
    if (!answer->done) {
        QTimer::singleShot(m_waitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->loop = nullptr;
    if (!answer->done) return std::nullopt;
    return answer->value;
}

void CComponentPreviewPlayer::SetBackgroundColor(std::uint32_t rgb) {
    m_background = rgb;
    GetPlayer()->SetBackgroundColor(rgb);
}

bool CComponentPreviewPlayer::LoadMovie(const std::filesystem::path& path, int width, int height) {
    m_loaded = false;
    std::error_code ec;
    if (width <= 0 || height <= 0 || !std::filesystem::is_regular_file(path, ec)) return false;
    GetPlayer()->resize(width, height);
    // The movie's callbacks are reachable only with script access and
    // networking allowed (the player offers no ExternalInterface under
    // "internal"); the page still refuses every navigation. The picture is
    // read from the player's canvas, which its canvas renderer keeps. The frame
    // counter tells when the movie has played its way to a picture.
    const std::optional<QVariant> prepared = Evaluate(QStringLiteral(
        "tessel.set('allowScriptAccess', true); tessel.set('allowNetworking', 'all');"
        "tessel.set('preferredRenderer', 'canvas'); tessel.previewLoadedAt = undefined;"
        "if (!tessel.previewTicking) { tessel.previewTicking = true; tessel.previewFrames = 0;"
        "  (function tick() { tessel.previewFrames++; requestAnimationFrame(tick); })(); }"
        "true"));
    if (!prepared) return false;
    bool answered = false, ok = false;
    QEventLoop loop;
    QObject::connect(m_player.get(), &CShockwaveFlash::movieLoaded, &loop, [&](bool loaded) {
        answered = true;
        ok = loaded;
        loop.quit();
    });
    m_player->SetMovie(QString::fromStdString(path.string()));
    if (!answered) {
        QTimer::singleShot(m_waitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_loaded = answered && ok;
    return m_loaded;
}

bool CComponentPreviewPlayer::IsPlaying() {
    if (!m_loaded) return false;
    // Loaded, and two of the page's frames and the movie's shown since: the
    // first frame's script has run (its callbacks are there to be called).
    const std::optional<QVariant> playing = Evaluate(
        QStringLiteral("(function () { var p = tessel.player; if (!p || p.readyState !== 2) return true;"
                       "  if (tessel.previewLoadedAt === undefined)"
                       "    tessel.previewLoadedAt = { frames: tessel.previewFrames, at: performance.now() };"
                       "  var from = tessel.previewLoadedAt;"
                       "  return tessel.previewFrames - from.frames < 2 || performance.now() - from.at < %1; })()")
            .arg(MovieFramesMs()));
    return playing && playing->toBool();
}

void CComponentPreviewPlayer::ProcessEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(std::max(milliseconds, 0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::string CComponentPreviewPlayer::CallFunction(const std::string& request) {
    if (!m_loaded) return {};
    const std::optional<CInvokeRequest> call = ParseInvokeRequest(request);
    if (!call) return {};
    const QString name = JsonText(QJsonArray{call->name});
    const std::optional<QVariant> result = Evaluate(
        QStringLiteral("(function (name, args) { var p = tessel.player;"
                       "  if (!p || typeof p[name] !== 'function') return { missing: true };"
                       "  try { return { value: p[name].apply(p, args) }; } catch (e) { return { failed: true }; }"
                       "})(%1[0], %2)")
            .arg(name, JsonText(call->arguments)));
    if (!result) return {};
    const QVariantMap answer = result->toMap();
    if (!answer.contains(QStringLiteral("value")) && !answer.isEmpty()) return {};
    return ExternalInterfaceXml(answer.value(QStringLiteral("value")));
}

bool CComponentPreviewPlayer::Capture(int width, int height, std::vector<std::uint8_t>& pixels) {
    pixels.clear();
    if (!m_loaded || width <= 0 || height <= 0) return false;
    // What the last call changed is drawn with the movie's next frame: the
    // page's frames alone come faster than a slow movie's, and a picture
    // taken after them would still show the values from before the call.
    const std::optional<QVariant> start = Evaluate(QStringLiteral(
        "tessel.previewCaptureFrom = { frames: tessel.previewFrames, at: performance.now() }; true"));
    if (!start) return false;
    const QString drawn = QStringLiteral("(function () { var from = tessel.previewCaptureFrom;"
                                         "  return tessel.previewFrames - from.frames >= %1 &&"
                                         "    performance.now() - from.at >= %2; })()")
                              .arg(kFramesAfterCall)
                              .arg(MovieFramesMs());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
    for (;;) {
        const std::optional<QVariant> done = Evaluate(drawn);
        if (!done) return false;
        if (done->toBool()) break;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ProcessEvents(10);
    }
    // The player's own drawing, over the background it was given, scaled to
    // the size asked for; what the window shows may lag behind it.
    const std::optional<QVariant> picture = Evaluate(
        QStringLiteral("(function (w, h, background) { var p = tessel.player;"
                       "  var c = p && p.shadowRoot ? p.shadowRoot.querySelector('canvas') : null;"
                       "  if (!c || !c.width || !c.height) return null;"
                       "  var out = document.createElement('canvas'); out.width = w; out.height = h;"
                       "  var g = out.getContext('2d'); g.fillStyle = background; g.fillRect(0, 0, w, h);"
                       "  g.drawImage(c, 0, 0, w, h);"
                       "  var d = g.getImageData(0, 0, w, h).data, s = '';"
                       "  for (var i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));"
                       "  return btoa(s); })(%1, %2, '#%3')")
            .arg(width)
            .arg(height)
            .arg(m_background & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    if (!picture || picture->typeId() != QMetaType::QString) return false;
    const QByteArray rgba = QByteArray::fromBase64(picture->toString().toLatin1());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (static_cast<std::size_t>(rgba.size()) != rowBytes * static_cast<std::size_t>(height)) return false;
    // The page gives rows top-down in red, green, blue, alpha; the preview
    // keeps them bottom-up in blue, green, red and a fourth byte.
    pixels.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(rgba.constData()) + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* to = pixels.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
    return true;
}
