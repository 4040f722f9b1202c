#include "kit/ui/icon_font.h"

#include "core/app_log.h"
#include "core/assets.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct IconEntry {
    const char* name;
    char32_t codePoint;
};

constexpr IconEntry iconTable[] = {
#include "material_icon_table.inc"
};

const QString& fontFile()
{
    static const QString file = QStringLiteral("fonts/MaterialIcons-Regular.ttf");
    return file;
}

struct IconFontState {
    bool loaded = false;
    QString family = QStringLiteral("Material Icons");
};

// Added once, by whichever thread asks first; nothing logged here.
const std::optional<QString>& registeredFamily()
{
    static const std::optional<QString> family = []() -> std::optional<QString> {
        const int id = QFontDatabase::addApplicationFont(assetPath(fontFile()));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            return std::nullopt;
        return families.front();
    }();
    return family;
}

const IconFontState& state()
{
    static const IconFontState s = []() {
        IconFontState out;
        const std::optional<QString>& family = registeredFamily();
        if (!family) {
            AppLog::log(QStringLiteral("app"), QStringLiteral("Icon font missing or unreadable: %1").arg(fontFile()));
            return out;
        }
        out.loaded = true;
        out.family = *family;
        return out;
    }();
    return s;
}

} // namespace

void registerIconFont() { registeredFamily(); }

bool loadIconFont() { return state().loaded; }

QString iconFontFamily() { return state().family; }

QFont iconFont(double pixelSize)
{
    // One font a size, kept: a new one looks its engine up again at every paint, and an engine no
    // font holds is let go between pages and loaded from the file again.
    thread_local QHash<int, QFont> fonts;
    const int pixels = std::max(1, int(std::lround(pixelSize)));
    auto found = fonts.constFind(pixels);
    if (found == fonts.cend()) {
        QFont font(iconFontFamily());
        font.setPixelSize(pixels);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        found = fonts.insert(pixels, font);
    }
    return *found;
}

std::optional<char32_t> iconCodePoint(const QString& name)
{
    static const QHash<QString, char32_t> table = []() {
        QHash<QString, char32_t> out;
        out.reserve(int(std::size(iconTable)));
        for (const IconEntry& e : iconTable)
            out.insert(QString::fromLatin1(e.name), e.codePoint);
        return out;
    }();
    const auto it = table.constFind(name);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

QString iconText(const QString& name)
{
    const std::optional<char32_t> code = iconCodePoint(name);
    if (!code)
        return {};
    const char32_t c = *code;
    return QString::fromUcs4(&c, 1);
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, double size, const QColor& colour)
{
    const QString text = iconText(name);
    if (text.isEmpty() || !loadIconFont())
        return;
    painter.save();
    painter.setFont(iconFont(size));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QIcon makeIcon(const QString& name, const QColor& colour, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(p, QRectF(0, 0, size, size), name, size, colour);
    p.end();
    return QIcon(pixmap);
}
