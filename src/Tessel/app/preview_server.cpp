/*
 * Answers a browser's requests for registered files, one response per connection. Received bytes
 * gather in a buffer per socket until ReadHttpRequest finds the request whole or bad; the file
 * table then picks the status and file, and the reply is written and the connection closed. Start
 * has to succeed before Register is called, because the address it returns contains the listening
 * port.
 */
#include "Tessel/app/preview_server.h"

#include <QFile>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

CPreviewServer::CPreviewServer(const std::string& ruffleFolder, QObject* parent)
    : QObject(parent), m_ruffleFolder(ruffleFolder) {
    connect(&m_server, &QTcpServer::newConnection, this, &CPreviewServer::OnConnection);
    std::error_code ec;
    // Only files directly in the folder are registered, once, at construction; a folder that
    // cannot be opened registers none.
    if (!m_ruffleFolder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(m_ruffleFolder, ec))
            if (entry.is_regular_file(ec))
                m_files.Register("ruffle/" + entry.path().filename().string(), entry.path().string());
}

bool CPreviewServer::Start() {
    // A repeated call keeps the port, so addresses already given out stay valid.
    if (m_server.isListening()) return true;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString CPreviewServer::Register(const std::string& name, const std::string& filePath) {
    std::string path = m_files.Register(name, filePath);
    // The path goes in last, so a percent sign in it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromStdString(path));
}

void CPreviewServer::Unregister(const std::string& name) { m_files.Unregister(name); }

void CPreviewServer::OnConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // OnReadable ignores a socket without an entry, so the entry is made before the signals
        // are connected.
        m_buffers[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            // Deleted later because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

void CPreviewServer::OnReadable(QTcpSocket* socket) {
    auto found = m_buffers.find(socket);
    if (found == m_buffers.end()) return;
    QByteArray bytes = socket->readAll();
    found->second.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CHttpRequest request = ReadHttpRequest(found->second);
    if (request.state == CHttpRequest::State::Incomplete) return;
    CHttpResponse response = m_files.Answer(request);
    QByteArray body;
    if (response.status == 200) {
        QFile file(QString::fromStdString(response.filePath));
        if (file.open(QIODevice::ReadOnly)) {
            body = file.readAll();
        } else {
            response.status = 404;
            response.contentType.clear();
        }
    }
    std::string head = CPreviewFileTable::ResponseHead(response.status, response.contentType,
                                                       static_cast<std::uint64_t>(body.size()));
    socket->write(head.data(), static_cast<qint64>(head.size()));
    if (request.method != "HEAD") socket->write(body);
    // Erased before disconnecting: the disconnected handler erases the same entry, which would
    // leave this iterator dangling.
    m_buffers.erase(found);
    socket->disconnectFromHost();
}

std::string FindRuffleFolder() {
    auto holdsPlayer = [](const std::filesystem::path& folder) {
        std::error_code ec;
        return !folder.empty() && std::filesystem::is_regular_file(folder / "ruffle.js", ec);
    };
    // An override without ruffle.js falls through to the next place.
    if (const char* env = std::getenv("TESSEL_RUFFLE_DIR"); env && *env && holdsPlayer(env)) return env;
    const std::filesystem::path installed = GetProgramDataPath("ruffle");
    if (holdsPlayer(installed)) return installed.string();
#ifdef TESSEL_BUILD_RUFFLE_DIR
    if (holdsPlayer(TESSEL_BUILD_RUFFLE_DIR)) return TESSEL_BUILD_RUFFLE_DIR;
#endif
    return {};
}
