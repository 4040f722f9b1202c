#pragma once

#include "models/note.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class TextLabel;
class TextController;

// The pill texts of the song's details, each with its fallback word.
QString albumPillLabel(const QString& albumName);
QString keyPillLabel(const QString& key);
QString capoPillLabel(const QString& capo);
QString timePillLabel(const QString& time);
// "Tags"; one or two tags joined by " · "; more: the first, " +" and how many others.
QString tagsPillLabel(const QStringList& tags);

// The five milestones a song reaches, in the order the dots show them.
struct JourneyMarks {
    bool words = false;
    bool chords = false;
    bool audio = false;
    bool demo = false;
    bool gig = false;

    bool operator==(const JourneyMarks&) const = default;
};

// The coloured header of the song editor: the look's tile and the title field, the status pill
// and the milestone dots (hidden while the lyrics are being written), and the detail pills.
class SongHeroHeader : public QWidget
{
    Q_OBJECT
public:
    struct Pill {
        QString name; // "album", "key", "capo", "time", "tags": names "songEditor.pill.<name>"
        QString icon;
        QString text;

        bool operator==(const Pill&) const = default;
    };

    SongHeroHeader(TextController& title, QWidget* parent = nullptr);

    // The tile's look and the panel's colour.
    void setLook(const Appearance& appearance, const QString& photoPath, bool hasRecordings);
    void setStatus(bool finished, bool shown);
    void setMarks(const JourneyMarks& marks);
    void setPills(const QList<Pill>& pills);
    QLineEdit* titleEdit() const { return m_titleEdit; }

signals:
    void pillClicked(const QString& name);
    void statusClicked();
    void lookClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QLineEdit* m_titleEdit;
    QWidget* m_tile;
    QWidget* m_statusArea;
    QWidget* m_status;
    QWidget* m_dots;
    QWidget* m_pills;
    std::optional<JourneyMarks> m_marks;
    std::optional<QList<Pill>> m_pillList;
};
