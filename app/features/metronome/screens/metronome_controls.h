#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include <functional>

class PressAndHold;
class QLayout;
class TextLabel;

// The round play button: a primary-to-tertiary gradient with a white play or stop glyph.
class PlayButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // "stop" while running, else "play_arrow".
    QString glyph() const;
    // Room around the circle for its shadow (blur 26, 6 down).
    QSize sizeHint() const override { return QSize(78 + 2 * 34, 78 + 2 * 34); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_running = false;
};

// A round tonal button with its label under it ("tap", "save").
class SideButton final : public QAbstractButton
{
    Q_OBJECT
public:
    SideButton(const QString& glyph, const QString& label, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph);
    QString glyph() const { return m_glyph; }
    QSize sizeHint() const override { return QSize(64, 52 + 4 + 18); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_glyph;
};

// A small round icon button with a tooltip and an accessible name; a hold (the kit's press and
// hold) runs the long-press action when one is given.
class RoundIcon final : public QAbstractButton
{
    Q_OBJECT
public:
    RoundIcon(const QString& glyph, const QString& accessibleName, QWidget* parent = nullptr);
    // Replaces the long-press action; empty removes it (and its "fine adjust" hint).
    void setLongPress(std::function<void()> onLongPress);
    bool hasLongPress() const { return bool(m_onLongPress); }
    QSize sizeHint() const override { return QSize(38, 38); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_glyph;
    std::function<void()> m_onLongPress;
    PressAndHold* m_hold = nullptr;
};

// An option of the row under the dial ("dropPill.<CAPTION>"): caption, value text and an arrow; a
// tap opens the menu of its options with a check on the current value.
class DropPill final : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString valueText READ valueText)
public:
    using Options = QList<QPair<QVariant, QString>>;
    DropPill(const QString& caption, const QString& valueText, const QVariant& value, Options options,
        std::function<void(const QVariant&)> onSelected, QWidget* parent = nullptr);
    QString caption() const { return m_caption; }
    QString valueText() const { return m_valueText; }
    const Options& options() const { return m_options; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    QString m_caption;
    QString m_valueText;
    QVariant m_value;
    Options m_options;
    std::function<void(const QVariant&)> m_onSelected;
};

// A preset chip: a stadium with the label (two lines at most, cut with an ellipsis), filled with
// the primary colour when selected. Tap and hold (the kit's press and hold) call back.
class OptionPill final : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)
public:
    OptionPill(const QString& label, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    // The label as drawn at the pill's width.
    QStringList shownLines() const;
    QSize sizeHint() const override;

signals:
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected;
};

// A captioned section: the title in small tracked capitals and its content under it.
class MetronomeSection final : public QWidget
{
    Q_OBJECT
public:
    MetronomeSection(const QString& title, QWidget* content, QWidget* parent = nullptr);
};

namespace metronome_ui {

// A step button of the page's rows (tempo, trainers): named, and without focus, as the keys
// belong to the page.
RoundIcon* stepButton(const QString& glyph, const QString& name, const QString& accessible, QWidget* parent);

// Clears a layout, taking its widgets off the tree at once and deleting them afterwards.
void clearLayout(QLayout* layout);

} // namespace metronome_ui
