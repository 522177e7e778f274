#pragma once
// Filled and outlined rectangles and ellipses drawn by cairo into an image,
// the yardstick of the stage's own drawing of the same shapes.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench_support {

// A shape in view pixels: its box and fill colour (RGB), an ellipse in the
// box or the box itself.
struct CairoShape {
    double x = 0, y = 0, w = 0, h = 0;
    std::uint32_t rgb = 0;
    bool oval = false;
};

// An image of the given size that cairo draws shapes into: a white
// background, then each shape in order, filled and outlined 2 pixels wide in
// dark grey, nothing left out under others.
class CairoImage {
public:
    CairoImage(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), m_cairo(cairo_create(m_surface)) {}
    ~CairoImage() {
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_surface);
    }
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;

    void Draw(const std::vector<CairoShape>& shapes) {
        cairo_t* cr = m_cairo;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 2.0);
        for (const CairoShape& shape : shapes) {
            cairo_new_path(cr);
            if (shape.oval) {
                cairo_save(cr);
                cairo_translate(cr, shape.x + shape.w / 2, shape.y + shape.h / 2);
                cairo_scale(cr, shape.w / 2, shape.h / 2);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                cairo_restore(cr);
            } else {
                cairo_rectangle(cr, shape.x, shape.y, shape.w, shape.h);
            }
            cairo_set_source_rgb(cr, (shape.rgb >> 16 & 0xFF) / 255.0, (shape.rgb >> 8 & 0xFF) / 255.0,
                                 (shape.rgb & 0xFF) / 255.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(m_surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(m_surface));
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cairo;
};

}  // namespace bench_support
