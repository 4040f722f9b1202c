#pragma once

#include "kit/furniture/tool_lookup.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/made_ahead.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRegion>

class ElidedLabel;
class IconButton;
class ToolHeaderPill;

// The optional parts of a tool's header.
struct ToolHeaderParts
{
    QList<QWidget*> actions{}; // at the right of the title row; icon buttons among them turn white
    ToolHeaderPill* pill = nullptr; // a reading under the subtitle
    QWidget* tabBar = nullptr; // at the bottom, full width
};

// The gradient banner of a tool page: the tool's category colour (the theme's primary for an id
// that names no tool) through heroGradientFromSeed and scrimmedGradient, square top corners and
// bottom corners of 24, the glow of the gradient's middle colour, a faint 116-px glyph at the
// bottom right, a back button, the title, the blurb and the optional parts. The glow falls outside
// the header, so the page under it (ToolScaffold) paints it.
// Parts: "toolHeader.back", "toolHeader.title", "toolHeader.subtitle", "toolHeader.watermark".
class ToolHeader final : public GradientBox
{
    Q_OBJECT
public:
    ToolHeader(const ToolLookup& tools, const QString& toolId, ToolHeaderParts parts = {}, QWidget* parent = nullptr);

    QString toolId() const { return m_toolId; }
    // The colour the gradient is made from.
    QColor baseColour() const { return m_base; }
    ElidedLabel* titleLabel() const { return m_title; }
    // nullptr when the tool has no blurb.
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    IconButton* backButton() const { return m_back; }
    QWidget* watermark() const { return m_watermark; }
    // The icon-font glyph of the watermark; empty when the tool's own drawn glyph is shown.
    QString watermarkGlyph() const { return m_watermarkGlyph; }
    BoxShadow glow() const { return m_glow; }
    // The part of the header (in its own coordinates) that hides whatever lies under it.
    QRegion opaqueRegion() const;
    // How many backdrops were planned in this process: each draws its watermark on the UI thread.
    static quint64 backdropPlansMade();

signals:
    // The glow's colour or the header's size changed.
    void glowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The gradient with the watermark on it, and its opaque full-width rows without alpha.
    struct Backdrop
    {
        QImage picture;
        QImage solid;
    };
    // Everything a backdrop is drawn from, owned, so that a worker can draw it.
    struct BackdropPlan
    {
        QSize size;
        double ratio = 1;
        LinearGradient gradient;
        CornerRadii radii;
        QImage watermark;
        QPoint watermarkAt;
        double watermarkOpacity = 1;
        QRect solidRows;
    };
    void applyColour();
    void placeWatermark();
    QRect solidRows() const;
    BackdropPlan backdropPlan(double ratio);
    static Backdrop renderBackdrop(const BackdropPlan& plan);
    QString backdropKey(double ratio) const;
    // Starts drawing the backdrop of the current size and colour on a worker, for the paint to come.
    void prepareBackdrop();
    void takeBackdrop(double ratio);

    QString m_toolId;
    std::optional<ToolInfo> m_tool;
    bool m_hasTabBar;
    QColor m_base;
    IconButton* m_back;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle = nullptr;
    QWidget* m_watermark = nullptr;
    QString m_watermarkGlyph;
    bool m_fadeWatermark = false; // the registry's drawn glyph, faded here
    bool m_planning = false; // a backdrop's plan is being made
    BoxShadow m_glow;
    // The gradient with the watermark on it, for the current size, colour and pixel ratio.
    QPixmap m_backdrop;
    QPixmap m_solidBackdrop; // m_backdrop's opaque full-width rows, without alpha
    QRect m_solidRows;
    QImage m_watermarkPicture; // the watermark drawn once at the current pixel ratio
    MadeAhead<Backdrop> m_backdropAhead;
};
