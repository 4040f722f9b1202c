#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class TextLabel;

// The caption over a section: the title in upper case (medium label style, on surface variant,
// weight 800, letter spacing 1.2), an optional trailing text button at the right end, and an
// optional subtitle 2 px under it in the small body style. Takes only the height it needs.
// Parts: "sectionLabel.title", "sectionLabel.subtitle".
class SectionLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit SectionLabel(const QString& title, QAbstractButton* trailing = nullptr, const QString& subtitle = {},
        QWidget* parent = nullptr);

    TextLabel* titleLabel() const { return m_title; }
    // nullptr without a subtitle.
    TextLabel* subtitleLabel() const { return m_subtitle; }

private:
    TextLabel* m_title;
    TextLabel* m_subtitle = nullptr;
};
