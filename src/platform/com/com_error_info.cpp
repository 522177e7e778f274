#include "platform/com/com_error_info.h"

#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult_text.h"

CComErrorInfo::CComErrorInfo(ISupportErrorInfo* support, REFIID iid, HRESULT hr) : m_hr(hr) {
    // S_FALSE is the object's "no" for the interface: information left by
    // another call would be stale.
    if (support && support->InterfaceSupportsErrorInfo(iid) == S_OK) {
        if (GetErrorInfo(0, m_info.Receive()) != S_OK) m_info.Reset();
    }
}

bool CComErrorInfo::GetDescription(std::string& text) const {
    if (m_info) {
        CComBSTR description;
        if (SUCCEEDED(m_info->GetDescription(description.Receive()))) {
            text = description.ToAnsi();
            return true;
        }
    }
    if (FAILED(m_hr)) {
        text = DescribeHresult(m_hr);
        return true;
    }
    return false;
}
