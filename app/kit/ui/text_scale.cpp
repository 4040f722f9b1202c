#include "kit/ui/text_scale.h"

#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace {

double& overrideFactor()
{
    static double factor = 0.0;
    return factor;
}

// The toolkit's own default is 9 pt; desktops that leave text alone report 9–10 pt.
constexpr double kUsualPointSize = 10.0;

} // namespace

double textScaleFactor()
{
    if (overrideFactor() > 0.0)
        return overrideFactor();
    if (!qGuiApp)
        return 1.0;
    const double points = QGuiApplication::font().pointSizeF();
    if (points <= 0)
        return 1.0;
    return std::max(1.0, points / kUsualPointSize);
}

void setTextScaleFactor(double factor) { overrideFactor() = factor; }
