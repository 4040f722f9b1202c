#pragma once

#include "features/lyrics/ui/editor/painted_once.h"
#include "features/rhymes/rhyme_dictionary.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QScrollArea;

using RhymeLookup = std::function<QCoro::Task<RhymeResult>(QString word)>;

// The panel beside the writing rail that finds rhymes: a search field that starts with the first
// target, the targets as chips, and the perfect and near rhymes of the field's text. Only the
// answer to the latest text is shown, whatever order the answers come in.
class RhymePanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 252;
    static constexpr int kMaxHeight = 340;

    RhymePanel(QStringList targets, RhymeLookup lookup, std::function<void(const QString&)> onPick,
               std::function<void()> onClose, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // The targets follow the lyrics; the field keeps what the user typed.
    void setTargets(const QStringList& targets);
    const RhymeResult& result() const { return m_result; }

    // As tall as its answers, up to kMaxHeight; then the answers scroll.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildChips();
    void rebuildResult();

    QStringList m_targets;
    RhymeLookup m_lookup;
    std::function<void(const QString&)> m_onPick;
    std::function<void()> m_onClose;
    QLineEdit* m_field = nullptr;
    QWidget* m_chips = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_resultBox = nullptr;
    RhymeResult m_result;
    int m_request = 0;
    PaintedOnce m_backdrop;
};
