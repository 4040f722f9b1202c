#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

class CoverIndex;
class LyricsScope;
class PageAppBar;
class QPlainTextEdit;
class QVBoxLayout;

// One hit's lyrics: chords can be written into them, saved as a favourite and read back as a
// transposable chord sheet, and the song added to the covers. A saved chord version comes back
// whenever the same artist and title open again. Nothing is saved on leaving, and back while
// editing asks before dropping the edits.
class LyricsViewScreen final : public QWidget
{
    Q_OBJECT
public:
    LyricsViewScreen(LyricsScope& scope, QString artist, QString title, std::optional<QString> lyrics,
                     QWidget* parent = nullptr);
    ~LyricsViewScreen() override;

    bool isEditing() const { return m_editing; }
    int transpose() const { return m_transpose; }
    const std::optional<QString>& chordText() const { return m_chordText; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool sheetForm() const;
    bool inCovers() const;
    QString startingText() const;
    void rebuildBody();
    void refreshCoversControl();
    QWidget* toolbar();
    void startEditing();
    QCoro::Task<> saveChords();
    QCoro::Task<> cancelEditing();
    QCoro::Task<> addToCovers();
    void showSnack(const QString& text);

    LyricsScope& m_scope;
    CoverIndex& m_covers;
    QString m_artist;
    QString m_title;
    std::optional<QString> m_plain;
    std::optional<QString> m_chordText;
    int m_transpose = 0;
    bool m_editing = false;
    bool m_busy = false;
    bool m_guarded = false;
    std::optional<bool> m_compactShown;
    std::optional<bool> m_inCoversShown;
    bool m_covered = false;
    bool m_libraryChanged = false;
    PageAppBar* m_bar;
    QWidget* m_coversSlot;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_page;
    QPlainTextEdit* m_editor = nullptr;
};
