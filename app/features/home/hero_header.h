#pragma once

#include "kit/ui/gradient_box.h"

#include <functional>

class CloudDot;
class ElidedLabel;
class EqualiserLayer;
class HomePanel;
class IconButton;
class ShellScope;

struct HeroHeaderParts {
    QString greetingLine;
    QString headline;
    LinearGradient gradient; // as made from the seed; the header adds its own scrim
    std::function<void()> onSearch;
    std::function<void()> onSettings;
};

// Home's header: the gradient with its glow, the idle equaliser, the scrim that keeps white text
// readable, then the name, the cloud dot, the settings button, the greeting, the headline and the
// search pill.
class HeroHeader final : public GradientBox
{
    Q_OBJECT
public:
    HeroHeader(ShellScope& scope, HeroHeaderParts parts, QWidget* parent = nullptr);
    void setGradientFromSeed(const LinearGradient& gradient);
    void setGreetingLine(const QString& line);
    EqualiserLayer* equaliser() const { return m_eq; }
    CloudDot* cloudDot() const { return m_cloud; }
    QWidget* topRow() const { return m_topRow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EqualiserLayer* m_eq;
    QWidget* m_scrim;
    QWidget* m_topRow;
    CloudDot* m_cloud;
    ElidedLabel* m_greeting;
    double m_scrimOpacity = 0;
};
