/*
 * Looks up icon glyphs by name and draws them as text in the icon font. A name passes through
 * iconCodePoint to iconText, and paintIcon draws the result with a font from iconFont; makeIcon
 * does the same on a pixmap. The font file is registered once in registeredFamily, and state()
 * adds the logging on top.
 */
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
#include <string_view>

namespace {

struct IconEntry {
    const char* name;
    char32_t codePoint;
};

constexpr IconEntry iconTable[] = {
#include "material_icon_table.inc"
};

// Runs at compile time, so a table out of byte order stops the build instead of making the binary
// search miss names.
constexpr bool sortedByName(const IconEntry* begin, const IconEntry* end)
{
    return std::is_sorted(begin, end,
        [](const IconEntry& a, const IconEntry& b) { return std::string_view(a.name) < std::string_view(b.name); });
}
static_assert(sortedByName(std::begin(iconTable), std::end(iconTable)), "iconCodePoint searches the table by name");

const QString& fontFile()
{
    static const QString file = QStringLiteral("fonts/MaterialIcons-Regular.ttf");
    return file;
}

struct IconFontState {
    bool loaded = false;
    // Stays in place when registration fails, so iconFontFamily still has a name to give.
    QString family = QStringLiteral("Material Icons");
};

// Added once, by whichever thread asks first; nothing logged here.
const std::optional<QString>& registeredFamily()
{
    // The static's initialiser runs once even when several threads arrive together; the others
    // wait for it. A failure is kept as well, so the file is not tried again.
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

// Goes past state(), so a failure here is logged later, by the first call that does reach state().
void registerIconFont() { registeredFamily(); }

bool loadIconFont() { return state().loaded; }

QString iconFontFamily() { return state().family; }

QFont iconFont(double pixelSize)
{
    // One font a size, kept: a new one looks its engine up again at every paint, and an engine no
    // font holds is let go between pages and loaded from the file again.
    thread_local QHash<int, QFont> fonts;
    // The rounded size is the cache key, so 17.6 and 18.2 share the 18-pixel font. The floor of 1
    // is there because setPixelSize needs a size above zero.
    const int pixels = std::max(1, int(std::lround(pixelSize)));
    auto found = fonts.constFind(pixels);
    if (found == fonts.cend()) {
        QFont font(iconFontFamily());
        font.setPixelSize(pixels);
        // Without merging, a character this font lacks is not borrowed from another font.
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        found = fonts.insert(pixels, font);
    }
    return *found;
}

std::optional<char32_t> iconCodePoint(const QString& name)
{
    // A search of the sorted table: nothing is built, where a table of some 2,200 names made
    // at the first icon held up the first screen.
    const auto it = std::lower_bound(std::begin(iconTable), std::end(iconTable), name,
        [](const IconEntry& e, const QString& n) { return QLatin1StringView(e.name) < n; });
    // lower_bound gives the first name not less than the one sought, which may be a different name
    // or the end of the table, so both cases are checked.
    if (it == std::end(iconTable) || QLatin1StringView(it->name) != name)
        return std::nullopt;
    return it->codePoint;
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
    // The name is checked first, so an unknown one does not cause the font to be loaded.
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
    // Twice the pixels at a ratio of 2: size 24 makes a 48 × 48 pixmap that the painter still
    // measures as 24 × 24, so the glyph is drawn in unscaled coordinates and stays sharp on dense
    // screens.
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
