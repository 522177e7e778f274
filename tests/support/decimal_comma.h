#pragma once
// The process under a locale whose decimal mark is a comma (de_DE.UTF-8),
// for the tests of number texts that must read and write the same under
// every locale. The system's own de_DE.UTF-8 when it has one; otherwise one
// made once per test program with localedef from the system's locale
// sources (Debian package locales) into the program's temporary folder and
// found through LOCPATH.
//
// Both locales a library could take from the user change: every category
// of the C library's (setlocale LC_ALL) and the C++ global locale, which
// streams made afterwards take (with the German numbers: "1.234,5"). Both
// come back, with LOCPATH, when the object goes:
//
//     TESSEL_UNDER_DECIMAL_COMMA(comma);   // skips, or fails under CI
//     ...                                  // "1,5" is one and a half here

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>

#include "support/external_tools.h"

namespace test_support {

class DecimalComma {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    DecimalComma() : m_cppLocale(std::locale()) {
        const char* c = std::setlocale(LC_ALL, nullptr);
        m_cLocale = c ? c : "C";
        if (const char* path = std::getenv("LOCPATH")) m_locPath = path;
        if (!Enter()) {
            const std::string made = MadeLocales();
            if (made.empty()) {
                ::setenv("LOCPATH", Folder().c_str(), 1);
                Enter();
            } else {
                m_problem = made;
            }
        }
        if (m_active && std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            m_problem = std::string(kName) + " has the decimal mark \"" + std::localeconv()->decimal_point + "\"";
            Leave();
        }
        if (!m_active && m_problem.empty()) m_problem = std::string("setlocale cannot take ") + kName;
    }
    ~DecimalComma() { Leave(); }
    DecimalComma(const DecimalComma&) = delete;
    DecimalComma& operator=(const DecimalComma&) = delete;

    bool Active() const { return m_active; }
    // What is missing when not active.
    std::string Problem() const {
        return "the locale " + std::string(kName) + " (localedef and the Debian package locales): " + m_problem;
    }

private:
    // The numbers of de_DE's C++ locale. Made here rather than taken by
    // name: the C library's newlocale keeps a copy of LOCPATH that it never
    // frees, which the leak checker would fail the test program for.
    struct GermanNumbers : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    bool Enter() {
        if (!std::setlocale(LC_ALL, kName)) return false;
        // A locale without a name: setting it leaves the C library's alone.
        std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
        m_active = true;
        return true;
    }

    void Leave() {
        if (m_active) {
            // std::locale::global also sets the C library's locale when the
            // locale has a name: the C library's comes back last.
            std::locale::global(m_cppLocale);
            std::setlocale(LC_ALL, m_cLocale.c_str());
            m_active = false;
        }
        if (m_locPath) ::setenv("LOCPATH", m_locPath->c_str(), 1);
        else ::unsetenv("LOCPATH");
    }

    static std::filesystem::path Folder() { return std::filesystem::temp_directory_path() / "decimal-comma-locales"; }

    // Makes the locale into Folder() once for the program; empty when it is
    // there, else what localedef said.
    static std::string MadeLocales() {
        static const std::string problem = [] {
            std::error_code error;
            std::filesystem::create_directories(Folder(), error);
            const CommandResult made =
                RunCommand("localedef -i de_DE -f UTF-8 " + ShellQuote(Folder() / kName) + " 2>&1");
            return made.status == 0 ? std::string() : "localedef failed: " + made.output;
        }();
        return problem;
    }

    std::string m_cLocale;
    std::locale m_cppLocale;
    std::optional<std::string> m_locPath;
    std::string m_problem;
    bool m_active = false;
};

}  // namespace test_support

// Declares a DecimalComma named `name` that holds for the rest of the
// scope; skips the test, or fails it under CI, when the locale cannot be had.
#define TESSEL_UNDER_DECIMAL_COMMA(name)                                                      \
    ::test_support::DecimalComma name;                                                        \
    if (!name.Active()) TESSEL_MISSING_TOOL(name.Problem())
