/*
 * Implements two small COM value objects, a 2D affine matrix of six doubles and a colour transform
 * of eight, plus a wrapper that lets either live inside another object. Both keep their numbers in
 * one flat array that starts as the identity, and element access, bulk access and persistence all
 * work on that array. Operations that take another matrix read it through its interface into a
 * local copy before touching their own state. The save and load bodies are bare runs of doubles in
 * array order, so the two sides must stay in step.
 */
#pragma once
// The matrix and colour transform classes, shared with the owners that keep
// one inline (an instance holds its own in the same allocation).

#include <cstring>

#include "TesselCom/internal.h"

namespace tesselcom {

// ---------------------------------------------------------------- TSL_Matrix

class TSL_Matrix : public Persistent<ITSL_Matrix> {
public:
    explicit TSL_Matrix(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Matrix; }
    ClassCode Code() const override { return ClassCode::Matrix; }

    HRESULT GetElement(LONG row, LONG column, double* value) override {
        int i = Index(row, column);
        if (i < 0) return E_INVALIDARG;
        return OutValue(m_[i], value);
    }
    HRESULT SetElement(LONG row, LONG column, double value) override {
        int i = Index(row, column);
        if (i < 0) return E_INVALIDARG;
        m_[i] = value;
        return S_OK;
    }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    // A null pointer skips that element, so a caller can ask for only the ones it wants.
    HRESULT GetElements(double* a, double* b, double* c, double* d, double* tx, double* ty) override {
        double* out[6] = {a, b, c, d, tx, ty};
        for (int i = 0; i < 6; ++i)
            if (out[i]) *out[i] = m_[i];
        return S_OK;
    }
    HRESULT SetElements(double a, double b, double c, double d, double tx, double ty) override {
        m_[0] = a;
        m_[1] = b;
        m_[2] = c;
        m_[3] = d;
        m_[4] = tx;
        m_[5] = ty;
        return S_OK;
    }
    // Builds a new matrix that applies this one first and then other; swapping the operands
    // generally gives a different result. With this as a translation by (10, 0) and other as a
    // scale by 2, m_[4] becomes 10 * 2 = 20, so the point (1, 0) maps to (22, 0), the same as
    // moving to 11 and then doubling.
    HRESULT Multiply(ITSL_Matrix* other, ITSL_Matrix** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        // The output is already null here, so a caller sees null rather than a stale pointer on
        // this and the next failure.
        if (!other) return E_POINTER;
        double o[6];
        HRESULT hr = other->GetElements(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
        if (FAILED(hr)) return hr;
        const double* t = m_;
        return ComGuard([&] {
            // The result is a plain TSL_Matrix even when this object is an Embedded one, so it
            // isn't tied to the owner's references.
            ComPtr<TSL_Matrix> r = New<TSL_Matrix>();
            r->m_[0] = t[0] * o[0] + t[1] * o[2];
            r->m_[1] = t[0] * o[1] + t[1] * o[3];
            r->m_[2] = t[2] * o[0] + t[3] * o[2];
            r->m_[3] = t[2] * o[1] + t[3] * o[3];
            r->m_[4] = t[4] * o[0] + t[5] * o[2] + o[4];
            r->m_[5] = t[4] * o[1] + t[5] * o[3] + o[5];
            *result = r.Detach();
            return S_OK;
        });
    }
    HRESULT Clone(ITSL_Matrix** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        return ComGuard([&] {
            ComPtr<TSL_Matrix> r = New<TSL_Matrix>();
            std::memcpy(r->m_, m_, sizeof m_);
            *copy = r.Detach();
            return S_OK;
        });
    }
    // Treats the point as a row vector and updates it in place. Elements (2, 0, 0, 3, 10, 20) take
    // (1, 1) to (12, 23).
    HRESULT TransformPoint(double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        // Both results are computed before either is stored, because the second formula still
        // needs the original x.
        double nx = m_[0] * *x + m_[2] * *y + m_[4];
        double ny = m_[1] * *x + m_[3] * *y + m_[5];
        *x = nx;
        *y = ny;
        return S_OK;
    }
    // Copies the values, not the reference. The local buffer keeps the current elements intact if
    // the source fails, and makes assigning a matrix to itself harmless.
    HRESULT Assign(ITSL_Matrix* source) override {
        if (!source) return E_POINTER;
        double s[6];
        HRESULT hr = source->GetElements(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
        if (FAILED(hr)) return hr;
        std::memcpy(m_, s, sizeof m_);
        return S_OK;
    }

    HRESULT SaveBody(Writer& w) override {
        for (double v : m_) w.F64(v);
        return S_OK;
    }
    // Reads all six values before committing, so a read that fails part way leaves the matrix as
    // it was, though the reader may already have advanced.
    HRESULT LoadBody(Reader& r) override {
        double v[6];
        for (double& x : v) {
            HRESULT hr = r.F64(&x);
            if (FAILED(hr)) return hr;
        }
        std::memcpy(m_, v, sizeof m_);
        return S_OK;
    }

private:
    // Maps 1-based row and column to an array slot, or -1 when out of range. Row 3, column 1 gives
    // 2 * 2 + 0 = 4, the tx slot.
    static int Index(LONG row, LONG column) {
        if (row < 1 || row > 3 || column < 1 || column > 2) return -1;
        return (row - 1) * 2 + (column - 1);
    }
    // Order is a, b, c, d, tx, ty; SaveBody writes it this way, so reordering changes the stored
    // form.
    double m_[6] = {1, 0, 0, 1, 0, 0};
};

// -------------------------------------------------------- TSL_ColorTransform

class TSL_ColorTransform : public Persistent<ITSL_ColorTransform> {
public:
    explicit TSL_ColorTransform(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_ColorTransform; }
    ClassCode Code() const override { return ClassCode::ColorTransform; }

    HRESULT GetElement(LONG row, LONG column, double* value) override {
        int i = Index(row, column);
        if (i < 0) return E_INVALIDARG;
        return OutValue(v_[i], value);
    }
    HRESULT SetElement(LONG row, LONG column, double value) override {
        int i = Index(row, column);
        if (i < 0) return E_INVALIDARG;
        v_[i] = value;
        return S_OK;
    }
    HRESULT GetElements(double* rm, double* ro, double* gm, double* go, double* bm, double* bo, double* am,
                        double* ao) override {
        double* out[8] = {rm, ro, gm, go, bm, bo, am, ao};
        for (int i = 0; i < 8; ++i)
            if (out[i]) *out[i] = v_[i];
        return S_OK;
    }
    // Values are stored as given, with no clamping.
    HRESULT SetElements(double rm, double ro, double gm, double go, double bm, double bo, double am,
                        double ao) override {
        double in[8] = {rm, ro, gm, go, bm, bo, am, ao};
        std::memcpy(v_, in, sizeof v_);
        return S_OK;
    }

    HRESULT SaveBody(Writer& w) override {
        for (double v : v_) w.F64(v);
        return S_OK;
    }
    // Commits only after all eight reads succeed, as the matrix does.
    HRESULT LoadBody(Reader& r) override {
        double v[8];
        for (double& x : v) {
            HRESULT hr = r.F64(&x);
            if (FAILED(hr)) return hr;
        }
        std::memcpy(v_, v, sizeof v_);
        return S_OK;
    }

private:
    // Four rows of two, 1-based: row 2, column 1 gives slot 2 (gm), and row 4, column 2 gives slot
    // 7 (ao).
    static int Index(LONG row, LONG column) {
        if (row < 1 || row > 4 || column < 1 || column > 2) return -1;
        return (row - 1) * 2 + (column - 1);
    }
    double v_[8] = {1, 0, 1, 0, 1, 0, 1, 0};
};

// A value object living inside an owner object: its references are the
// owner's, so the owner lives as long as anyone holds the value. It counts
// no module lock of its own (the owner holds one).
template <class T>
class Embedded final : public T {
public:
    // Passes a null module count to the base and takes no reference on the owner: a reference held
    // by its own member would keep the owner from ever reaching zero.
    explicit Embedded(IUnknown* owner) : T(nullptr), owner_(owner) {}
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

private:
    // Not owned; it must point to the object that contains this one.
    IUnknown* owner_;
};

}  // namespace tesselcom
