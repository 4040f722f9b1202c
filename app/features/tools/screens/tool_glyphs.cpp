/*
 * Draws small single-colour pictures for tools and wraps them in a fixed-size widget. A table maps
 * a tool id to a drawing function; paintToolGlyph looks it up, moves and scales the painter so
 * that the target box becomes the unit square, and hands over an Ink with painter and colour. The
 * drawing functions work on the painter's current pen and brush, so the order of stroke, fill and
 * dot calls inside them matters. ToolGlyph paints through the same path.
 */
#include "features/tools/screens/tool_glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Each glyph draws in a unit square (0…1); the painter is scaled to the box.
struct Ink
{
    QPainter& p;
    QColor colour;
    double side;

    // Switches to outlines without filling. The weight is in unit-square terms and grows with the
    // box: 0.08 in a box 28 wide gives a line of 2.24.
    void stroke(double weight = 0.08)
    {
        QPen pen(colour, weight);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    void fill()
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    }
    // Leaves the painter in fill mode without a pen, so the glyphs here draw their dot last or
    // call stroke after it.
    void dot(QPointF centre, double radius)
    {
        fill();
        p.drawEllipse(centre, radius, radius);
    }
    void arc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
    {
        QPainterPath path;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // arcTo joins the current point to the arc's start with a line, so the path moves there
        // first. Angle 0 points right and positive sweeps run counter-clockwise.
        path.arcMoveTo(box, startDegrees);
        path.arcTo(box, startDegrees, sweepDegrees);
        p.drawPath(path);
    }
};

void metronome(Ink& k)
{
    k.stroke();
    QPainterPath body;
    body.moveTo(0.5, 0.12);
    body.lineTo(0.78, 0.88);
    body.lineTo(0.22, 0.88);
    body.closeSubpath();
    k.p.drawPath(body);
    k.p.drawLine(QPointF(0.5, 0.72), QPointF(0.7, 0.3));
    k.dot(QPointF(0.64, 0.42), 0.07);
}

void tuner(Ink& k)
{
    k.stroke();
    k.arc(QPointF(0.5, 0.72), 0.38, 0, 180);
    k.p.drawLine(QPointF(0.5, 0.72), QPointF(0.72, 0.4));
    k.dot(QPointF(0.5, 0.72), 0.08);
}

void fifths(Ink& k)
{
    k.stroke();
    k.p.drawEllipse(QPointF(0.5, 0.5), 0.38, 0.38);
    k.p.drawEllipse(QPointF(0.5, 0.5), 0.16, 0.16);
    // 0.7071 is the sine and cosine of 45 degrees, so the spokes start on the inner circle and end
    // on the outer one: down and right, from about 0.613 to 0.769 on both axes.
    const double a = 0.16 * 0.7071, b = 0.38 * 0.7071;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            k.p.drawLine(QPointF(0.5 + sx * a, 0.5 + sy * a), QPointF(0.5 + sx * b, 0.5 + sy * b));
}

void lyrics(Ink& k)
{
    k.stroke(0.075);
    k.p.drawRoundedRect(QRectF(0.2, 0.12, 0.6, 0.76), 0.1, 0.1);
    k.p.drawLine(QPointF(0.33, 0.34), QPointF(0.67, 0.34));
    k.p.drawLine(QPointF(0.33, 0.5), QPointF(0.67, 0.5));
    k.p.drawLine(QPointF(0.33, 0.66), QPointF(0.54, 0.66));
}

void chords(Ink& k)
{
    k.stroke(0.07);
    for (double x : {0.26, 0.5, 0.74})
        k.p.drawLine(QPointF(x, 0.16), QPointF(x, 0.84));
    k.p.drawLine(QPointF(0.2, 0.16), QPointF(0.8, 0.16));
    k.p.drawLine(QPointF(0.2, 0.4), QPointF(0.8, 0.4));
    k.p.drawLine(QPointF(0.2, 0.64), QPointF(0.8, 0.64));
    k.dot(QPointF(0.5, 0.52), 0.09);
}

void capo(Ink& k)
{
    k.stroke(0.065);
    for (double x : {0.22, 0.41, 0.59, 0.78})
        k.p.drawLine(QPointF(x, 0.12), QPointF(x, 0.88));
    // Replaces the thin pen, so the thin lines must come first. The bar covers y from 0.335 to
    // 0.505, half its weight either side of 0.42.
    k.stroke(0.17);
    k.p.drawLine(QPointF(0.14, 0.42), QPointF(0.86, 0.42));
}

void rhymes(Ink& k)
{
    k.stroke();
    for (double y : {0.36, 0.7}) {
        QPainterPath line;
        line.moveTo(0.16, y);
        line.lineTo(0.66, y);
        line.quadTo(0.82, y, 0.82, y - 0.16);
        k.p.drawPath(line);
    }
}

// A four-pointed star whose sides sag towards the centre, because the control points sit at 22 %
// of the radius on both axes.
QPainterPath spark(QPointF c, double r)
{
    QPainterPath path;
    const double w = r * 0.22;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
    path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
    path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
    path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
    return path;
}

void prompts(Ink& k)
{
    k.fill();
    k.p.drawPath(spark(QPointF(0.42, 0.56), 0.32));
    k.p.drawPath(spark(QPointF(0.76, 0.24), 0.15));
}

void warmup(Ink& k)
{
    k.stroke();
    QPainterPath steps;
    steps.moveTo(0.14, 0.82);
    steps.lineTo(0.38, 0.82);
    steps.lineTo(0.38, 0.6);
    steps.lineTo(0.6, 0.6);
    steps.lineTo(0.6, 0.38);
    steps.lineTo(0.84, 0.38);
    steps.lineTo(0.84, 0.16);
    k.p.drawPath(steps);
}

void vocalRange(Ink& k)
{
    k.stroke();
    k.p.drawLine(QPointF(0.5, 0.14), QPointF(0.5, 0.86));
    QPainterPath heads;
    heads.moveTo(0.32, 0.3);
    heads.lineTo(0.5, 0.14);
    heads.lineTo(0.68, 0.3);
    heads.moveTo(0.32, 0.7);
    heads.lineTo(0.5, 0.86);
    heads.lineTo(0.68, 0.7);
    k.p.drawPath(heads);
}

void hum(Ink& k)
{
    k.stroke();
    QPainterPath wave;
    wave.moveTo(0.1, 0.56);
    wave.cubicTo(0.18, 0.4, 0.26, 0.4, 0.32, 0.56);
    wave.cubicTo(0.38, 0.72, 0.46, 0.72, 0.52, 0.56);
    k.p.drawPath(wave);
    k.p.drawLine(QPointF(0.8, 0.7), QPointF(0.8, 0.18));
    k.p.drawLine(QPointF(0.8, 0.18), QPointF(0.9, 0.26));
    // Filling drops the pen, so the wave and the stem have to be drawn before this.
    k.fill();
    k.p.drawEllipse(QPointF(0.72, 0.72), 0.1, 0.08);
}

void ear(Ink& k)
{
    k.dot(QPointF(0.3, 0.5), 0.1);
    k.stroke();
    k.arc(QPointF(0.3, 0.5), 0.26, -45, 90);
    k.arc(QPointF(0.3, 0.5), 0.44, -45, 90);
}

void loopLab(Ink& k)
{
    k.stroke();
    // Both loops start and end at the centre. The handles there mirror each other, (0.62, 0.32)
    // against (0.38, 0.68), so the curve crosses itself without a kink.
    QPainterPath path;
    path.moveTo(0.5, 0.5);
    path.cubicTo(0.62, 0.32, 0.88, 0.3, 0.88, 0.5);
    path.cubicTo(0.88, 0.7, 0.62, 0.68, 0.5, 0.5);
    path.cubicTo(0.38, 0.32, 0.12, 0.3, 0.12, 0.5);
    path.cubicTo(0.12, 0.7, 0.38, 0.68, 0.5, 0.5);
    k.p.drawPath(path);
}

void jamPad(Ink& k)
{
    k.stroke();
    // Sweeping 300 degrees from 70 leaves a gap of 60. The end lies at 0.5 + 0.34 * cos 10° and
    // 0.5 - 0.34 * sin 10°, the arrow tip at (0.835, 0.44).
    k.arc(QPointF(0.5, 0.5), 0.34, 70, 300);
    QPainterPath head;
    // The arrowhead sits at the arc's end (370° ≡ 10°).
    head.moveTo(0.74, 0.34);
    head.lineTo(0.835, 0.44);
    head.lineTo(0.92, 0.3);
    k.p.drawPath(head);
    k.dot(QPointF(0.5, 0.5), 0.08);
}

void strumming(Ink& k)
{
    k.stroke();
    k.p.drawLine(QPointF(0.32, 0.14), QPointF(0.32, 0.86));
    k.p.drawLine(QPointF(0.18, 0.7), QPointF(0.32, 0.86));
    k.p.drawLine(QPointF(0.46, 0.7), QPointF(0.32, 0.86));
    k.p.drawLine(QPointF(0.68, 0.86), QPointF(0.68, 0.14));
    k.p.drawLine(QPointF(0.54, 0.3), QPointF(0.68, 0.14));
    k.p.drawLine(QPointF(0.82, 0.3), QPointF(0.68, 0.14));
}

using Painter = void (*)(Ink&);

// Built on the first call and shared afterwards. The keys have to equal the registry's ids letter
// for letter; function names may differ, as with humCapture and hum.
const QHash<QString, Painter>& painters()
{
    static const QHash<QString, Painter> table{
        {QStringLiteral("metronome"), metronome},
        {QStringLiteral("tuner"), tuner},
        {QStringLiteral("circleOfFifths"), fifths},
        {QStringLiteral("lyrics"), lyrics},
        {QStringLiteral("chords"), chords},
        {QStringLiteral("capo"), capo},
        {QStringLiteral("rhymes"), rhymes},
        {QStringLiteral("prompts"), prompts},
        {QStringLiteral("warmup"), warmup},
        {QStringLiteral("vocalRange"), vocalRange},
        {QStringLiteral("humCapture"), hum},
        {QStringLiteral("earTraining"), ear},
        {QStringLiteral("loopLab"), loopLab},
        {QStringLiteral("jamPad"), jamPad},
        {QStringLiteral("strumming"), strumming},
    };
    return table;
}

} // namespace

bool hasToolGlyph(const QString& id) { return painters().contains(id); }

bool paintToolGlyph(QPainter& painter, const QString& id, const QRectF& box, const QColor& colour)
{
    // A missing id yields a null function pointer; returning before the painter is touched lets
    // the caller draw something else.
    const Painter paint = painters().value(id);
    if (!paint)
        return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the offset in the caller's units: with a box at 12, 12 of
    // side 28, the unit point 0.5, 0.5 lands at 26, 26.
    painter.translate(box.topLeft());
    painter.scale(box.width(), box.height());
    Ink ink{painter, colour, box.width()};
    paint(ink);
    painter.restore();
    return true;
}

ToolGlyph::ToolGlyph(const QString& id, int size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_colour(colour)
{
    setObjectName(QStringLiteral("toolGlyph.") + id);
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolGlyph::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ToolGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintToolGlyph(painter, m_id, QRectF(rect()), m_colour);
}

ToolGlyph* toolGlyph(const QString& id, int size, const QColor& colour)
{
    // The new widget has no parent, so the caller has to place it in one or delete it.
    return hasToolGlyph(id) ? new ToolGlyph(id, size, colour) : nullptr;
}
