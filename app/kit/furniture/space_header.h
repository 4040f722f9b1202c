#pragma once

#include "kit/ui/gradient_box.h"

#include <QList>
#include <QPointer>
#include <QString>

class BannerSearchPill;
class ElidedLabel;
class IconButton;
class PageScope;

struct SpaceHeaderParts
{
    QString spaceId{}; // "songs", "studio", "live" or "tools": the key of the space seed
    QString title{};
    QString iconName{}; // the watermark glyph
    QString subtitle{};
    QList<QWidget*> actions{}; // at the right end of the title row; icon buttons among them turn white
    QWidget* extra = nullptr; // a row under the subtitle
    BannerSearchPill* searchPill = nullptr;
    QWidget* art = nullptr; // a drawn watermark in place of the icon, at the bottom-right corner
};

// The coloured banner of a space: the space seed through heroGradientFromSeed and
// scrimmedGradient (again whenever ThemeController notifies), square top corners and bottom
// corners of 24, the glow of the gradient's middle colour, a faint 130-px watermark, the Home
// button on the first page of its navigator (else the back button), the title, "Search
// everything", the actions, the subtitle, the extra row and the search pill. From a width of
// 700 with a pill the pill floats in the header (wide layout); otherwise it sits under the
// subtitle, filling the width less 16 px each side (narrow layout).
// Parts: "spaceHeader.home", ".back", ".title", ".search", ".subtitle", ".watermark".
class SpaceHeader final : public GradientBox
{
    Q_OBJECT
public:
    SpaceHeader(const PageScope& scope, SpaceHeaderParts parts, QWidget* parent = nullptr);

    static constexpr int wideFrom = 700;

    QString spaceId() const { return m_spaceId; }
    bool isWide() const;
    BannerSearchPill* searchPill() const { return m_pill; }
    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    IconButton* homeButton() const { return m_home; }
    IconButton* backButton() const { return m_back; }
    IconButton* searchButton() const { return m_search; }
    QWidget* watermark() const { return m_watermark; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySeed();
    void updateLeading();
    void applyLayoutMode();
    void placePill();
    void placeWatermark();
    void openSearch();
    bool wideAt(int width) const;

    const PageScope& m_scope;
    QString m_spaceId;
    IconButton* m_home;
    IconButton* m_back;
    IconButton* m_search;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    BannerSearchPill* m_pill;
    QWidget* m_pillSpace = nullptr; // holds the pill's room in the column in the narrow layout
    QWidget* m_watermark;
    bool m_hasArt;
};
