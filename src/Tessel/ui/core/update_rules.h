#pragma once
// The update check without windows or network: its profile values, when
// an automatic check is due, the request's address, which servers may be
// asked, the reading of the server's answer and the report it leads to.
// No Qt here.
#include <cstdint>
#include <string>
#include <string_view>

class CProfile;

inline constexpr const char* kUpdateSection = "Check for Updates";
// The most bytes of an answer that are read.
inline constexpr std::size_t kMaxUpdateAnswerSize = 64 * 1024;

// "Auto check", "Interval" (a stored 0 or less reads as 1), "Last check"
// and "Check count".
bool GetAutoCheck(CProfile& profile);
void SetAutoCheck(CProfile& profile, bool on);
int GetInterval(CProfile& profile);
void SetInterval(CProfile& profile, int days);
// The configured server ("Server"; the build's default is empty).
std::string GetUpdateServer(CProfile& profile);

// Whether an automatic check is due at `now` (seconds since 1970); a first
// check writes `now` to "Last check".
bool IsCheckDue(CProfile& profile, std::int64_t now);

// True for an https address, and for an http one whose host is a loopback
// host (localhost, 127.x.x.x, [::1]).
bool IsAllowedUpdateServer(std::string_view address);
// True for an https address with a host.
bool IsHttpsAddress(std::string_view address);

// What each request sends.
struct CProductData {
    std::string name;
    std::string id;
    std::string tid;
    std::string version;
    std::string build;
    std::string language;
    std::string fp;
};

// The server's address (no trailing '/') with the request's path and query;
// each value percent-encoded.
std::string BuildUpdateRequestUrl(std::string_view server, const CProductData& product, int count);

// The five texts of a complete answer.
struct CUpdateAnswer {
    std::string error;
    std::string id;
    std::string version;
    std::string build;
    std::string url;
};
// Reads the answer's bytes; true when it is complete: the byte order mark,
// a root element holding "error" 0, "id" equal to the product's, then
// "version", "build" and an https "url", in that order.
bool ReadUpdateAnswer(std::string_view bytes, const std::string& productId, CUpdateAnswer& answer);

// What the end of a check shows.
enum class UpdateReport { Nothing, NewVersion, UpToDate, Failure };
UpdateReport ChooseUpdateReport(bool complete, bool automatic, const CProductData& product,
                                const CUpdateAnswer& answer);

// The first free name "<folder>/<prefix><n>.<extension>", n from 0; null
// folder: the temporary folder, null prefix "~", null extension "tmp".
std::string MakeUniqueTempName(const char* folder, const char* prefix, const char* extension);
// Converts `length` bytes of UTF-8 into the 8-bit code page (Windows-1252)
// in `buffer` of `capacity` bytes, terminated with a zero byte; false when
// the bytes are no UTF-8 or a character has no byte there, or it does not
// fit.
bool Utf8ToAnsiBuffer(const char* utf8, std::size_t length, char* buffer, std::size_t capacity);
