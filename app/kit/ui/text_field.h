#pragma once

#include <QFont>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;
class TextFieldBox;
class TextLabel;

// A filled text field: surface container highest, corners of 18, a 2-px primary border while
// focused; a label at the top of the box, a hint while the field is empty, an optional leading
// glyph (painted by the box), and a note under the box wrapping over at most three lines. Parts are
// named "<name>.field" (the line edit), "<name>.label", "<name>.note". It prefers a
// width that shows its whole hint, so a dialog made round it does not cut the hint.
class TextField : public QWidget
{
    Q_OBJECT
public:
    explicit TextField(const QString& name = QStringLiteral("textField"), QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setNote(const QString& note);
    void setIconName(const QString& glyph);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

private:
    void applyTheme();

    QString m_name;
    TextFieldBox* m_box;
    QLineEdit* m_edit;
    QVBoxLayout* m_texts;
    TextLabel* m_label = nullptr;
    TextLabel* m_note = nullptr;
    // The hint's width in the font it was measured in: layouts ask the size many times a pass.
    mutable QString m_measuredHint;
    mutable QFont m_measuredFont;
    mutable qreal m_measuredDpi = 0;
    mutable int m_hintWidth = 0;
};
