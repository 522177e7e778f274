#pragma once
// ComPtr: an owned interface reference, released on destruction.

#include <utility>

#include "platform/com/unknown.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on `p`.
    explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept { std::swap(p_, other.p_); return *this; }
    ~ComPtr() { Reset(); }

    // Adopts `p` without AddRef (an [out] pointer received elsewhere).
    static ComPtr Adopt(T* p) { ComPtr c; c.p_ = p; return c; }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    // Releases the held reference and gives the address for an [out] pointer.
    T** Receive() { Reset(); return &p_; }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(p_, nullptr); }
    // An AddRef'd copy into an [out] pointer.
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    // QueryInterface for U.
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!out) return E_POINTER;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(U::iid, out->ReceiveVoid());
    }

private:
    T* p_ = nullptr;
};
