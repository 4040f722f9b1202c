#pragma once

#include <QAbstractButton>

// A chip: surface container highest, primary container when selected, padding 12 × 8, corners
// of 14, the label in on-surface at weight 600 (plain text), an optional leading glyph. Clicking
// emits clicked(); the owner decides what is selected.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString& label, QWidget* parent = nullptr);

    // Sets the label shown literally: an "&" in it is text, never a keyboard mnemonic (use this,
    // not setText(), for text from a user).
    void setLabel(const QString& label);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }

    QColor backgroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QFont labelFont() const;

    bool m_selected = false;
    bool m_hovered = false;
    bool m_focusShown = false;
    QString m_iconName;
};
