#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ListTile;
class UpdateService;

// "Melvarra", the version, and a tap that asks the web site for the newest one. Without a site
// address there is nothing to check and the tile only shows the version.
// Parts: "versionTile" (the tile), "updateDialog.later", "updateDialog.download".
class VersionTile final : public QWidget
{
    Q_OBJECT
public:
    VersionTile(UpdateService& updates, bool canCheck, QWidget* parent = nullptr);

    bool checking() const { return m_checking; }

private:
    void refresh();
    QCoro::Task<> check();

    UpdateService& m_updates;
    bool m_canCheck;
    bool m_checking = false;
    ListTile* m_tile;
    QWidget* m_ring;
};

class Preferences;
class PluginRegistry;

// "Dictation language": the language the lyrics editor's Dictate button listens in, chosen from
// what the recogniser offers or left to the device. Parts: "dictationTile", and in its sheet
// "dictationSheet.default", "dictationSheet.<language id>".
class DictationLanguageTile final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kLocaleKey = "dictation.locale";
    static constexpr const char* kNameKey = "dictation.localeName";

    DictationLanguageTile(Preferences& preferences, PluginRegistry& registry, QWidget* parent = nullptr);

private:
    void refresh();
    QCoro::Task<> choose();

    Preferences& m_preferences;
    PluginRegistry& m_registry;
    ListTile* m_tile;
};
