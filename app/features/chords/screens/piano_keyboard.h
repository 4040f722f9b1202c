#pragma once

#include "features/chords/instruments.h"

#include <QWidget>

#include <vector>

// A keyboard with a piano voicing's keys marked in the primary colour and the right hand's finger
// numbers on them: two octaves while the highest note is below 24, more otherwise; it keeps its
// aspect (2.5 for two octaves, 3.4 for more) and fills the width it gets.
class PianoChord final : public QWidget
{
    Q_OBJECT
public:
    explicit PianoChord(std::vector<PianoNote> voicing, QWidget* parent = nullptr);

    int octaves() const;
    double aspect() const { return octaves() == 2 ? 2.5 : 3.4; }
    const std::vector<PianoNote>& voicing() const { return m_voicing; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PianoNote> m_voicing;
};
