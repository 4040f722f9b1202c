#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

// The Studio header's watermark: level bars drawn from a seeded generator, so a seed always draws
// the same picture and the header changes only when the demos or layers do.
class StudioWavesArt final : public QWidget
{
    Q_OBJECT
public:
    explicit StudioWavesArt(std::uint32_t seed, QWidget* parent = nullptr);

    std::uint32_t seed() const { return m_seed; }
    void setSeed(std::uint32_t seed);

    // The picture at a size, as painted.
    static QImage render(std::uint32_t seed, QSize size);
    static void paintWaves(QPainter& painter, std::uint32_t seed, QSizeF size);

    QSize sizeHint() const override { return {230, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t m_seed;
};
