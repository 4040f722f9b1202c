#pragma once

#include <QList>
#include <QWidget>

class Chip;
class ProfileController;
class TextField;

// The profile on the Settings page: name, how the user identifies, default instrument, styles
// and favourite artists. Every change goes straight to the controller; the text fields are made
// once and never refilled from the profile, so what the user types stays as typed.
// Parts: "profile.name", "profile.sex.<name>", "profile.instrument.<name>", "profile.style.<style>",
// "profile.bands".
class ProfileSection final : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileSection(ProfileController& profiles, QWidget* parent = nullptr);

    static const QStringList& styles();

private:
    void rebuild();

    ProfileController& m_profiles;
    TextField* m_name;
    TextField* m_bands;
    QList<Chip*> m_sexChips;
    QList<Chip*> m_instrumentChips;
    QList<Chip*> m_styleChips;
};
