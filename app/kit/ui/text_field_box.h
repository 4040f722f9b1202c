#pragma once

#include <QString>
#include <QWidget>

class QLayout;
class QSpacerItem;
class TextLabel;
struct TextFieldStyle;

// The filled box of the kit's text fields (TextField, TextArea) around the label and the edit,
// with the field's optional leading glyph; its border shows the edit's focus.
class TextFieldBox final : public QWidget
{
public:
    // Makes the box the first of field's column (a note may follow), named "<name>.box", with
    // texts, the column of the label and the edit, filling its row; edit takes the focus for the
    // box and the field.
    TextFieldBox(QWidget* field, const QString& name, QLayout* texts, QWidget* edit);

    // The edit's focus: the border, and the label (when there is one) in the primary colour.
    void showFocus(bool focused, TextLabel* label);
    // A glyph before the texts aligned as given, painted by the box in the room the layout keeps
    // for it (a widget of its own cost more than the glyph when a page first shows); true when the
    // room was made now, so the field pads itself again.
    bool setIconName(const QString& glyph, Qt::Alignment alignment);
    QString glyph() const { return m_glyph; }
    // The glyph's width and the gap after it; 0 without a glyph.
    int iconRoom() const;
    // The style's padding around the texts, less above and below a label, less at the left after a glyph.
    void pad(const TextFieldStyle& style, bool withLabel);
    // The edit's text and hint in the field's colours.
    static void colourEdit(QWidget* edit, const TextFieldStyle& style, const QColor& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect iconRect() const;

    QString m_name;
    QString m_glyph;
    Qt::Alignment m_iconAlignment;
    QSpacerItem* m_iconRoom = nullptr;
    bool m_focused = false;
};
