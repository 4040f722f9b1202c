#pragma once

#include <QWidget>

class IconLabel;
class Switch;
class TextLabel;

// A row of a label, an optional subtitle under it and a switch at the right; a click anywhere on
// the row flips the switch. toggled fires only for the user's flips, so an owner that rebuilds
// from its state with setChecked does not hear itself. The switch is named "<row name>.switch"
// once the row has a name.
class SwitchRow final : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchRow(const QString& label, const QString& subtitle = {}, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    void setLabel(const QString& label);
    // A leading glyph of the icon font; empty for none.
    void setIconName(const QString& name);
    // An empty subtitle hides its line.
    void setSubtitle(const QString& subtitle);
    QString label() const;
    QString subtitle() const;
    Switch* switchButton() const { return m_switch; }

signals:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    IconLabel* m_icon;
    TextLabel* m_label;
    TextLabel* m_subtitle;
    Switch* m_switch;
};
