#pragma once

#include "kit/theme/color_scheme.h"

#include <QAbstractButton>
#include <QWidget>

struct ThemePack;
class ThemeController;

// One pack in the strip: a miniature of its colours over its name, a check on the active one,
// the border easing between 2 px accent and 1 px outline-variant. A button named after the pack.
class PackCard final : public QAbstractButton
{
    Q_OBJECT
public:
    PackCard(const ThemePack& pack, QWidget* parent = nullptr);

    // scheme: the colours of the miniature; the classic pack's own scheme is the caller's.
    void setState(const ColorScheme& scheme, bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ThemePack& m_pack;
    ColorScheme m_scheme;
    bool m_active = false;
    double m_selection = 0; // 0 … 1 between the idle and the active border
};

// "Theme": the seven packs side by side; choosing one restyles the app at once.
// Parts: "themePacks.card.<pack id>".
class ThemePacksSection final : public QWidget
{
    Q_OBJECT
public:
    explicit ThemePacksSection(ThemeController& theme, QWidget* parent = nullptr);

    // The strip's height and a card's width at the current text scale.
    static int stripHeight();
    static int cardWidth();

private:
    void refresh();

    ThemeController& m_theme;
    QList<PackCard*> m_cards;
};
