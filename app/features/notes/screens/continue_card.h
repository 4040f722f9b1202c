#pragma once

#include "kit/ui/gradient_box.h"
#include "models/note.h"

#include <functional>

// The song to pick up again: a wide gradient card in the song's colour with "CONTINUE WORKING",
// its title and a one-line snippet; compact (for a short window) it is one row, "CONTINUE WORKING"
// beside the title, without the snippet. Parts: "continueCard", "continueCard.title", ".snippet".
class ContinueCard final : public GradientBox
{
    Q_OBJECT
public:
    ContinueCard(const Note& note, std::function<void()> onTap, bool compact = false, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};
