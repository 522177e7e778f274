#pragma once
// The failure report of the SVG reader and converter: a code of SvgError
// (or the shared codes of CXMFException) and an optional message.

#include <string>

#include "Tessel/import/vector/vector_frame.h"

namespace SvgError {
constexpr int NoParser = 0;       // the XML parser cannot be had
constexpr int CreateTarget = 1;   // the output file cannot be created
constexpr int BadDocument = 2;    // no svg root, an element that cannot be made or fails validation, a limit passed
constexpr int WriteTarget = 3;    // the output file could not be written completely
constexpr int NoMemory = 4;       // an element cannot be allocated
constexpr int XmlSyntax = 1001;   // the XML text cannot be parsed; the message says where
constexpr int BadValue = 1004;    // an attribute or property value has the wrong syntax
constexpr int BadPathData = 1005; // path data has the wrong syntax
}  // namespace SvgError

class CSVGException : public CXMFException {
public:
    explicit CSVGException(int code, std::string message = {}) : CXMFException(code), m_message(std::move(message)) {}
    // The own message when there is one, else the code's.
    std::string GetMessage() const override { return m_message.empty() ? CXMFException::GetMessage() : m_message; }
    std::string GetDetail() const override { return m_message; }

private:
    std::string m_message;
};
