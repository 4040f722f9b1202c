#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class PageDots;
class QVariantAnimation;

// One page of a paged dialog: a tinted circle with the icon, a bold title and a muted body.
struct DialogPage {
    QString icon;
    QColor colour;
    QString title;
    QString body;
};

// The frame the tour and the what's-new cards share: pages that turn by a mouse drag or by
// next(), a row of dots, and a row of buttons the owner fills for each page (the left group at
// the left edge, the right group at the right, the right group on a line of its own when both do
// not fit). At most 420 wide and min(window height − 48, capHeight × text scale) high. Parts:
// "<name>.page.<i>" with ".title" and ".body", "<name>.dots", "<name>.buttons".
class PagedDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kTurnMs = 300;
    static constexpr int kDotsMs = 200;

    PagedDialog(const QString& name, int capHeight, const QList<DialogPage>& pages, QWidget* header = nullptr,
        QWidget* parent = nullptr);

    int page() const { return m_page; }
    int pageCount() const { return int(m_pages.size()); }
    bool onLastPage() const { return m_page >= pageCount() - 1; }
    // The next page, animated; on the last page (or without pages) the dialog closes.
    void next();
    // Closes the dialog's route.
    void close();
    // Replaces the buttons; the dialog takes them.
    void setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right);

    // min(window height − 48, capHeight × max(1, text scale)), for a window of windowHeight.
    int heightCap(int windowHeight) const;

    QSize sizeHint() const override;

signals:
    void pageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPosition(double position);
    void settleOn(int page);
    void layOutButtons();

    QString m_name;
    int m_capHeight;
    QWidget* m_viewport;
    QList<QWidget*> m_pages;
    PageDots* m_dots;
    QWidget* m_buttonRow;
    QList<QWidget*> m_left;
    QList<QWidget*> m_right;
    int m_page = 0;
    double m_position = 0;
    QPointer<QVariantAnimation> m_turn;
    bool m_dragging = false;
    double m_dragStartX = 0;
    double m_dragStartPosition = 0;
};
