#pragma once
// The loopback web server of previews: 127.0.0.1 on a free port, one
// random token in every path, GET and HEAD only, registered files only.
// Browsers refuse to run the player from pages opened as files, so
// previews are opened from here.
#include <QTcpServer>

#include <map>
#include <string>

#include "Tessel/app/preview_http.h"
#include "Tessel/ui/player/flash_player.h"

class QTcpSocket;

class CPreviewServer : public QObject, public IMovieServer {
    Q_OBJECT
public:
    // ruffleFolder: the player's files, served under "ruffle/".
    explicit CPreviewServer(const std::string& ruffleFolder, QObject* parent = nullptr);
    bool IsListening() const { return m_server.isListening(); }
    // Starts listening on first use; false when no port could be had.
    bool Start() override;
    // Registers the file and returns its address.
    QString Register(const std::string& name, const std::string& filePath) override;
    void Unregister(const std::string& name) override;
    const std::string& GetRuffleFolder() const { return m_ruffleFolder; }
    quint16 GetPort() const { return m_server.serverPort(); }
    // The connections taken and not yet answered.
    std::size_t GetOpenConnections() const { return m_buffers.size(); }

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    CPreviewFileTable m_files;
    std::string m_ruffleFolder;
    std::map<QTcpSocket*, std::string> m_buffers;
    // Last, so that it goes first: its sockets go with it, and one still
    // open calls its handler then, which uses the members above.
    QTcpServer m_server;
};

// The player's folder: TESSEL_RUFFLE_DIR, else share/tavisto/ruffle beside
// the program, else the build's copy; empty when none holds ruffle.js.
std::string FindRuffleFolder();
