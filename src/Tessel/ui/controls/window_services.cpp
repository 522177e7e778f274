/*
 * Keeps a borrowed pointer to the services, as an integer, in a dynamic property of the window
 * itself. Lending null stores an invalid QVariant, which removes the property, so a lookup climbs
 * on to the next parent.
 */
#include "Tessel/ui/controls/window_services.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kProperty[] = "tesselWindowServices";
}  // namespace

void LendWindowServices(QWidget* window, const CWindowServices* services) {
    if (!window) return;
    window->setProperty(kProperty, services ? QVariant::fromValue(reinterpret_cast<quintptr>(services)) : QVariant());
}

const CWindowServices* FindWindowServices(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant lent = at->property(kProperty);
        if (lent.isValid()) return reinterpret_cast<const CWindowServices*>(lent.value<quintptr>());
    }
    return nullptr;
}
