#pragma once

#include <QString>
#include <QWidget>

class IconButton;
class Preferences;
class ShellScope;

// What the cloud dot says, from cloud.autoBackup, cloud.lastUploadAt and cloud.lastLocalChangeAt.
struct CloudStatus {
    QString icon;
    QString text;
    bool operator==(const CloudStatus&) const = default;
};
CloudStatus cloudStatus(const Preferences& preferences);

// The cloud-backup state in the header, for a signed-in user only; it opens the backup page and
// reads the preferences again whenever the landing shows.
class CloudDot final : public QWidget
{
    Q_OBJECT
public:
    explicit CloudDot(ShellScope& scope, QWidget* parent = nullptr);
    void setTight(bool tight);
    bool isTight() const { return m_tight; }
    // The tool tip now shown; empty while signed out.
    QString statusText() const;

private:
    void refresh();

    ShellScope& m_scope;
    IconButton* m_button;
    QString m_text;
    bool m_tight = false;
};
