#pragma once

#include <QWidget>

#include <array>
#include <optional>

class Button;
class Chip;
class SegmentedControl;

// The "Snap to a key" sheet's content: "Any" and the twelve keys, major or minor, and "Hear it".
// It shows what it is told and reports the user's choices; the page keeps the key.
// Parts: "humKey.any", "humKey.<0..11>", "humKey.mode" (segments "humKey.mode.major" / ".minor"),
// "humKey.hear".
class HumKeySheet final : public QWidget
{
    Q_OBJECT
public:
    HumKeySheet(std::optional<int> keyRoot, bool minor, QWidget* parent = nullptr);

    void show(std::optional<int> keyRoot, bool minor);

signals:
    // -1 for any key.
    void keyPicked(int pitchClass);
    void minorPicked(bool minor);
    void hearRequested();

private:
    Chip* m_any;
    std::array<Chip*, 12> m_keys{};
    SegmentedControl* m_mode;
    Button* m_hear;
};
