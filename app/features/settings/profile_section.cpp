/*
 * Lets the user edit the profile through two text fields and three groups of chips. An edit or a
 * click copies the controller's current profile with one field changed and passes it to update().
 * The controller's changed signal then leads to rebuild(), which marks the chips from the profile,
 * so a click never selects a chip by itself. The text fields are filled once, in the constructor.
 */
#include "features/settings/profile_section.h"

#include "core/async.h"
#include "features/profile/profile_controller.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/chip.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"

#include <QLineEdit>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The name is the value compared with the profile and used in object names; the label is only what
// the chip shows, so it can be reworded without touching stored profiles.
struct Choice {
    const char* name;
    const char* label;
};

constexpr Choice kSexes[] = {
    {"unspecified", "Prefer not to say"}, {"female", "Female"}, {"male", "Male"}, {"other", "Other"}};
constexpr Choice kInstruments[] = {
    {"guitar", "Guitar"}, {"piano", "Piano"}, {"ukulele", "Ukulele"}, {"mandolin", "Mandolin"}, {"banjo", "Banjo"}};

TextLabel* caption(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::titleSmall, &ColorScheme::onSurface);
    label->setWeight(700);
    return label;
}

// Lays the chips out in a wrapping row and appends them to the given list in the same order.
// rebuild() relies on that order: chip i belongs to entry i of the table it was made from.
QWidget* chipRow(QList<Chip*>& into, const QList<Chip*>& chips)
{
    auto* row = new QWidget;
    auto* wrap = new WrapLayout(8, row);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (Chip* chip : chips) {
        wrap->addWidget(chip);
        into << chip;
    }
    return row;
}

// The letter just typed at the start of a word becomes upper case, as a phone keyboard's
// word capitalisation does; letters typed elsewhere, and changes made later, stay as they are.
class WordCapitaliser final : public QValidator
{
public:
    using QValidator::QValidator;
    // pos is the cursor after the edit, so the character before it is the one just typed. Typing
    // "s" after "john " gives pos 6 and at 5; input[4] is a space, so the letter becomes "S".
    // Pasting "john smith" looks only at the final "h", which follows a "t" and stays. One
    // character replaces one, so pos remains right, and no input is ever refused.
    State validate(QString& input, int& pos) const override
    {
        const int at = pos - 1;
        if (at >= 0 && at < input.size() && input[at].isLower() && (at == 0 || input[at - 1].isSpace()))
            input[at] = input[at].toUpper();
        return Acceptable;
    }
};

// The line edit doesn't take ownership of a validator, so the edit is made its parent and deletes
// it.
void capitaliseWords(QLineEdit* edit) { edit->setValidator(new WordCapitaliser(edit)); }

} // namespace

// Each entry is at once the chip's label, the end of its object name and the value stored in the
// profile, so renaming one leaves profiles that hold the old name without a selected chip.
const QStringList& ProfileSection::styles()
{
    static const QStringList list{QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Indie"),
        QStringLiteral("Folk"), QStringLiteral("Hip-hop"), QStringLiteral("R&B"), QStringLiteral("Electronic"),
        QStringLiteral("Jazz"), QStringLiteral("Metal"), QStringLiteral("Country"), QStringLiteral("Classical"),
        QStringLiteral("Worship")};
    return list;
}

ProfileSection::ProfileSection(ProfileController& profiles, QWidget* parent)
    : QWidget(parent), m_profiles(profiles), m_name(new TextField(QStringLiteral("profile.name"))),
      m_bands(new TextField(QStringLiteral("profile.bands")))
{
    const UserProfile& profile = profiles.profile();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(caption(QStringLiteral("What should we call you?")));
    m_name->setHint(QStringLiteral("Artist name or nickname — used in your greeting"));
    // The text is set before the validator is attached, so a stored name appears exactly as it was
    // saved. textEdited reports only the user's edits, so this filling doesn't write the profile
    // back.
    m_name->setText(profile.name);
    capitaliseWords(m_name->edit());
    connect(m_name->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only the stored name is trimmed: after "Ann " the profile holds "Ann" while the field
        // keeps the space, so "Ann Lee" can be typed on. The profile is fetched anew for each
        // edit, which keeps changes made through the other controls.
        fireAndForget(m_profiles.update(m_profiles.profile().copyWith({.name = text.trimmed()})));
    });
    column->addWidget(m_name);

    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("I identify as")));
    QList<Chip*> sexes;
    for (const Choice& c : kSexes) {
        auto* chip = new Chip(QString::fromUtf8(c.label));
        chip->setObjectName(QStringLiteral("profile.sex.") + QLatin1String(c.name));
        const Sex value = sexFromName(QLatin1String(c.name));
        connect(chip, &Chip::clicked, this,
            [this, value] { fireAndForget(m_profiles.update(m_profiles.profile().copyWith({.sex = value}))); });
        sexes << chip;
    }
    column->addWidget(chipRow(m_sexChips, sexes));

    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Default instrument")));
    QList<Chip*> instruments;
    for (const Choice& c : kInstruments) {
        const QString name = QLatin1String(c.name);
        auto* chip = new Chip(QString::fromUtf8(c.label));
        chip->setObjectName(QStringLiteral("profile.instrument.") + name);
        chip->setIconName(name == QLatin1String("piano") ? QStringLiteral("piano") : QStringLiteral("music_note"));
        connect(chip, &Chip::clicked, this, [this, name] {
            fireAndForget(m_profiles.update(m_profiles.profile().copyWith({.defaultInstrument = name})));
        });
        instruments << chip;
    }
    column->addWidget(chipRow(m_instrumentChips, instruments));

    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Styles you work in")));
    QList<Chip*> styleChips;
    for (const QString& style : styles()) {
        auto* chip = new Chip(style);
        chip->setObjectName(QStringLiteral("profile.style.") + style);
        connect(chip, &Chip::clicked, this, [this, style] {
            // Works on a copy of the chosen styles and adds or removes just this one, so entries
            // without a chip here stay in the profile.
            QStringList chosen = m_profiles.profile().musicStyles;
            if (chosen.contains(style))
                chosen.removeAll(style);
            else
                chosen << style;
            fireAndForget(m_profiles.update(m_profiles.profile().copyWith({.musicStyles = chosen})));
        });
        styleChips << chip;
    }
    column->addWidget(chipRow(m_styleChips, styleChips));

    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Favourite artists / bands")));
    m_bands->setHint(QStringLiteral("e.g. Fleetwood Mac, Adele, Arctic Monkeys"));
    m_bands->setText(profile.favouriteBands);
    capitaliseWords(m_bands->edit());
    connect(m_bands->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        fireAndForget(m_profiles.update(m_profiles.profile().copyWith({.favouriteBands = text})));
    });
    column->addWidget(m_bands);

    connect(&profiles, &ProfileController::changed, this, &ProfileSection::rebuild);
    // Must come after the three rows are made, since chipRow() fills the lists that rebuild()
    // walks through.
    rebuild();
}

// Creates no widgets, only sets the selection of the existing chips. An instrument that isn't in
// the table leaves that whole row unselected.
void ProfileSection::rebuild()
{
    const UserProfile& profile = m_profiles.profile();
    for (int i = 0; i < m_sexChips.size(); ++i)
        m_sexChips[i]->setSelected(sexName(profile.sex) == QLatin1String(kSexes[i].name));
    for (int i = 0; i < m_instrumentChips.size(); ++i)
        m_instrumentChips[i]->setSelected(profile.defaultInstrument == QLatin1String(kInstruments[i].name));
    for (int i = 0; i < m_styleChips.size(); ++i)
        m_styleChips[i]->setSelected(profile.musicStyles.contains(styles()[i]));
}
