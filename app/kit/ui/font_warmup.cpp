#include "kit/ui/font_warmup.h"

#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <memory>
#include <set>

namespace {

// Letters a turn: a large style's outlines take a while to draw.
constexpr qsizetype kLettersPerTurn = 24;

// Equal fonts share an engine: one use each.
QList<QFont> distinct(const QList<QFont>& fonts)
{
    QList<QFont> out;
    for (const QFont& font : fonts)
        if (!out.contains(font))
            out.append(font);
    return out;
}

void use(const QFont& font, const QString& letters)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(letters);
    // Drawn whole into a picture of its own size: glyphs outside a clip may not be drawn at all.
    QImage picture(QSize(int(std::ceil(width)) + 2, int(std::ceil(metrics.height())) + 2), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.drawText(QPointF(1, 1 + metrics.ascent()), letters);
}

} // namespace

void warmFonts(QObject* owner, QList<QFont> fonts, QString letters)
{
    if (!owner || letters.isEmpty())
        return;
    struct Progress {
        QList<QFont> fonts;
        QString letters;
        qsizetype font = 0;
        qsizetype from = 0;
    };
    auto progress = std::make_shared<Progress>(Progress{distinct(fonts), std::move(letters)});
    auto* timer = new QTimer(owner);
    // Interval 0: a turn when nothing else waits.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, progress]() {
        Progress& p = *progress;
        if (p.font >= p.fonts.size()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        use(p.fonts[p.font], p.letters.mid(p.from, kLettersPerTurn));
        p.from += kLettersPerTurn;
        if (p.from >= p.letters.size()) {
            p.from = 0;
            ++p.font;
        }
    });
    timer->start();
}

void warmTextStyles(QObject* owner)
{
    const TypeScale& type = uiTheme().text;
    const TextStyle* styles[] = {&type.displayLarge, &type.displayMedium, &type.displaySmall, &type.headlineLarge,
        &type.headlineMedium, &type.headlineSmall, &type.titleLarge, &type.titleMedium, &type.titleSmall,
        &type.bodyLarge, &type.bodyMedium, &type.bodySmall, &type.labelLarge, &type.labelMedium, &type.labelSmall};
    // Pages set a style's size in the weights they stress it with: each pair is an engine of its own.
    // And 10 px: the small captions of many pages sit one size below the scale's smallest.
    std::set<int> sizes{10};
    std::set<int> weights{QFont::Bold, QFont::ExtraBold};
    for (const TextStyle* style : styles) {
        sizes.insert(qMax(1, qRound(style->size)));
        weights.insert(style->weight);
    }
    // Small sizes first: most text is set in them, and their letters are the quickest to draw.
    QList<QFont> fonts;
    for (int size : sizes)
        for (int weight : weights)
            fonts.append(TextStyle{double(size), weight, 0, QColor()}.font());
    QString letters;
    for (char16_t c = u' '; c <= u'~'; ++c)
        letters += QChar(c);
    letters += QStringLiteral("…’“”–—·•×");
    // The note values the metronome shows and the accidentals of every note name: the UI font has
    // none, so each size and weight loads a fallback font for them, which took an opening page
    // past a frame.
    letters += QStringLiteral("♩♪♫♬♭♯");
    // Greek, the one script beside Latin among the rhyme finder's languages: its first list of
    // words shaped and drew a new script's every letter in one frame.
    letters += QStringLiteral("αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋΐΰ");
    warmFonts(owner, std::move(fonts), std::move(letters));
    // The colour emoji font, in one style: its first use opened a large file and decoded its
    // pictures in the turn of the first page showing an emoji (the voice warm-up's microphone, the
    // loop lab's dice); other sizes then reuse what the first opened.
    warmFonts(owner, {type.bodyMedium.font()}, QStringLiteral("🎤🎲"));
}
