#pragma once
// Building blocks for objects that implement interfaces: reference
// counting, QueryInterface over the implemented interfaces and their bases,
// class factories, the per-library object count that DllCanUnloadNow reads,
// and the guard that keeps exceptions from crossing an interface.

#include <atomic>
#include <new>
#include <type_traits>

#include "platform/com/unknown.h"

// Runs `body` (returning HRESULT); std::bad_alloc becomes E_OUTOFMEMORY and
// any other exception E_UNEXPECTED, so no exception leaves an interface
// method.
template <class F>
HRESULT ComGuard(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Live objects and server locks of one library; a library may unload when
// the count is zero.
class ModuleCount {
public:
    void Lock() { count_.fetch_add(1); }
    void Unlock() { count_.fetch_sub(1); }
    long Count() const { return count_.load(); }
    HRESULT CanUnloadNow() const { return Count() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> count_{0};
};

namespace com_detail {
// The interface `I` or one of its bases answers `riid`: that base pointer.
template <class I>
void* FindInterface(I* object, REFIID riid) {
    if (riid == I::iid) return object;
    if constexpr (!std::is_void_v<typename I::Base>)
        return FindInterface<typename I::Base>(object, riid);
    else
        return nullptr;
}
template <class First, class... Rest>
struct FirstOf {
    using type = First;
};

// The interfaces an object implements, with the dispatch part of dual
// interfaces (IDispatch's functions, reporting no type information and no
// members) where one of them is dual. Only an object with a dual interface
// has the part, so that its functions always override.
template <bool Dual, class... Interfaces>
class Implemented : public Interfaces... {};

template <class... Interfaces>
class Implemented<true, Interfaces...> : public Interfaces... {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};
}  // namespace com_detail

// An object implementing `Interfaces` (each derived from IUnknown). The
// identity (IUnknown) is the first interface; an interface shared as a base
// by several (IDispatch) is answered by the first that has it. Dual
// interfaces get a dispatch part that reports no type information.
template <class... Interfaces>
class ComObject
    : public com_detail::Implemented<(std::is_base_of_v<IDispatch, Interfaces> || ...), Interfaces...> {
public:
    explicit ComObject(ModuleCount* module = nullptr) : module_(module) {
        if (module_) module_->Lock();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() {
        if (module_) module_->Unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            void* found = nullptr;
            ((found = found ? found : com_detail::FindInterface<Interfaces>(static_cast<Interfaces*>(this), riid)),
             ...);
            *object = found;
        }
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG Release() override {
        ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

protected:
    using First = typename com_detail::FirstOf<Interfaces...>::type;
    ModuleCount* Module() const { return module_; }

private:
    std::atomic<ULONG> refs_{1};
    ModuleCount* module_;
};

// Creates a new T (constructed from a ModuleCount*) with one reference and
// queries it for `riid`; the creator's reference is dropped.
template <class T>
HRESULT CreateComObject(ModuleCount* module, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return ComGuard([&] {
        T* created = new T(module);
        HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    });
}

// The class factory of T; no aggregation.
template <class T>
class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(ModuleCount* module) : ComObject<IClassFactory>(module) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return CreateComObject<T>(Module(), riid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        if (Module()) {
            if (lock) Module()->Lock();
            else Module()->Unlock();
        }
        return S_OK;
    }
};
