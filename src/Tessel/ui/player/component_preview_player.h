#pragma once
// CComponentPreviewPlayer: component previews drawn by the movie player.
// The player is a window of its own that is never put on the screen but
// plays and paints as a visible one does; every call waits (bounded) for
// the player's answer, so a preview is one synchronous call of the UI
// thread. The player is made on the first preview; a page that never
// comes up is not waited for again. ExternalInterface requests are the player's XML form of a call;
// the bundled player takes the call as a function of its element, so the
// XML is turned into arguments and the answer back into XML.
#include <QJsonArray>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>

#include "Tessel/editor/stage/component_preview.h"

class IMovieServer;
class CShockwaveFlash;

// The function name and arguments of an "<invoke>" request; nothing when
// the text is not one (malformed XML, another root, an unknown value).
struct CInvokeRequest {
    QString name;
    QJsonArray arguments;
};
std::optional<CInvokeRequest> ParseInvokeRequest(const std::string& request);
// A value the player answered, in the XML form of ExternalInterface.
std::string ExternalInterfaceXml(const QVariant& value);

class CComponentPreviewPlayer : public IComponentPreviewRenderer {
public:
    explicit CComponentPreviewPlayer(IMovieServer* server);
    ~CComponentPreviewPlayer() override;

    void SetBackgroundColor(std::uint32_t rgb) override;
    bool LoadMovie(const std::filesystem::path& path, int width, int height) override;
    bool IsPlaying() override;
    void ProcessEvents(int milliseconds) override;
    std::string CallFunction(const std::string& request) override;
    bool Capture(int width, int height, std::vector<std::uint8_t>& pixels) override;

    // The player, made on first use.
    CShockwaveFlash* GetPlayer();
    // How long one call waits for the player (page, movie, answer).
    void SetWait(int milliseconds) { m_waitMs = milliseconds; }

private:
    // The script's value once the page answered; nothing after the wait.
    std::optional<QVariant> Evaluate(const QString& script);
    bool WaitForPage();

    IMovieServer* m_server;
    std::unique_ptr<CShockwaveFlash> m_player;
    int m_waitMs = 10000;
    std::uint32_t m_background = 0xFFFFFF;
    bool m_loaded = false;
    bool m_pageFailed = false;
};
