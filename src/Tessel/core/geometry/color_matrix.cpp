/*
 * Turns four slider values into one colour transform and recovers the sliders from such a
 * transform. Each adjustment starts from an identity matrix, changes its 3 x 3 colour part, its
 * offset column or both, and multiplies it onto the current matrix. Decompose undoes the exact
 * product that Build forms, so a change to a constant, the contrast curve or the order of
 * adjustments must be made on both sides.
 */
#include "Tessel/core/geometry/color_matrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Contrast curve: the slider's 0..100 mapped to the added gain.
constexpr float kDelta[101] = {
    0.0f,  0.01f, 0.02f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.1f,  0.11f, 0.12f, 0.14f, 0.15f, 0.16f, 0.17f,
    0.18f, 0.2f,  0.21f, 0.22f, 0.24f, 0.25f, 0.27f, 0.28f, 0.3f,  0.32f, 0.34f, 0.36f, 0.38f, 0.4f,  0.42f,
    0.44f, 0.46f, 0.48f, 0.5f,  0.53f, 0.56f, 0.59f, 0.62f, 0.65f, 0.68f, 0.71f, 0.74f, 0.77f, 0.8f,  0.83f,
    0.86f, 0.89f, 0.92f, 0.95f, 0.98f, 1.0f,  1.06f, 1.12f, 1.18f, 1.24f, 1.3f,  1.36f, 1.42f, 1.48f, 1.54f,
    1.6f,  1.66f, 1.72f, 1.78f, 1.84f, 1.9f,  1.96f, 2.0f,  2.12f, 2.25f, 2.37f, 2.5f,  2.62f, 2.75f, 2.87f,
    3.0f,  3.2f,  3.4f,  3.6f,  3.8f,  4.0f,  4.3f,  4.7f,  4.9f,  5.0f,  5.5f,  6.0f,  6.5f,  6.8f,  7.0f,
    7.3f,  7.5f,  7.8f,  8.0f,  8.4f,  8.7f,  9.0f,  9.4f,  9.6f,  9.8f,  10.0f,
};

// Luminance weights of red, green and blue.
constexpr double kLumR = 0.3086;
constexpr double kLumG = 0.6094;
constexpr double kLumB = 0.082;

// Three decimals, halves away from zero; tiny values and values that are not
// finite (a matrix no slider setting produces) become 0.
float RoundSlider(double v) {
    if (!std::isfinite(v)) return 0.0f;
    // Adding half before truncation rounds: -12.3456 gives trunc(-12346.1) / 1000 = -12.346.
    const double rounded = std::trunc(v * 1000.0 + (v > 0.0 ? 0.5 : -0.5)) / 1000.0;
    // Also removes a negative zero, which -0.0002 would otherwise leave.
    if (std::fabs(rounded) < 0.0001) return 0.0f;
    return static_cast<float>(rounded);
}

}  // namespace

CColorMatrix::CColorMatrix() { SetIdentity(); }

void CColorMatrix::SetIdentity() {
    m.fill(0.0f);
    for (int i = 0; i < 5; ++i) At(i, i) = 1.0f;
}

void CColorMatrix::SetFrom4x5(const float values[20]) {
    std::copy(values, values + 20, m.begin());
    for (int j = 0; j < 4; ++j) At(4, j) = 0.0f;
    At(4, 4) = 1.0f;
}

void CColorMatrix::Multiply(const CColorMatrix& other) {
    // Each row of m is read for five results, so the product needs its own array; this also lets
    // other be this same matrix.
    std::array<float, 25> result;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 5; ++k) sum += static_cast<double>(At(i, k)) * other.At(k, j);
            result[i * 5 + j] = static_cast<float>(sum);
        }
    }
    m = result;
}

void CColorMatrix::AdjustBrightness(float value) {
    value = std::clamp(value, -100.0f, 100.0f);
    if (std::fabs(value) < 1e-6f) return;
    CColorMatrix adjust;
    // The offset passes through gains already in the matrix: after a contrast gain of 2, a
    // brightness of 10 adds 20 to the output.
    for (int row = 0; row < 3; ++row) adjust.At(row, 4) = value;
    Multiply(adjust);
}

void CColorMatrix::AdjustContrast(float value) {
    value = std::clamp(value, -100.0f, 100.0f);
    if (std::fabs(value) < 1e-6f) return;
    double x;
    if (value < 0.0f) {
        // -100 gives x = 0 and -50 gives 63.5, so x / 127 is the gain.
        x = value * 1.27 + 127.0;
    } else {
        const int i = static_cast<int>(value);
        const double f = value - i;
        // Whole values read the table directly, which also keeps 100 from reading past its last
        // entry. 10.5 lies halfway between 0.12 and 0.14, so dv is 0.13.
        const double dv = f < 1e-6 ? kDelta[i] : kDelta[i] * (1.0 - f) + kDelta[i + 1] * f;
        x = (dv + 1.0) * 127.0;
    }
    CColorMatrix adjust;
    const float gain = static_cast<float>(x * 0.007874016f);
    // With gain x / 127 this offset keeps the level 63.5 fixed: x / 2 + (127 - x) / 2 = 63.5.
    const float offset = static_cast<float>((127.0 - x) * 0.5);
    for (int row = 0; row < 3; ++row) {
        adjust.At(row, row) = gain;
        adjust.At(row, 4) = offset;
    }
    Multiply(adjust);
}

void CColorMatrix::AdjustSaturation(float value) {
    value = std::clamp(value, -100.0f, 100.0f);
    if (std::fabs(value) < 1e-6f) return;
    // The factor runs from 0 at -100, where all three rows equal the luminance weights, to 4 at
    // 100.
    const double x = value > 0.0f ? 1.0 + 0.03 * value : 1.0 + 0.01 * value;
    const double i = 1.0 - x;
    CColorMatrix adjust;
    for (int row = 0; row < 3; ++row) {
        adjust.At(row, 0) = static_cast<float>(kLumR * i);
        adjust.At(row, 1) = static_cast<float>(kLumG * i);
        adjust.At(row, 2) = static_cast<float>(kLumB * i);
        // Adds to the weight just stored on the diagonal, so this must follow the three
        // assignments above.
        adjust.At(row, row) = static_cast<float>(adjust.At(row, row) + x);
    }
    Multiply(adjust);
}

void CColorMatrix::AdjustHue(float degrees) {
    degrees = std::clamp(degrees, -180.0f, 180.0f);
    const double r = degrees * static_cast<double>(0.017453292f);
    if (std::fabs(r) < 1e-6) return;
    const double c = std::cos(r);
    const double s = std::sin(r);
    // The entries of each row sum to 1 at any angle, so greys keep their value. Decompose relies
    // on this.
    const double rows[3][3] = {
        {0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s},
        {0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s},
        {0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s},
    };
    CColorMatrix adjust;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) adjust.At(i, j) = static_cast<float>(rows[i][j]);
    }
    Multiply(adjust);
}

void CColorMatrix::Build(float brightness, float contrast, float saturation, float hue) {
    SetIdentity();
    AdjustHue(hue);
    AdjustContrast(contrast);
    AdjustBrightness(brightness);
    AdjustSaturation(saturation);
}

void CColorMatrix::Decompose(float& brightness, float& contrast, float& saturation, float& hue) const {
    // Hue and saturation rows sum to 1, so the row sum is the contrast gain alone.
    const double x = (static_cast<double>(At(0, 0)) + At(0, 1) + At(0, 2)) * 127.0;
    // A gain of 0 wipes out the colour part, so the other three sliders cannot be recovered.
    if (std::fabs(x) < 1e-5) {
        brightness = 0.0f;
        contrast = -100.0f;
        saturation = 0.0f;
        hue = 0.0f;
        return;
    }
    // Takes off the contrast offset, then the gain: for x = 254 an offset of -43.5 gives (-43.5 +
    // 63.5) / 2 = 10.
    const double b = (At(0, 4) - (127.0 - x) * 0.5) * 127.0 / x;

    double c = 0.0;
    if (x < 127.0) {
        c = (x - 127.0) * 0.787401557;
    } else {
        const double d = (x - 127.0) / 127.0;
        bool found = false;
        // Matching table entries first returns whole slider values in spite of float rounding; the
        // second loop interpolates between neighbours.
        for (int i = 1; i <= 100 && !found; ++i) {
            if (std::fabs(d - kDelta[i]) < 1e-5) {
                c = i;
                found = true;
            }
        }
        for (int i = 1; i <= 100 && !found; ++i) {
            if (d < kDelta[i]) {
                c = (i - 1) + (d - kDelta[i - 1]) / (static_cast<double>(kDelta[i]) - kDelta[i - 1]);
                found = true;
            }
        }
    }

    const double q = 127.0 / x;
    // With the gain divided out and the luminance weight subtracted, each of these four values is
    // the saturation factor k times (hue entry - weight). All four vanish when k is 0, and then no
    // hue can be read.
    const double A = At(0, 2) * q - kLumB;
    const double B = At(2, 2) * q - kLumB;
    const double C = At(2, 0) * q - kLumR;
    const double N = At(0, 0) * q - kLumR;
    double h = 0.0;
    double k = 0.0;
    if (!(std::fabs(A) < 1e-5 && std::fabs(B) < 1e-5 && std::fabs(C) < 1e-5 && std::fabs(N) < 1e-5)) {
        const double P = 0.928 * A + 0.072 * B;
        const double Q = 0.072 * A - 0.928 * B;
        const double R = 0.01 * (A - B);
        const double S = 0.787 * C + 0.213 * N;
        const double T = 0.787 * N - 0.213 * C;
        const double U = 0.0956 * (C - N);
        // The ratios A : B and C : N no longer contain k. They give P*X + Q*Y = R and S*X + T*Y =
        // U, solved here for the cosine X and sine Y of the hue angle.
        const double X = (T * R - U * Q) / (P * T - S * Q);
        double Y = (S * R - U * P) / (S * Q - P * T);
        if (std::fabs(X + 1.0) < 1e-5 && std::fabs(Y) < 1e-5) Y = -Y;
        h = std::atan2(Y, X) * 57.295776;
        k = N / (0.787 * X - 0.213 * Y - 0.0956);
    }
    double s;
    if (std::fabs(k) < 1e-5) {
        s = -100.0;
    } else if (k < 1.0) {
        // Inverts the two slopes of AdjustSaturation: k = 0.4 gives -60, k = 2.5 gives 50.
        s = (k - 1.0) * 100.0;
    } else {
        s = (k - 1.0) * 33.333332;
    }
    brightness = RoundSlider(b);
    contrast = RoundSlider(c);
    saturation = RoundSlider(s);
    hue = RoundSlider(h);
}
