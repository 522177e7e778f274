#pragma once
// The loopback web server's rules for previews in a browser: reading one
// request, and answering it from the files registered for it. Paths carry
// a random token, so only the pages the program opened reach its files.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct CHttpRequest {
    enum class State { Incomplete, Complete, Bad };
    State state = State::Incomplete;
    std::string method;
    std::string target;
    // Bytes the request took, headers included (Complete only).
    std::size_t length = 0;
    // Why it was refused (Bad only).
    std::string error;
};

// The largest request head accepted.
constexpr std::size_t kMaxRequestHead = 8192;

// Reads the request line and headers from the bytes received so far. A
// head longer than kMaxRequestHead, a malformed request line, a control
// character, or a body (Content-Length above 0, Transfer-Encoding) is Bad.
CHttpRequest ReadHttpRequest(std::string_view bytes);

struct CHttpResponse {
    int status = 404;
    std::string contentType;
    // A file to send (status 200), or the body itself.
    std::string filePath;
    std::string body;
};

// The registered files under a random token: "/<token>/<name>".
class CPreviewFileTable {
public:
    // A new random token of 32 hexadecimal digits.
    CPreviewFileTable();
    explicit CPreviewFileTable(std::string token) : m_token(std::move(token)) {}
    const std::string& GetToken() const { return m_token; }
    // Registers the file under the name ("page.htm", "ruffle/ruffle.js");
    // returns the path part of its address.
    std::string Register(const std::string& name, const std::string& filePath);
    void Unregister(const std::string& name);
    // The answer to a request: 405 for anything but GET and HEAD, 404 for a
    // path that is not a registered one (or names a file no longer there),
    // 200 with the file and its type otherwise.
    CHttpResponse Answer(const CHttpRequest& request) const;
    // The head of a response ("HTTP/1.0 200 OK", type, length, no caching).
    static std::string ResponseHead(int status, const std::string& contentType, std::uint64_t length);
    static std::string ContentTypeFor(const std::string& name);

private:
    std::string m_token;
    std::map<std::string, std::string> m_files;
};
