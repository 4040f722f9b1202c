#pragma once

#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class ImageStorage;
class NotesController;

// One album choice on the songs home: a 62-px square (photo, or a gradient of the colour with a
// white glyph), the label and the count; the chosen one is ringed in the primary colour.
// Parts: "<objectName>.label", "<objectName>.count".
class AlbumTile final : public QWidget
{
    Q_OBJECT
public:
    AlbumTile(const QString& label, int count, bool chosen, const QString& glyph, std::optional<QColor> colour,
        QPixmap photo, QWidget* parent = nullptr);
    // The text scale factor clamped to 1.0 … 1.6.
    static double sizeFactor();
    bool isChosen() const { return m_chosen; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_chosen;
    QString m_glyph;
    std::optional<QColor> m_colour;
    QPixmap m_photo;
};

// The row of album choices: All, each album, Singles and the Albums / manage tile; scrolls sideways
// when it is wider than the page and is centred when it is narrower. Parts: "albumShelf.all",
// "albumShelf.<albumId>", "albumShelf.singles", "albumShelf.manage".
class AlbumShelf final : public QScrollArea
{
    Q_OBJECT
public:
    AlbumShelf(const NotesController& notes, const ImageStorage& images, const std::optional<QString>& chosen,
        std::function<void(std::optional<QString>)> onChoose, std::function<void()> onManage, QColor background,
        QWidget* parent = nullptr);
};
