#pragma once
// The class factory of a plug-in's objects that show texts: each object it
// makes gets the module's translation (T::UseTranslation), so that the texts
// it reports to the host are in the user's language.

#include "platform/com/object.h"
#include "platform/translatable.h"

template <class T>
class TranslatingClassFactory : public ClassFactory<T> {
public:
    TranslatingClassFactory(ModuleCount* module, TextTranslation translation)
        : ClassFactory<T>(module), m_translation(translation) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return ComGuard([&] {
            T* created = new T(this->Module());
            created->UseTranslation(m_translation);
            const HRESULT hr = created->QueryInterface(riid, object);
            created->Release();
            return hr;
        });
    }

private:
    const TextTranslation m_translation;
};

// A new TranslatingClassFactory<T> queried for `riid`.
template <class T>
HRESULT CreateTranslatingClassFactory(ModuleCount* module, TextTranslation translation, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return ComGuard([&] {
        auto* factory = new TranslatingClassFactory<T>(module, translation);
        const HRESULT hr = factory->QueryInterface(riid, object);
        factory->Release();
        return hr;
    });
}
