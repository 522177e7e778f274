/*
 * Keeps one error object per thread and provides the object that fills it. ReportError creates an
 * ErrorInfo, writes it through ICreateErrorInfo, then stores its IErrorInfo side with
 * SetErrorInfo; GetErrorInfo later moves that reference out to the caller. The slot owns one
 * reference at a time, so each store releases the previous object.
 */
#include "platform/com/error_info.h"

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/text.h"

namespace {

class ErrorInfo : public ComObject<IErrorInfo, ICreateErrorInfo> {
public:
    explicit ErrorInfo(ModuleCount* module) : ComObject(module) {}

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* text) override { return Copy(source_, text); }
    HRESULT GetDescription(BSTR* text) override { return Copy(description_, text); }
    HRESULT GetHelpFile(BSTR* text) override { return Copy(helpFile_, text); }
    HRESULT GetHelpContext(DWORD* context) override {
        if (!context) return E_INVALIDARG;
        *context = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override { guid_ = guid; return S_OK; }
    HRESULT SetSource(LPOLESTR text) override { return Assign(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return Assign(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Assign(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override { helpContext_ = context; return S_OK; }

private:
    // The caller owns the returned BSTR. An unset field comes back as an allocated empty string,
    // so null can only mean that the allocation failed.
    static HRESULT Copy(const std::u16string& from, BSTR* to) {
        if (!to) return E_INVALIDARG;
        *to = AllocBstr(from);
        return *to ? S_OK : E_OUTOFMEMORY;
    }
    // Null text empties the field. Growing the string can throw, so the assignment runs inside
    // ComGuard rather than letting an exception cross the interface.
    static HRESULT Assign(std::u16string& to, LPOLESTR from) {
        return ComGuard([&] {
            to = from ? std::u16string(from) : std::u16string();
            return S_OK;
        });
    }

    GUID guid_{};
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The reference is released when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    ~ThreadErrorInfo() {
        if (info) info->Release();
    }
};
thread_local ThreadErrorInfo threadError;

}  // namespace

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    // Taking the new reference before dropping the old one keeps the object alive when the same
    // one is set again.
    if (info) info->AddRef();
    if (threadError.info) threadError.info->Release();
    threadError.info = info;
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info) {
    if (reserved != 0 || !info) return E_INVALIDARG;
    *info = threadError.info;
    // The slot's reference passes to the caller, so there is no AddRef or Release here, and a
    // second call in a row returns S_FALSE.
    threadError.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    return CreateComObject<ErrorInfo>(nullptr, ICreateErrorInfo::iid, reinterpret_cast<void**>(info));
}

HRESULT ReportError(REFIID iid, std::string_view source, std::string_view description, HRESULT result) {
    HRESULT hr = ComGuard([&] {
        ComPtr<ICreateErrorInfo> create;
        HRESULT hr = CreateErrorInfo(create.Receive());
        if (FAILED(hr)) return hr;
        std::u16string s = AnsiToWideString(source), d = AnsiToWideString(description);
        create->SetGUID(iid);
        // The setters read up to the first zero unit, so text with an embedded zero is cut there.
        create->SetSource(s.data());
        create->SetDescription(d.data());
        ComPtr<IErrorInfo> info;
        hr = create.As(&info);
        if (FAILED(hr)) return hr;
        // SetErrorInfo adds its own reference, which keeps the object alive once both local
        // pointers release theirs. A failure before this point leaves the thread's earlier
        // information in place.
        return SetErrorInfo(0, info.Get());
    });
    (void)hr;
    // Trouble while recording the error is dropped, so the caller can return this call directly
    // and still pass on its own failure code.
    return result;
}
