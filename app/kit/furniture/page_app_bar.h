#pragma once

#include <QList>
#include <QWidget>

class ElidedLabel;
class IconButton;

// The bar over an ordinary page: a back button (shown while the page's navigator can go back; a
// click is a back request, so the page's pop guard is asked), the title on one line, an
// optional second line under it, and actions at the right. Its height is 56 × the text scale
// clamped to 1.0–1.6; long texts end with an ellipsis.
// Parts: "appBar.back", "appBar.title", "appBar.subtitle".
class PageAppBar final : public QWidget
{
    Q_OBJECT
public:
    explicit PageAppBar(const QString& title, const QString& subtitle = {}, QList<QWidget*> actions = {},
        QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty text hides the second line.
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    IconButton* backButton() const { return m_back; }
    // Added at the right end, after the others.
    void addAction(QWidget* action);

    static int barHeight();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void updateBack();

    IconButton* m_back;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    class QHBoxLayout* m_row;
};
