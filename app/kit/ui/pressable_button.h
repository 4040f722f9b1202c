#pragma once

#include <QAbstractButton>

// The kit's pressable controls (button, chip, extended FAB): hover and keyboard-focus tracking
// for the state layer, a label that is always plain text, and an optional leading glyph.
class PressableButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    // Sets the label shown literally: an "&" in it is text, never a keyboard mnemonic (use this,
    // not setText(), for text from a user).
    void setLabel(const QString& label);
    // A glyph name of the icon font shown before the label; empty for none.
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }

protected:
    // A control of the kit's own drawing: label, hand cursor, focus by tab and click, no
    // background of its own, and measured and painted again on every change of the theme.
    PressableButton(const QString& label, QWidget* parent);

    bool hovered() const { return m_hovered; }
    // Focus came from the keyboard, so the focus state layer shows.
    bool focusShown() const { return m_focusShown; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_iconName;
    bool m_hovered = false;
    bool m_focusShown = false;
};
