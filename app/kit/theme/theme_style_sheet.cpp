/*
 * Builds one Qt style sheet string from the theme's colours and component styles. Small helpers
 * turn colours, lengths and margins into CSS text, and the rule lambda appends a scoped block to
 * the result. Order matters: where two matching rules weigh the same, the later one wins. The
 * string is a snapshot, so a changed theme needs a new call.
 */
#include "kit/theme/theme.h"

#include <QLocale>

namespace {

QString css(const QColor& c)
{
    // An invalid colour means none is set; its channels would otherwise be written as a real,
    // opaque black.
    if (!c.isValid())
        return QStringLiteral("transparent");
    // Alpha is written as a fraction with three decimals, 0.38 as 0.380. The C locale keeps the
    // decimal point a dot; a comma would read as a further argument.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QLocale::c().toString(c.alphaF(), 'f', 3));
}

// The 'g' format drops trailing zeros: 12.0 gives 12px and 1.5 gives 1.5px.
QString px(double v) { return QLocale::c().toString(v, 'g', 6) + QStringLiteral("px"); }

QString padding(const QMarginsF& m)
{
    // CSS order is top, right, bottom, left, while QMarginsF is built as left, top, right, bottom.
    return px(m.top()) + u' ' + px(m.right()) + u' ' + px(m.bottom()) + u' ' + px(m.left());
}

QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace

// Standard controls styled from the component table; the kit's own widgets paint themselves.
// A push button is filled; the property variant="outlined" makes it outlined.
QString Theme::styleSheet() const
{
    const ColorScheme& s = colors;
    const ComponentStyles& c = components;
    const ButtonStyle& filled = c.filledButton;
    const ButtonStyle& outlined = c.outlinedButton;
    QString out;
    // Every selector of a rule is scoped to the app's own widgets.
    const QString scope = QStringLiteral("*[%1=\"true\"] ").arg(QLatin1String(kAppLookProperty));
    // A comma starts a new selector, so the scope has to be put before each part, or only the
    // first would be limited. A selector passed here must therefore hold no comma of its own, such
    // as inside a quoted value. The scope matches descendants of a widget with the property, not
    // that widget itself.
    const auto scoped = [&scope](const QString& selectors) {
        QStringList parts = selectors.split(u',');
        for (QString& part : parts)
            part = scope + part.trimmed();
        return parts.join(QStringLiteral(", "));
    };
    // Declarations come without semicolons; they are added here between the entries and after the
    // last.
    const auto rule = [&out, &scoped](const QString& selector, const QStringList& declarations) {
        out += scoped(selector) + QStringLiteral(" { ") + declarations.join(QStringLiteral("; ")) + QStringLiteral("; }\n");
    };

    rule(QStringLiteral("QPushButton"),
         {QStringLiteral("background-color: ") + css(filled.background), QStringLiteral("color: ") + css(filled.foreground),
          QStringLiteral("border: none"), QStringLiteral("border-radius: ") + px(filled.radius),
          QStringLiteral("padding: ") + padding(filled.padding),
          QStringLiteral("font-weight: %1").arg(filled.labelWeight)});
    // Replaces only the two colours, so a filled button keeps its radius, padding and weight. The
    // opacities match the disabled Button and ButtonText in Theme::palette().
    rule(QStringLiteral("QPushButton:disabled"),
         {QStringLiteral("background-color: ") + css(faded(s.onSurface, 0.12)),
          QStringLiteral("color: ") + css(faded(s.onSurface, 0.38))});
    // The attribute makes this outweigh the plain QPushButton rule. Whatever it left out would
    // come from the filled style, so it repeats every property set there. Qt reads property
    // selectors when a widget is polished: changing variant later needs a re-polish.
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         {QStringLiteral("background-color: ") + css(outlined.background),
          QStringLiteral("color: ") + css(outlined.foreground),
          QStringLiteral("border: 1px solid ") + css(outlined.border),
          QStringLiteral("border-radius: ") + px(outlined.radius),
          QStringLiteral("padding: ") + padding(outlined.padding),
          QStringLiteral("font-weight: %1").arg(outlined.labelWeight)});

    const TextFieldStyle& field = c.textField;
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit");
    // The border takes its width out of the padding, so the text starts at contentPadding: a
    // padding of 16 with a border of 2 gives 14px + 2px. A focused border wider than the padding
    // would make the result negative.
    rule(fields, {QStringLiteral("background-color: ") + css(field.fill), QStringLiteral("color: ") + css(s.onSurface),
                  QStringLiteral("border: %1 solid transparent").arg(px(field.focusedBorderWidth)),
                  QStringLiteral("border-radius: ") + px(field.radius),
                  // The invisible idle border keeps the text still when the focus border appears.
                  QStringLiteral("padding: %1 %2")
                      .arg(px(field.contentPadding.top() - field.focusedBorderWidth),
                           px(field.contentPadding.left() - field.focusedBorderWidth)),
                  QStringLiteral("selection-background-color: ") + css(s.primary),
                  QStringLiteral("selection-color: ") + css(s.onPrimary)});
    // Only the border changes on focus; its width equals the idle one, so nothing moves.
    rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus"),
         {QStringLiteral("border: %1 solid %2").arg(px(field.focusedBorderWidth), css(field.focusedBorder))});
    // The kit's TextField paints its own box: its line edit stays bare. Here rather than on each
    // field, so the rule is parsed once for all of them; it follows the focus rule to win over it.
    // It also holds for a field shown on its own, outside the scope.
    out += QStringLiteral("QLineEdit[kitField=\"true\"], ");
    // Completes the selector list opened just above, so nothing may be appended to out in between.
    // The scoped copy is needed as well: with its extra attribute it weighs as much as the scoped
    // focus rule and wins by coming later, while the bare selector weighs less and would lose to
    // it.
    rule(QStringLiteral("QLineEdit[kitField=\"true\"]"),
         {QStringLiteral("background: transparent"), QStringLiteral("border: none"), QStringLiteral("padding: 0px"),
          QStringLiteral("margin: 0px"), QStringLiteral("color: ") + css(s.onSurface),
          QStringLiteral("selection-background-color: ") + css(faded(s.primary, 0.35))});

    const PopupMenuStyle& menu = c.popupMenu;
    rule(QStringLiteral("QMenu"), {QStringLiteral("background-color: ") + css(menu.background),
                                   QStringLiteral("color: ") + css(s.onSurface),
                                   QStringLiteral("border: none"), QStringLiteral("border-radius: ") + px(menu.radius),
                                   QStringLiteral("padding: 8px 0px")});
    // Items are transparent so that the menu's background shows through; the selected rule then
    // lays a faint tint over it.
    rule(QStringLiteral("QMenu::item"), {QStringLiteral("padding: 12px 16px"), QStringLiteral("background: transparent")});
    rule(QStringLiteral("QMenu::item:selected"), {QStringLiteral("background-color: ") + css(faded(s.onSurface, 0.08))});
    rule(QStringLiteral("QMenu::separator"),
         {QStringLiteral("height: ") + px(c.divider.thickness), QStringLiteral("background: ") + css(c.divider.color),
          QStringLiteral("margin: 8px 0px")});

    const SliderStyle& slider = c.slider;
    const double thumb = 20;
    rule(QStringLiteral("QSlider::groove:horizontal"),
         {QStringLiteral("height: ") + px(slider.trackHeight),
          QStringLiteral("background: ") + css(slider.inactiveTrack),
          QStringLiteral("border-radius: ") + px(slider.trackHeight / 2)});
    // The sub-page is the part of the groove before the handle. Half the height as radius rounds
    // its ends.
    rule(QStringLiteral("QSlider::sub-page:horizontal"),
         {QStringLiteral("background: ") + css(slider.activeTrack),
          QStringLiteral("border-radius: ") + px(slider.trackHeight / 2)});
    // The handle is laid out inside the groove, so a negative margin lets it stand out above and
    // below. With a track of 4 the margin is -8px: 4 + 8 + 8 = 20, the thumb's width, and the
    // radius of 10 makes it a circle.
    rule(QStringLiteral("QSlider::handle:horizontal"),
         {QStringLiteral("background: ") + css(slider.thumb), QStringLiteral("width: ") + px(thumb),
          QStringLiteral("margin: %1 0px").arg(px(-(thumb - slider.trackHeight) / 2)),
          QStringLiteral("border-radius: ") + px(thumb / 2)});
    rule(QStringLiteral("QSlider::handle:horizontal:hover"),
         {QStringLiteral("border: 4px solid ") + css(slider.overlay)});

    // Dividers: QFrame::HLine (4) and QFrame::VLine (5).
    rule(QStringLiteral("QFrame[frameShape=\"4\"]"),
         {QStringLiteral("border: none"), QStringLiteral("background-color: ") + css(c.divider.color),
          QStringLiteral("min-height: ") + px(c.divider.thickness), QStringLiteral("max-height: ") + px(c.divider.space)});
    rule(QStringLiteral("QFrame[frameShape=\"5\"]"),
         {QStringLiteral("border: none"), QStringLiteral("background-color: ") + css(c.divider.color),
          QStringLiteral("min-width: ") + px(c.divider.thickness), QStringLiteral("max-width: ") + px(c.divider.space)});

    const ListTileStyle& tile = c.listTile;
    rule(QStringLiteral("QListView, QListWidget, QTreeView"),
         {QStringLiteral("background: transparent"), QStringLiteral("border: none"),
          QStringLiteral("color: ") + css(s.onSurface)});
    // min-height counts the contents without the padding: a vertical padding of 8 makes a row at
    // least 64 px tall.
    rule(QStringLiteral("QListView::item, QListWidget::item"),
         {QStringLiteral("padding: %1 %2").arg(px(tile.paddingVertical), px(tile.paddingHorizontal)),
          QStringLiteral("min-height: 48px")});
    rule(QStringLiteral("QListView::item:selected, QListWidget::item:selected"),
         {QStringLiteral("background-color: ") + css(s.secondaryContainer),
          QStringLiteral("color: ") + css(s.onSecondaryContainer)});

    // The same inverse pair as ToolTipBase and ToolTipText in the palette.
    rule(QStringLiteral("QToolTip"), {QStringLiteral("background-color: ") + css(s.inverseSurface),
                                      QStringLiteral("color: ") + css(s.onInverseSurface), QStringLiteral("border: none"),
                                      QStringLiteral("border-radius: 4px"), QStringLiteral("padding: 4px 8px")});
    return out;
}
