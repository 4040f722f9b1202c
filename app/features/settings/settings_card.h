#pragma once

#include "kit/ui/card.h"

class QVBoxLayout;

// The settings pages' card: rows stacked with 1-px outline-variant dividers between them.
class SettingsCard final : public Card
{
    Q_OBJECT
public:
    // flat: no fill of its own, for rows that go inside another card.
    explicit SettingsCard(bool flat = false, QWidget* parent = nullptr);

    // Adds row, after a divider unless it is the first; answers that divider (nullptr for none).
    QWidget* addRow(QWidget* row);
    // A divider, then row; used where a row comes and goes on its own.
    QWidget* addDivider();

private:
    QVBoxLayout* m_column;
    int m_rows = 0;
};

// Replaces the snack bar near context with text for 4 s; nothing when context has gone.
void showSettingsSnack(QWidget* context, const QString& text);

// Pushes page as an ordinary page on context's navigator; without one the page is dropped.
void pushSettingsPage(QWidget* context, QWidget* page, const QString& name);
