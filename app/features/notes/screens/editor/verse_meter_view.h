#pragma once

#include "features/notes/screens/editor/lyrics_stats.h"

#include <QWidget>

#include <optional>

// The syllable comparison under the lyrics field: a head and one row per line (line, counts, a
// dot and the verdict in its colour). Painted, so that a count changing under the caret costs a
// repaint and not a layout of the page; hidden without a comparison.
class VerseMeterView final : public QWidget
{
    Q_OBJECT
public:
    explicit VerseMeterView(QWidget* parent = nullptr);

    void setModel(std::optional<VerseMeterModel> model);
    const std::optional<VerseMeterModel>& model() const { return m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rowHeight() const;

    std::optional<VerseMeterModel> m_model;
};

// One line of small muted text that repaints on a change of its text without asking for a layout.
class StatsLine final : public QWidget
{
    Q_OBJECT
public:
    explicit StatsLine(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
