#pragma once

#include <QWidget>

#include <memory>

class ChordHighlightController;
class PracticeScope;
class TextField;
struct PerformanceProject;

// "Edit demo": the title, artist, tempo and lyrics of a demo together. Everything is written when
// the page is left, whichever way; the lyrics it replaces go to the history first.
class DemoEditScreen final : public QWidget
{
    Q_OBJECT
public:
    DemoEditScreen(PracticeScope& scope, std::shared_ptr<PerformanceProject> project, QWidget* parent = nullptr);
    ~DemoEditScreen() override;

    ChordHighlightController& lyricsController() const { return *m_lyricsCtrl; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void persistOnLeaving();
    void showHistory();

    PracticeScope& m_scope;
    std::shared_ptr<PerformanceProject> m_project;
    std::unique_ptr<ChordHighlightController> m_lyricsCtrl;
    QString m_lyricsBaseline;
    TextField* m_title;
    TextField* m_artist;
    TextField* m_bpm;
    bool m_watching = false;
};
