#pragma once

#include <QWidget>

#include <random>

class TextLabel;
class ToolLookup;
struct AppRoutes;

// One writing prompt at a time, drawn at random; "Another prompt" always shows a different one and
// "Start a song from this" opens the song editor on a new song whose body holds the prompt.
// Parts: "prompts.text", "prompts.start", "prompts.shuffle".
class LyricPromptsScreen final : public QWidget
{
    Q_OBJECT
public:
    LyricPromptsScreen(const ToolLookup& tools, const AppRoutes& routes, std::mt19937 random, QWidget* parent = nullptr);

    int index() const { return m_index; }
    QString prompt() const;
    void shuffle();
    void startSong();

private:
    const AppRoutes& m_routes;
    std::mt19937 m_random;
    int m_index = 0;
    TextLabel* m_text;
};
