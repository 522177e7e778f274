/*
 * Manages the lifetime of tagged values and converts them between types. A conversion passes
 * through one neutral form: ReadScalar turns the source into a Scalar, which is then either
 * formatted as text or sent through ToNumber and checked against the range of the target type.
 * Copies and conversions are built in a local VARIANT and assigned to the destination once they
 * succeed, so a failure leaves the destination's value alone. VARIANT has no destructor, so that
 * plain assignment hands over ownership; CComVariant adds the cleanup.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "platform/number_text.h"

namespace {

// A value read from a variant on the way to another type.
struct Scalar {
    enum Kind { Empty, Number, Boolean, String } kind = Empty;
    long double number = 0;  // exact for every 64-bit integer
    // Cleared for floating-point sources, even for 3.0; it makes ToInteger round and FormatNumber
    // use the %G form.
    bool integral = true;
    bool boolean = false;
    // Points into the source's BSTR, so a Scalar must not outlive the variant it was read from.
    std::u16string_view text;
};

Scalar Num(long double n) {
    Scalar s;
    s.kind = Scalar::Number;
    s.number = n;
    return s;
}

// Returns false for what has no scalar value here, such as VT_NULL, VT_ERROR, an infinity or a
// NaN; Convert reports that as DISP_E_TYPEMISMATCH.
bool ReadScalar(const VARIANT& v, Scalar& s) {
    switch (v.vt) {
    case VT_EMPTY: s.kind = Scalar::Empty; return true;
    // Plain char may be unsigned, depending on the platform; the cast makes the byte 0xFF read as
    // -1 everywhere.
    case VT_I1: s = Num(static_cast<long double>(static_cast<signed char>(v.cVal))); return true;
    case VT_UI1: s = Num(static_cast<long double>(v.bVal)); return true;
    case VT_I2: s = Num(static_cast<long double>(v.iVal)); return true;
    case VT_UI2: s = Num(static_cast<long double>(v.uiVal)); return true;
    case VT_I4: s = Num(static_cast<long double>(v.lVal)); return true;
    case VT_INT: s = Num(static_cast<long double>(v.intVal)); return true;
    case VT_UI4: s = Num(static_cast<long double>(v.ulVal)); return true;
    case VT_UINT: s = Num(static_cast<long double>(v.uintVal)); return true;
    case VT_I8: s = Num(static_cast<long double>(v.llVal)); return true;
    case VT_UI8: s = Num(static_cast<long double>(v.ullVal)); return true;
    case VT_R4:
        s = Num(static_cast<long double>(v.fltVal));
        s.integral = false;
        return std::isfinite(v.fltVal);
    case VT_R8:
        s = Num(static_cast<long double>(v.dblVal));
        s.integral = false;
        return std::isfinite(v.dblVal);
    case VT_BOOL:
        s.kind = Scalar::Boolean;
        s.boolean = v.boolVal != VARIANT_FALSE;
        // True counts as -1, like VARIANT_TRUE, so converting it to VT_I4 gives -1 and not 1.
        s.number = s.boolean ? -1 : 0;
        return true;
    case VT_BSTR: s.kind = Scalar::String; s.text = BstrView(v.bstrVal); return true;
    default: return false;
    }
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != static_cast<unsigned char>(d)) return false;
    }
    return true;
}

// Decimal text with optional sign, fraction and exponent, blanks around.
bool ParseNumber(std::u16string_view text, long double& out) {
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        ascii += static_cast<char>(c);
    }
    std::size_t b = ascii.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::size_t e = ascii.find_last_not_of(" \t");
    std::string_view body(ascii.data() + b, e - b + 1);
    // std::from_chars takes a leading minus but no plus.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
    // The whole body must be consumed, so "12abc" fails. The isfinite test is needed because
    // from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(d)) return false;
    out = d;
    return true;
}

HRESULT ToNumber(const Scalar& s, long double& n, bool& integral) {
    switch (s.kind) {
    case Scalar::Empty: n = 0; integral = true; return S_OK;
    case Scalar::Number: n = s.number; integral = s.integral; return S_OK;
    case Scalar::Boolean: n = s.number; integral = true; return S_OK;
    case Scalar::String:
        // The words must fill the whole string: "TRUE" gives -1, while " true" with a blank goes
        // on to ParseNumber and fails there.
        if (EqualsIgnoringCase(s.text, "true")) { n = -1; integral = true; return S_OK; }
        if (EqualsIgnoringCase(s.text, "false")) { n = 0; integral = true; return S_OK; }
        if (!ParseNumber(s.text, n)) return DISP_E_TYPEMISMATCH;
        // Text may carry a fraction, so ToInteger has to round it: "2.5" becomes 2 and "3.5"
        // becomes 4.
        integral = false;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Rounds first and checks the range afterwards: for a BYTE, 255.4 becomes 255 and fits, while
// 255.5 becomes 256 and gives DISP_E_OVERFLOW. On overflow `out` is not written.
template <class T>
HRESULT ToInteger(long double n, bool integral, T& out) {
    if (!integral) n = std::nearbyint(n);  // the default rounding: half to even
    // This must come before the cast, because casting a floating-point value that does not fit the
    // integer type is undefined behaviour.
    if (n < static_cast<long double>(std::numeric_limits<T>::min()) ||
        n > static_cast<long double>(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(n);
    return S_OK;
}

// In the C locale, as ParseNumber reads it back: "1.5", never "1,5".
std::u16string FormatNumber(long double n, bool integral) {
    // Integers keep all their digits. Other values get 15 significant digits: 0.1 gives "0.1",
    // 1e20 gives "1E+20", and the float 0.1f gives "0.100000001490116".
    const std::string text = integral ? FormatC("%.0Lf", n) : FormatC("%.15G", static_cast<double>(n));
    std::u16string out;
    for (char c : text) out += static_cast<char16_t>(c);
    return out;
}

// Expects `out` to be a fresh VT_EMPTY variant. The scalar branches set out.vt only after the
// value is in place, so a failed conversion leaves nothing to free.
HRESULT Convert(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT& out) {
    if (vt == source.vt) return VariantCopy(&out, &source);
    if (vt == VT_EMPTY) return S_OK;
    // Arrays and references get past this point only through the same-type copy above.
    if ((vt & VT_ARRAY) || (source.vt & (VT_ARRAY | VT_BYREF))) return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        IUnknown* object = source.punkVal;
        out.vt = vt;
        out.punkVal = nullptr;
        if (!object) return S_OK;
        if (vt == VT_UNKNOWN) {
            object->AddRef();
            out.punkVal = object;
            return S_OK;
        }
        void* dispatch = nullptr;
        // A successful query already hands over a reference, so there is no AddRef here, unlike in
        // the VT_UNKNOWN case.
        if (FAILED(object->QueryInterface(IID_IDispatch, &dispatch))) {
            out.vt = VT_EMPTY;
            return DISP_E_TYPEMISMATCH;
        }
        out.pdispVal = static_cast<IDispatch*>(dispatch);
        return S_OK;
    }
    // Null comes only from null, which the same-type copy has already handled.
    if (vt == VT_NULL) return DISP_E_TYPEMISMATCH;

    Scalar s;
    if (!ReadScalar(source, s)) return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        std::u16string text;
        if (s.kind == Scalar::String)
            text = s.text;
        else if (s.kind == Scalar::Boolean)
            text = (flags & VARIANT_ALPHABOOL) ? (s.boolean ? u"True" : u"False") : (s.boolean ? u"-1" : u"0");
        else if (s.kind == Scalar::Number)
            text = FormatNumber(s.number, s.integral);
        // An empty source reaches this with `text` still empty and so becomes an empty string.
        BSTR b = AllocBstr(text);
        if (!b) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        out.bstrVal = b;
        return S_OK;
    }

    long double n = 0;
    bool integral = true;
    if (HRESULT hr = ToNumber(s, n, integral); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    switch (vt) {
    // Tested without rounding, so 0.4 is true although it would become 0 as an integer.
    case VT_BOOL: out.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8:
        // Compared while still a long double, since the narrowing cast cannot report overflow.
        if (std::fabs(n) > DBL_MAX) return DISP_E_OVERFLOW;
        out.dblVal = static_cast<double>(n);
        break;
    case VT_R4:
        if (std::fabs(n) > FLT_MAX) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(n);
        break;
    case VT_I1: { signed char c = 0; hr = ToInteger(n, integral, c); out.cVal = static_cast<char>(c); break; }
    case VT_UI1: hr = ToInteger(n, integral, out.bVal); break;
    case VT_I2: hr = ToInteger(n, integral, out.iVal); break;
    case VT_UI2: hr = ToInteger(n, integral, out.uiVal); break;
    case VT_I4: hr = ToInteger(n, integral, out.lVal); break;
    case VT_INT: hr = ToInteger(n, integral, out.intVal); break;
    case VT_I8: hr = ToInteger(n, integral, out.llVal); break;
    case VT_UI4: case VT_UINT: case VT_UI8:
        // A true boolean is all bits set in the unsigned types, as the system has it.
        if (s.kind == Scalar::Boolean && s.boolean) {
            // VT_UI4 and VT_UINT share the same 32 bits of the union, so writing ulVal serves
            // both.
            if (vt == VT_UI8) out.ullVal = ~0ull; else out.ulVal = ~0u;
            break;
        }
        if (vt == VT_UI8) hr = ToInteger(n, integral, out.ullVal);
        else hr = ToInteger(n, integral, out.ulVal);
        break;
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    out.vt = vt;
    return S_OK;
}

}  // namespace

// Overwrites without freeing, so use it only on storage that owns nothing; VariantClear is for the
// rest.
void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // A VT_BYREF variant does not own its target, so it is only reset.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // A locked array cannot be destroyed; returning before VariantInit keeps the variant
            // pointing at it, so that clearing can be tried again after the unlock.
            if (HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_INVALIDARG;
    if (dest == source) return S_OK;
    VARIANT copy;
    copy.vt = source->vt;
    // llVal spans the whole union, so this carries over any plain value or pointer; the branches
    // below replace or add a reference to what must be owned.
    copy.llVal = source->llVal;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            if (HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr)) return hr;
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            // Copied by byte length, so embedded zero characters and odd byte counts survive. A
            // null BSTR skips this branch and stays null.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                                 SysStringByteLen(source->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
            source->punkVal->AddRef();
        } else if ((source->vt & VT_TYPEMASK) > VT_UINT || source->vt == VT_CY || source->vt == VT_DATE ||
                   source->vt == VT_DECIMAL || source->vt == VT_VARIANT) {
            return DISP_E_BADVARTYPE;
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) {
    if (!source) return E_INVALIDARG;
    // Follows one level only: if the variant pointed to is itself a reference, the copy holds that
    // same reference.
    if (source->vt == (VT_BYREF | VT_VARIANT)) return VariantCopy(dest, source->pvarVal);
    if (source->vt & VT_BYREF) return DISP_E_BADVARTYPE;
    return VariantCopy(dest, source);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
    if (!dest || !source) return E_INVALIDARG;
    VARIANT out;
    // The result is finished before `dest` is cleared, which is what lets `dest` and `source` be
    // the same variant.
    HRESULT hr = Convert(*source, flags, vt, out);
    if (FAILED(hr)) {
        VariantClear(&out);
        return hr;
    }
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

CComVariant::CComVariant(IUnknown* object) {
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object) object->AddRef();
}

CComVariant::CComVariant(IDispatch* object) {
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object) object->AddRef();
}

CComVariant::CComVariant(std::string_view ansi) {
    bstrVal = AnsiToBstr(ansi);
    if (!bstrVal) throw std::bad_alloc();
    vt = VT_BSTR;
}

CComVariant::CComVariant(const VARIANT& other) {
    if (FAILED(VariantCopy(this, &other))) throw std::bad_alloc();
}

CComVariant& CComVariant::operator=(const CComVariant& other) {
    // Any failure surfaces as bad_alloc, an unsupported type included; the old value is still held
    // then.
    if (this != &other && FAILED(VariantCopy(this, &other))) throw std::bad_alloc();
    return *this;
}
