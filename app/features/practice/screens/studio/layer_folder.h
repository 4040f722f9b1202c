#pragma once

#include <QWidget>

// The header of a folder of layers of one instrument kind; the whole header opens or closes it.
class LayerFolder final : public QWidget
{
    Q_OBJECT
public:
    LayerFolder(const QString& kind, int count, int muted, bool closed, QWidget* parent = nullptr);

    // "Voices", "Guitars", "Keys", "Percussion", "Other layers".
    static QString labelOf(const QString& kind);
    // "   2 layers", then " · 1 muted" when any is.
    static QString countText(int count, int muted);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
