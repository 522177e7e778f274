/*
 * Parses the head of an HTTP request, decides which registered file, if any, answers it, and
 * formats the response head. Bytes pass through ReadHttpRequest into a CHttpRequest, which
 * CPreviewFileTable::Answer turns into a CHttpResponse naming a file on disk. Register and Answer
 * share a random token, made once at construction, and a map from name to file path. A name must
 * be registered before a request for it finds its file; nothing here reads a file's contents or
 * touches a socket.
 */
#include "Tessel/app/preview_http.h"

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsToken(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

CHttpRequest Bad(const char* why) {
    CHttpRequest request;
    request.state = CHttpRequest::State::Bad;
    request.error = why;
    return request;
}

// Removes the query and fragment.
std::string PathOf(const std::string& target) {
    std::size_t end = target.find_first_of("?#");
    return end == std::string::npos ? target : target.substr(0, end);
}
}  // namespace

CHttpRequest ReadHttpRequest(std::string_view bytes) {
    // CRLF line ends are looked for first, bare LF ones only if no CRLF blank line is found. The
    // terminator's size is kept because it counts towards both the limit and the request's length.
    std::size_t headEnd = bytes.find("\r\n\r\n");
    std::size_t terminator = 4;
    if (headEnd == std::string_view::npos) {
        headEnd = bytes.find("\n\n");
        terminator = 2;
    }
    if (headEnd == std::string_view::npos) {
        if (bytes.size() > kMaxRequestHead) return Bad("request head too long");
        for (char c : bytes)
            if (c == '\0') return Bad("NUL in request");
        // A head without its blank line is no error while within the limit: the default request
        // goes back with no reason set.
        return {};
    }
    if (headEnd + terminator > kMaxRequestHead) return Bad("request head too long");
    std::string_view head = bytes.substr(0, headEnd);
    // The head excludes its terminator, so a request without headers has no newline here and the
    // whole head is the request line.
    std::size_t lineEnd = head.find('\n');
    std::string_view line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    CHttpRequest request;
    std::size_t space1 = line.find(' ');
    if (space1 == std::string_view::npos || space1 == 0) return Bad("malformed request line");
    std::size_t space2 = line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || space2 == space1 + 1) return Bad("malformed request line");
    std::string_view method = line.substr(0, space1);
    std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
    // Everything after the second space counts as the version, so a third space in the line makes
    // the comparison below fail.
    std::string_view version = line.substr(space2 + 1);
    for (char c : method)
        if (!IsToken(c)) return Bad("malformed method");
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return Bad("control character in target");
    if (version != "HTTP/1.0" && version != "HTTP/1.1") return Bad("unknown protocol version");
    if (target.empty() || target.front() != '/') return Bad("target is not a path");

    // Headers: only the ones that announce a body matter; a body is refused.
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 1);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view header = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
        if (header.empty()) continue;
        for (char c : header)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return Bad("control character in header");
        std::size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return Bad("malformed header");
        std::string name = Lower(header.substr(0, colon));
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (name == "transfer-encoding") return Bad("request with a body");
        // Passes "0" or an empty value; "10" is refused because of its 1.
        if (name == "content-length" && value.find_first_not_of("0 \t") != std::string_view::npos)
            return Bad("request with a body");
    }
    request.state = CHttpRequest::State::Complete;
    request.method = std::string(method);
    request.target = std::string(target);
    // "GET /a HTTP/1.0" with a CRLF blank line gives 15 + 4 = 19 bytes.
    request.length = headEnd + terminator;
    return request;
}

CPreviewFileTable::CPreviewFileTable() {
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    // The low four bits of each draw pick one hex digit.
    for (int i = 0; i < 32; ++i) m_token += kHex[device() & 15];
}

// Registering a name again replaces its file and keeps the address. The name enters the path
// unescaped and Answer looks it up undecoded, so it must be one that needs no escaping.
std::string CPreviewFileTable::Register(const std::string& name, const std::string& filePath) {
    m_files[name] = filePath;
    return "/" + m_token + "/" + name;
}

void CPreviewFileTable::Unregister(const std::string& name) { m_files.erase(name); }

std::string CPreviewFileTable::ContentTypeFor(const std::string& name) {
    std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
    if (extension == "htm" || extension == "html") return "text/html; charset=utf-8";
    if (extension == "js") return "text/javascript";
    if (extension == "wasm") return "application/wasm";
    if (extension == "swf") return "application/x-shockwave-flash";
    if (extension == "json") return "application/json";
    return "application/octet-stream";
}

CHttpResponse CPreviewFileTable::Answer(const CHttpRequest& request) const {
    CHttpResponse response;
    if (request.state != CHttpRequest::State::Complete) {
        response.status = 400;
        return response;
    }
    // HEAD is answered like GET; leaving out the body is up to the sender.
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        return response;
    }
    std::string path = PathOf(request.target);
    std::string prefix = "/" + m_token + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return response;
    // The rest of the path is only a key into the map, matched exactly, and never becomes part of
    // a disk path.
    auto found = m_files.find(path.substr(prefix.size()));
    if (found == m_files.end()) return response;
    struct stat info {};
    // Checked at each request, since the file may have gone since it was registered.
    if (::stat(found->second.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return response;
    response.status = 200;
    response.contentType = ContentTypeFor(found->first);
    response.filePath = found->second;
    return response;
}

// A status other than 200, 400 or 405 keeps its number but reads "Not Found"; an empty content
// type leaves that header out.
std::string CPreviewFileTable::ResponseHead(int status, const std::string& contentType, std::uint64_t length) {
    const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : status == 405 ? "Method Not Allowed" : "Not Found";
    std::string head = "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    // no-store makes a browser fetch again, which matters when a name now stands for another file.
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    return head;
}
