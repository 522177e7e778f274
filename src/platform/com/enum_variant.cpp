/*
 * Hands out copies of a fixed list of variants through IEnumVARIANT. CreateVariantEnumerator
 * copies the caller's items once and attaches them to the enumerator, which must happen before any
 * other call since the methods use items_ unchecked. After that the list is only read, which is
 * why clones can share it while moving separately.
 */
#include "platform/com/enum_variant.h"

#include <memory>

#include "platform/com/object.h"

namespace {

// The items are shared between clones; each clone has its own position.
struct Items {
    std::vector<CComVariant> values;
};

class VariantEnumerator : public ComObject<IEnumVARIANT> {
public:
    explicit VariantEnumerator(ModuleCount* module) : ComObject(module) {}

    HRESULT Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        // Without fetched, a caller asking for several items could not tell how many arrived; for
        // one item the result alone says it.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG done = 0;
        while (done < count && position_ < items_->values.size()) {
            // The caller's slot may be uninitialised, so it becomes an empty variant before
            // VariantCopy takes it as a destination.
            VariantInit(&out[done]);
            HRESULT hr = VariantCopy(&out[done], &items_->values[position_]);
            if (FAILED(hr)) {
                // A failed call leaves the caller nothing to free: the copies already made are
                // cleared and the count is zero.
                for (ULONG i = 0; i < done; ++i) VariantClear(&out[i]);
                if (fetched) *fetched = 0;
                return hr;
            }
            ++done;
            ++position_;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // position_ never passes the size, so this cannot wrap. With 5 items at position 3,
        // Skip(2) gives S_OK and Skip(4) gives S_FALSE; both stop at 5.
        std::size_t left = items_->values.size() - position_;
        if (count > left) {
            position_ = items_->values.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        return ComGuard([&] {
            auto* c = new VariantEnumerator(Module());
            c->items_ = items_;
            c->position_ = position_;
            *copy = c;
            return S_OK;
        });
    }

    std::shared_ptr<Items> items_;
    std::size_t position_ = 0;
};

}  // namespace

HRESULT CreateVariantEnumerator(const std::vector<VARIANT>& items, IEnumVARIANT** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    return ComGuard([&] {
        auto shared = std::make_shared<Items>();
        shared->values.reserve(items.size());
        for (const VARIANT& v : items) shared->values.emplace_back(v);
        auto* e = new VariantEnumerator(nullptr);
        e->items_ = std::move(shared);
        *enumerator = e;
        return S_OK;
    });
}
