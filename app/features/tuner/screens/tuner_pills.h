#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPair>

#include <functional>

// The option pills over the tuner: a small upper-case label over the value (one line, at most
// 180 wide, cut with an ellipsis) and a trailing icon, in a rounded box.
class PillShell : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value)
public:
    PillShell(const QString& label, const QString& value, const QString& trailingIcon, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    void setValue(const QString& value);
    // The value as drawn, cut to fit.
    QString shownValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
    QString m_icon;
};

// A pill that opens a menu of (value, text) entries, the selected ones ticked; choosing one
// calls back with its value. Its tooltip is its label.
class PillMenu final : public PillShell
{
    Q_OBJECT
public:
    using Entries = QList<QPair<QString, QString>>;

    PillMenu(const QString& label, const QString& value, Entries entries, std::function<bool(const QString&)> isSelected,
        std::function<void(const QString&)> onSelected, QWidget* parent = nullptr);

private:
    void open();

    Entries m_entries;
    std::function<bool(const QString&)> m_isSelected;
    std::function<void(const QString&)> m_onSelected;
};

// A pill with a tune icon that calls back when tapped.
class PillButton final : public PillShell
{
    Q_OBJECT
public:
    PillButton(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent = nullptr);
};
