#pragma once
// CComErrorInfo: the readable text of a failed call on an object. The
// object's own error information when it reports errors that way for the
// interface, else the system text of the result code.

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class CComErrorInfo {
public:
    // Takes the thread's error information when `support` is not null and
    // says the interface reports errors.
    CComErrorInfo(ISupportErrorInfo* support, REFIID iid, HRESULT hr);

    // The description: the error information's text, else for a failure the
    // system text ("Unknown error (0x%08x)" for a code it does not know).
    // False, with `text` untouched, for a success without error information.
    bool GetDescription(std::string& text) const;
    HRESULT GetResult() const { return m_hr; }

private:
    HRESULT m_hr;
    ComPtr<IErrorInfo> m_info;
};
