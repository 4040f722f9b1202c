#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class IconButton;
class QLineEdit;
class QVariantAnimation;
class TextController;

struct BannerSearchPillParts
{
    QString hint{}; // "Search songs & lyrics"
    std::function<void(const QString&)> onChange{}; // every edit, with the new text
    TextController* controller = nullptr; // owned by the page; without one the pill never holds text
    std::function<void()> onClear{}; // run by the clear button
    QWidget* trailing = nullptr; // shown 8 px right of the pill
};

// A space's search field: a 42-px translucent white pill with a magnifier, the field and, while
// it holds text and a clear callback exists, a clear button. Idle it is at most 230 px wide,
// active (focused or holding text) at most 430, from the width offered less 50 when a trailing
// control follows; filling the width instead while the space header lays it out in its column.
// Width and look change over 200 ms. Parts: "searchPill.field", "searchPill.clear".
class BannerSearchPill final : public QWidget
{
    Q_OBJECT
public:
    explicit BannerSearchPill(BannerSearchPillParts parts, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    IconButton* clearButton() const { return m_clear; }
    QWidget* trailing() const { return m_trailing; }
    QWidget* pillBox() const { return m_box; }
    QString hint() const { return m_hint; }

    // A controller is given and its text is not empty.
    bool hasText() const;
    // Holding text or focused.
    bool isActive() const;

    // The space header's column marker: the pill fills the width it gets.
    void setFillsWidth(bool fills);
    bool fillsWidth() const { return m_fills; }

    // The pill's width for an offered width (0: unbounded, taken as 460) in the current state.
    double targetPillWidth(double offered) const;
    // The floating pill's width now (it moves towards the target over 200 ms).
    double pillWidth() const { return m_width; }
    // The width this widget needs while floating: the pill, then the trailing control.
    int floatingWidth() const;
    // Floating: the width offered around the pill.
    void setOfferedWidth(double offered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The floating width changed: the header places the pill again.
    void floatingWidthChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void setLook(double look);
    void placeChildren();
    int trailingPart() const;

    QString m_hint;
    std::function<void(const QString&)> m_onChange;
    QPointer<TextController> m_controller;
    std::function<void()> m_onClear;
    QWidget* m_trailing;
    QWidget* m_box;
    QLineEdit* m_field;
    IconButton* m_clear;
    QWidget* m_clearGap;
    bool m_fills = false;
    bool m_active = false;
    double m_offered = 0;
    double m_width = 0;
    double m_look = 0; // 0 idle … 1 active
    bool m_changing = false; // a change of state is under way
    QPointer<QVariantAnimation> m_animation;
};
