#pragma once

#include "kit/theme/theme_controller.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ListTile;
class SettingsScope;
class TextLabel;
class ThemeController;

// "1 item · first one gone for good in 0 days"; the fixed line for an empty trash.
QString trashRowSubtitle(const QList<class TrashEntry>& entries, const class LocalDateTime& now);

// The twelve accent colours the chooser offers, in order.
const QList<quint32>& themeAccentSwatches();

// The accent chooser: the default accent (with a sparkle when not chosen), the twelve colours,
// and "Reset" while a custom accent is set. Parts: "colorChooser.default", "colorChooser.<AARRGGBB>",
// "colorChooser.reset".
class ColorChooser final : public QWidget
{
    Q_OBJECT
public:
    ColorChooser(std::optional<QColor> custom, QColor defaultAccent,
        std::function<void(std::optional<QColor>)> choose, QWidget* parent = nullptr);
};

// "System", "Light", "Dark": the stored theme mode, and the one the user picks.
// Parts: "themeMode.0" … "themeMode.2".
class ThemeModeSelector final : public QWidget
{
    Q_OBJECT
public:
    ThemeModeSelector(ThemeMode mode, std::function<void(ThemeMode)> choose, QWidget* parent = nullptr);
};

// The one Settings page: account, data, reminders, appearance, stage display, profile and the
// about rows. Parts: "settings.row.<row>" for each row that opens something.
class SettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsScope& scope, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The download-link text this platform shares.
    static QString shareText(const QString& siteUrl);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildAppearance();
    QCoro::Task<> refreshTrash();
    QString siteUrl() const;

    SettingsScope& m_scope;
    ListTile* m_trashRow;
    QWidget* m_appearance;
    QWidget* m_appearanceContent = nullptr;
    int m_trashLoads = 0;
};
