#pragma once

#include <QAbstractButton>

// The kit's pressable controls (button, chip): hover and keyboard-focus tracking for the state
// layer, and a label that is always plain text.
class PressableButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    // Sets the label shown literally: an "&" in it is text, never a keyboard mnemonic (use this,
    // not setText(), for text from a user).
    void setLabel(const QString& label);

protected:
    bool hovered() const { return m_hovered; }
    // Focus came from the keyboard, so the focus state layer shows.
    bool focusShown() const { return m_focusShown; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_hovered = false;
    bool m_focusShown = false;
};
