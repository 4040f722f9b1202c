#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class ElidedLabel;

// The bar of the Songs space's full pages: a back button, the title (one line, cut with "…") and
// icon-button actions at the right. Parts: "<name>.back", "<name>.title".
class PageBar final : public QWidget
{
    Q_OBJECT
public:
    PageBar(const QString& name, const QString& title, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_title;
};
