/*
 * Builds the lyrics editing widget around a text controller it does not own, and keeps the button
 * row, chord sheet, conversion banner and floating rail in step with that text. Edits made by the
 * buttons, sheet and rail go into the controller; its changed signal then runs the rebuild
 * methods, which read the text back and touch the widgets only where something differs. Pickers
 * and menus run as coroutines that check the editor still exists after each wait, and most edits
 * end in refocus() so that typing can go on. Focus on the field brings up the rail, which is built
 * on first use and lives on the page instead of inside the editor. Sheet folding, rail place and
 * rail size are read once after the first event loop turn and written back when the user changes
 * them.
 */
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"

#include "core/async.h"
#include "kit/furniture/wrap_layout.h"
#include "core/preferences.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/recent_chords.h"
#include "features/lyrics/ui/editor/dictation_language_sheet.h"
#include "features/lyrics/ui/editor/dictation_texts.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/lyrics/ui/editor/rhyme_targets.h"
#include "features/lyrics/ui/editor/writing_rail.h"
#include "kit/ui/route_frame.h"
#include "features/rhymes/rhyme_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each label is both the text of a row in pickSection() and the value that row hands back for
// insertion, so rewording one changes what ends up in the lyrics.
const QStringList kSectionLabels{"Verse", "Chorus", "Bridge", "Pre-Chorus", "Intro", "Outro"};

// Six headers, two empty lines under each but the last; 66 characters.
QString skeletonText()
{
    // insertSkeleton() puts the caret at a fixed offset that counts on the first header being nine
    // characters long; a different first label needs a different offset there.
    const QStringList labels{"Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Chorus"};
    QString text;
    for (qsizetype i = 0; i < labels.size(); ++i)
        text += QLatin1Char('[') + labels[i] + QLatin1Char(']') + (i + 1 < labels.size() ? "\n\n\n" : "\n");
    return text;
}

// Without trimming: a copy of a long lyric on every keystroke for one answer.
bool isBlank(const QString& text)
{
    // Empty text counts as blank, since all_of is true for an empty range; that is what offers the
    // skeleton in a new song.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// A header row that runs onClick when pressed anywhere on it.
class ClickableRow final : public QWidget
{
public:
    ClickableRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the row does nothing, so a press can be called off by sliding away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

LyricsChordEditor::LyricsChordEditor(ChordHighlightController& controller, Options options,
                                     LyricsEditorServices services, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_options(std::move(options)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("lyricsEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_field = new LyricsField(m_controller, this);
    m_field->onContextMenu = [this](const QPoint& pos) { showContextMenu(pos); };
    m_field->installEventFilter(this);
    // Fills in the default rhyme lookup when the host passed none. It has to be in place before
    // rebuildRail() hands the function to a rhyme panel.
    if (!m_services.rhymes)
        m_services.rhymes = [](QString word) { return RhymeEngine::instance().find(std::move(word)); };
    column->addWidget(m_field);

    m_buttons = new QWidget(this);
    auto* wrap = new WrapLayout(8, m_buttons);
    wrap->setContentsMargins(0, 0, 0, 0);
    auto* chord = new Button(QStringLiteral("Chord"), ButtonKind::tonal, m_buttons);
    chord->setObjectName(QStringLiteral("lyricsEditor.chord"));
    chord->setIconName(QStringLiteral("add"));
    connect(chord, &QAbstractButton::clicked, this, [this] { addChord(); });
    wrap->addWidget(chord);
    m_skeleton = new Button(QStringLiteral("Skeleton"), ButtonKind::tonal, m_buttons);
    m_skeleton->setObjectName(QStringLiteral("lyricsEditor.skeleton"));
    m_skeleton->setIconName(QStringLiteral("format_list_bulleted"));
    connect(m_skeleton, &QAbstractButton::clicked, this, [this] { insertSkeleton(); });
    wrap->addWidget(m_skeleton);
    m_dictate = new Button(QStringLiteral("Dictate"), ButtonKind::tonal, m_buttons);
    m_dictate->setObjectName(QStringLiteral("lyricsEditor.dictate"));
    m_dictate->setIconName(QStringLiteral("mic"));
    // The dictation object is created further down. These handlers read m_dictation only when they
    // run, so the buttons can be wired up first.
    connect(m_dictate, &QAbstractButton::clicked, this, [this] { fireAndForget(m_dictation->toggle()); });
    new PressAndHold(m_dictate, [this] { fireAndForget(m_dictation->pickLocale()); });
    wrap->addWidget(m_dictate);
    column->addWidget(m_buttons);

    m_hint = new Surface(&ColorScheme::surfaceContainerHighest, CornerRadii::all(12), this);
    m_hint->setObjectName(QStringLiteral("lyricsEditor.dictationHint"));
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(12, 10, 12, 8);
    hintRow->setSpacing(10);
    hintRow->addWidget(new IconLabel(QStringLiteral("mic"), 16, &ColorScheme::primary, m_hint), 0, Qt::AlignTop);
    auto* hintColumn = new QVBoxLayout;
    hintColumn->setSpacing(4);
    auto* hintText = new TextLabel(dictationtexts::listeningHint(), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, m_hint);
    hintText->setObjectName(QStringLiteral("lyricsEditor.dictationHintText"));
    hintText->setWordWrap(true);
    hintColumn->addWidget(hintText);
    m_language = new Button(QString(), ButtonKind::text, m_hint);
    m_language->setObjectName(QStringLiteral("lyricsEditor.dictationLanguage"));
    m_language->setIconName(QStringLiteral("language"));
    connect(m_language, &QAbstractButton::clicked, this, [this] { fireAndForget(m_dictation->pickLocale()); });
    hintColumn->addWidget(m_language, 0, Qt::AlignLeft);
    hintRow->addLayout(hintColumn, 1);
    column->addWidget(m_hint);

    // Dictation reaches the editor only through these callbacks, and they capture the editor by
    // raw pointer. That is why the destructor deletes the dictation object before anything else.
    EditorDictation::Host host;
    host.isShown = [this] { return isStillShown(QPointer<QWidget>(this)); };
    host.snack = [this](const QString& text, int ms) {
        if (SnackBarHost* snacks = SnackBarHost::of(this)) {
            snacks->hideCurrent();
            snacks->show(text, std::nullopt, ms);
        }
    };
    host.focusField = [this] { m_field->setFocus(Qt::OtherFocusReason); };
    host.refocusIfLost = [this] {
        // Focus is taken back only when no widget has it or just the window itself does; another
        // input the user has moved to keeps it.
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == window())
            refocus();
    };
    host.changed = [this] { rebuildDictation(); };
    host.chooseLanguage = [this](QList<SpeechLanguage> languages, QString current) {
        return chooseDictationLanguage(this, std::move(languages), std::move(current));
    };
    m_dictation = new EditorDictation(m_services.speech, m_services.clock, m_services.preferences, m_controller,
                                      std::move(host), this);
    // Sets the first button text, hint visibility and language label, so it must come after
    // m_dictate, m_hint, m_language and m_dictation exist. The rail part of it does nothing yet,
    // as there is no layer.
    rebuildDictation();

    m_panel = new QWidget(this);
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 4, 0, 0);
    panelColumn->setSpacing(8);
    m_panelHeader = new ClickableRow([this] { toggleSheet(); }, m_panel);
    m_panelHeader->setObjectName(QStringLiteral("lyricsEditor.sheetHeader"));
    auto* header = new QHBoxLayout(m_panelHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new IconLabel(QStringLiteral("music_note"), 18, &ColorScheme::primary, m_panelHeader));
    auto* caption = new TextLabel(QString(), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant, m_panelHeader);
    caption->setObjectName(QStringLiteral("lyricsEditor.sheetCaption"));
    caption->setWordWrap(true);
    header->addWidget(caption, 1);
    auto* arrow = new IconLabel(QStringLiteral("expand_more"), 22, &ColorScheme::onSurfaceVariant, m_panelHeader);
    arrow->setObjectName(QStringLiteral("lyricsEditor.sheetToggle"));
    header->addWidget(arrow);
    panelColumn->addWidget(m_panelHeader);
    m_sheet = new ChordSheet(m_panel);
    m_sheet->setFontSize(16);
    m_sheet->setOnChordTap([this](int index, const QString& chord) { changeChord(index, chord); });
    m_sheet->setOnLyricLongPress([this](qsizetype offset) { addChordAtWord(offset); });
    panelColumn->addWidget(m_sheet);
    column->addWidget(m_panel);

    // The one place where a text change fans out to the views. Methods that edit through the
    // controller rely on it and do not rebuild the buttons, sheet or banner themselves.
    connect(&m_controller, &ChordHighlightController::changed, this, [this] {
        rebuildButtons();
        rebuildSheet();
        syncConvertBanner();
        rebuildRail();
    });
    // The signal reports only later changes, so text already in the controller is shown by these
    // direct calls. The banner check waits for the timer below.
    rebuildButtons();
    rebuildSheet();

    fireAndForget(RecentChords::instance().ensureLoaded());
    // After the first frame: the view preferences, focus, and the banner check (the host's
    // snack-bar area is found only once the editor sits in its page).
    QPointer<LyricsChordEditor> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->readViewPreferences();
        if (self->m_options.autofocus && isStillShown(self.data()))
            self->m_field->setFocus(Qt::OtherFocusReason);
        self->syncConvertBanner();
    });
}

// Takes down by hand what would outlast this body or call back into a half-destroyed editor. Child
// widgets are otherwise deleted by the QWidget base, after this class's own members are gone.
LyricsChordEditor::~LyricsChordEditor()
{
    delete m_dictation;
    m_hideTimer.cancel();
    // The banner sits in the page's snack-bar host, not in the editor, so it would stay on screen
    // if it were not closed here.
    hideBanner();
    // The layer is a child of the page and its callbacks hold a raw pointer to this editor, so it
    // must not outlive it. If the page has already deleted it, the QPointer is null and the delete
    // does nothing.
    delete m_railLayer;
}

// isVisibleTo() asks whether the panel would show if the editor did, so the answer also holds
// while the editor itself is not yet on screen.
ChordSheet* LyricsChordEditor::chordSheet() const { return m_panel->isVisibleTo(this) && sheetOpen() ? m_sheet : nullptr; }

// A host that gave no callback and a callback that returns nothing both end up as an empty string,
// so callers have a single "no key" case.
QString LyricsChordEditor::songKey() const
{
    if (!m_options.songKey)
        return {};
    return m_options.songKey().value_or(QString());
}

// Loads the stored view state and applies it. Until this has run m_sheetOpen has no value and
// sheetOpen() reports folded; with nothing stored, the sheet then opens.
void LyricsChordEditor::readViewPreferences()
{
    const Preferences& p = m_services.preferences;
    m_sheetOpen = p.getBool(QString::fromLatin1(kSheetOpenKey)).value_or(true);
    const auto x = p.getDouble(QString::fromLatin1(kRailXKey));
    const auto y = p.getDouble(QString::fromLatin1(kRailYKey));
    // A place needs both coordinates; with one missing, m_railPos stays unset. They are fractions
    // of the area, so a stored 1.3 is brought back to 1.0 and the rail cannot land outside the
    // page.
    if (x && y)
        m_railPos = QPointF(std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0));
    m_railExpanded = p.getBool(QString::fromLatin1(kRailExpandedKey)).value_or(false);
    m_dictation->setPinnedLocale(p.getString(QString::fromLatin1(EditorDictation::kLocaleKey)),
                                 p.getString(QString::fromLatin1(EditorDictation::kLocaleNameKey)));
    rebuildSheet();
    rebuildRail();
}

// Gives the keyboard back to the field after a button, sheet or rail action without losing the
// caret or selection.
void LyricsChordEditor::refocus()
{
    // Must be read before setFocus(), which may already move the caret.
    const TextSelection selection = m_controller.selection();
    m_field->setFocus(Qt::OtherFocusReason);
    // Taking focus may move the caret; put the user's back after this turn.
    QPointer<LyricsChordEditor> self = this;
    QTimer::singleShot(0, this, [self, selection] {
        if (!self || !isStillShown(self.data()))
            return;
        // The text is read now and not saved beforehand, so an edit made between the two turns is
        // kept; only the selection comes from before.
        self->m_controller.setValue(self->m_controller.text(), selection);
        self->m_field->showControllerSelection();
    });
}

void LyricsChordEditor::rebuildButtons()
{
    // The skeleton button belongs on screen exactly when the text is blank. Hidden state and
    // blankness being different therefore means it is already right: hidden with text present, or
    // shown with none.
    const bool blank = isBlank(m_controller.text());
    // Most keystrokes leave the buttons as they are; a layout pass of the page costs more than the key.
    if (m_skeleton->isHidden() != blank)
        return;
    m_skeleton->setVisible(blank);
    // The wrapping row has to work out its lines again once a button appears or goes away.
    m_buttons->layout()->invalidate();
}

// Shows the panel only while the text holds chord markers, and feeds the sheet only while it is
// unfolded. Unfolding also comes through here, so the sheet gets the current text at that moment
// and a folded one costs no layout work.
void LyricsChordEditor::rebuildSheet()
{
    const bool hasChords = hasChordMarkers(m_controller.text());
    m_panel->setVisible(hasChords);
    if (!hasChords)
        return;
    const bool open = sheetOpen();
    // Caption and arrow are looked up by the object names given in the constructor and used
    // without a null check, so the names must be changed in both places together.
    auto* caption = m_panelHeader->findChild<TextLabel*>(QStringLiteral("lyricsEditor.sheetCaption"));
    caption->setText(open ? QStringLiteral("Chord sheet · tap a chord to change it · hold a word to add one")
                          : QStringLiteral("Chord sheet"));
    auto* arrow = m_panelHeader->findChild<IconLabel*>(QStringLiteral("lyricsEditor.sheetToggle"));
    arrow->setName(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    arrow->setAccessibleName(open ? QStringLiteral("Hide the chord sheet") : QStringLiteral("Show the chord sheet"));
    m_panelHeader->setAccessibleName(arrow->accessibleName());
    m_sheet->setVisible(open);
    if (open)
        m_sheet->setText(m_controller.text());
}

// Flips the fold state, applies it at once and stores it without waiting for the write.
void LyricsChordEditor::toggleSheet()
{
    const bool open = !m_sheetOpen.value_or(true);
    m_sheetOpen = open;
    rebuildSheet();
    fireAndForget(m_services.preferences.setBool(QString::fromLatin1(kSheetOpenKey), open));
    refocus();
}

// Asks for a chord and inserts it at the cursor. The picker is offered the chords already used in
// the song, along with its key.
void LyricsChordEditor::addChord()
{
    QPointer<LyricsChordEditor> self = this;
    // The lambda captures nothing and takes the editor as a parameter on purpose: parameters are
    // copied into the coroutine frame, while captures would live in a temporary that is gone once
    // the first wait returns here. The other coroutines in this class follow the same rule.
    fireAndForget([](QPointer<LyricsChordEditor> self) -> QCoro::Task<> {
        const QStringList songChords = songChordsIn(self->m_controller.text());
        const ChordPickerOptions options{std::nullopt, self->songKey(), self->m_services.makeTonePlayer};
        auto picking = pickChord(self, songChords, options);
        const auto chord = co_await std::move(picking);
        // The editor may have been closed while the picker was open, so self has to be tested
        // after the wait before anything is touched. No chord means nothing was picked, and the
        // text stays as it was.
        if (!chord || !self)
            co_return;
        insertChordAtCursor(self->m_controller, *chord);
        self->refocus();
    }(self));
}

// Like addChord(), but the chord goes to the offset reported by the held word in the sheet,
// whatever the cursor's position.
void LyricsChordEditor::addChordAtWord(qsizetype offset)
{
    QPointer<LyricsChordEditor> self = this;
    fireAndForget([](QPointer<LyricsChordEditor> self, qsizetype offset) -> QCoro::Task<> {
        const QStringList songChords = songChordsIn(self->m_controller.text());
        const ChordPickerOptions options{std::nullopt, self->songKey(), self->m_services.makeTonePlayer};
        auto picking = pickChord(self, songChords, options);
        const auto chord = co_await std::move(picking);
        if (!chord || !self)
            co_return;
        insertChordAt(self->m_controller, offset, *chord);
        self->refocus();
    }(self, offset));
}

// Opens the picker with the tapped chord preselected as its current value and replaces the chord
// with that index. Unlike the two methods above, it does not move focus to the field afterwards.
void LyricsChordEditor::changeChord(int index, const QString& current)
{
    QPointer<LyricsChordEditor> self = this;
    // The chord name is taken by value, since the caller's reference need not last as long as the
    // picker stays open.
    fireAndForget([](QPointer<LyricsChordEditor> self, int index, QString current) -> QCoro::Task<> {
        const QStringList songChords = songChordsIn(self->m_controller.text());
        const ChordPickerOptions options{current, self->songKey(), self->m_services.makeTonePlayer};
        auto picking = pickChord(self, songChords, options);
        const auto chord = co_await std::move(picking);
        if (!chord || !self)
            co_return;
        replaceNthChord(self->m_controller, index, *chord);
    }(self, index, current));
}

// Inserts without a picker, so the chord is added to the recent list here.
void LyricsChordEditor::insertRecent(const QString& chord)
{
    insertChordAtCursor(m_controller, chord);
    fireAndForget(RecentChords::instance().add(chord));
    refocus();
}

// Shows the section labels in a bottom sheet and inserts the chosen one at the cursor. The tapped
// row closes the route with its label, and that label arrives here as the awaited result.
void LyricsChordEditor::pickSection()
{
    QPointer<LyricsChordEditor> self = this;
    fireAndForget([](QPointer<LyricsChordEditor> self) -> QCoro::Task<> {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("sectionSheet"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(8, 0, 8, 16);
        column->setSpacing(0);
        for (const QString& label : kSectionLabels) {
            auto* row = new ListTile(QStringLiteral("short_text"), label, {}, ListTileTrailing::none, content);
            row->setObjectName(QStringLiteral("sectionSheet.") + label);
            row->setClickable(true);
            QObject::connect(row, &ListTile::clicked, content, [content, label] { closeRouteOf(content, label); });
            column->addWidget(row);
        }
        BottomSheetOptions options;
        options.showDragHandle = true;
        options.name = QStringLiteral("sectionSheet");
        auto showing = showBottomSheet(self, content, options);
        const QVariant result = co_await std::move(showing);
        // An invalid variant means the sheet was closed without a choice.
        if (!result.isValid() || !self)
            co_return;
        insertSectionAtCursor(self->m_controller, result.toString());
        self->refocus();
    }(self));
}

// Replaces the whole text, which loses nothing when it comes from the button, as that shows only
// over blank text; another caller has to check this itself.
void LyricsChordEditor::insertSkeleton()
{
    // The first header fills offsets 0 to 8 and its line break is at 9, so a caret at 10 stands on
    // the first empty line below it, ready for typing.
    m_controller.setValue(skeletonText(), TextSelection::collapsed(10));
    refocus();
}

// Runs after text changes and decides whether the offer to convert a pasted chord sheet should be
// up.
void LyricsChordEditor::syncConvertBanner()
{
    if (!m_sheetCheck(m_controller.text())) {
        // Once the text stops looking like a pasted sheet, an earlier "Not now" is forgotten, so
        // the next paste is offered again.
        m_bannerDismissed = false;
        hideBanner();
        return;
    }
    if (m_bannerShown || m_bannerDismissed)
        return;
    SnackBarHost* host = SnackBarHost::of(this);
    // Leaves m_bannerShown false, so the next text change tries again once the editor sits in a
    // page with a host.
    if (!host)
        return;
    m_bannerShown = true;
    host->hideCurrentBanner();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new IconLabel(QStringLiteral("auto_fix_high"), 24, &ColorScheme::primary), 0, Qt::AlignTop);
    auto* text = new TextLabel(QStringLiteral("This looks like a pasted chord sheet — convert the chords into pills?"),
                               &TypeScale::bodyMedium, &ColorScheme::onSurface);
    text->setObjectName(QStringLiteral("lyricsEditor.bannerText"));
    text->setWordWrap(true);
    top->addWidget(text, 1);
    column->addLayout(top);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* notNow = new Button(QStringLiteral("Not now"), ButtonKind::text);
    notNow->setObjectName(QStringLiteral("lyricsEditor.bannerNotNow"));
    auto* convert = new Button(QStringLiteral("Convert"), ButtonKind::text);
    convert->setObjectName(QStringLiteral("lyricsEditor.bannerConvert"));
    actions->addWidget(notNow);
    actions->addWidget(convert);
    column->addLayout(actions);
    QPointer<LyricsChordEditor> self = this;
    connect(notNow, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        // Without this flag the next keystroke would bring the banner straight back, as the text
        // still looks like a sheet.
        self->m_bannerDismissed = true;
        self->hideBanner();
    });
    connect(convert, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        self->hideBanner();
        self->convertPastedSheet();
    });
    m_bannerHandle = host->showBanner(content);
}

void LyricsChordEditor::hideBanner()
{
    if (!m_bannerShown)
        return;
    // The state is cleared and the handle copied before closing, so a call that leads back here
    // during close() finds nothing left to do.
    m_bannerShown = false;
    const SnackBarHandle handle = m_bannerHandle;
    m_bannerHandle = {};
    handle.close();
}

void LyricsChordEditor::convertPastedSheet()
{
    const ConvertedSheet sheet = convertChordsOverLyrics(m_controller.text());
    // The caret goes to the end of the converted text. The host callback comes after this, so it
    // finds the new text already in the controller.
    m_controller.setValue(sheet.text, TextSelection::collapsed(sheet.text.size()));
    if (m_options.onSheetConverted)
        m_options.onSheetConverted(sheet);
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        // With 12 chords and the key G this reads "12 chords converted · key G"; without a
        // detected key the second half is left out.
        QString text = QString::number(sheet.chordCount) + QStringLiteral(" chords converted");
        if (sheet.key)
            text += QStringLiteral(" · key ") + *sheet.key;
        host->show(text);
    }
}

void LyricsChordEditor::showContextMenu(const QPoint& pos)
{
    // The menu opens under a point-sized anchor where the user clicked.
    auto* anchor = new QWidget(m_field->viewport());
    anchor->setGeometry(QRect(pos, QSize(1, 1)));
    anchor->show();
    QPointer<LyricsChordEditor> self = this;
    fireAndForget([](QPointer<LyricsChordEditor> self, QPointer<QWidget> anchor) -> QCoro::Task<> {
        // Selection and clipboard are read once as the menu opens, and they decide which entries
        // are enabled while it is up.
        const bool hasSelection = self->m_field->textCursor().hasSelection();
        const bool canPaste = !QApplication::clipboard()->text().isEmpty();
        QList<PopupMenuItem> items{
            {QStringLiteral("addChord"), QStringLiteral("Add chord"), QStringLiteral("add")},
            PopupMenuItem::divider(),
            {QStringLiteral("cut"), QStringLiteral("Cut"), {}, hasSelection},
            {QStringLiteral("copy"), QStringLiteral("Copy"), {}, hasSelection},
            {QStringLiteral("paste"), QStringLiteral("Paste"), {}, canPaste},
            {QStringLiteral("selectAll"), QStringLiteral("Select all"), {}, true},
        };
        auto showing = showPopupMenu(anchor, items);
        const auto choice = co_await std::move(showing);
        // Runs before the test for a choice, so the anchor is also removed when the menu is
        // dismissed or the editor is gone. The pointer is null if the field's viewport has already
        // deleted it.
        if (anchor)
            anchor->deleteLater();
        if (!choice || !self)
            co_return;
        if (*choice == u"addChord")
            self->addChord();
        else if (*choice == u"cut")
            self->m_field->cut();
        else if (*choice == u"copy")
            self->m_field->copy();
        else if (*choice == u"paste")
            self->m_field->paste();
        else if (*choice == u"selectAll")
            self->m_field->selectAll();
    }(self, anchor));
}

// Brings the button, hint and language label in line with the dictation state, and the rail too,
// as it has a dictation state of its own.
void LyricsChordEditor::rebuildDictation()
{
    const bool on = m_dictation->dictating();
    m_dictate->setText(on ? QStringLiteral("Listening…") : QStringLiteral("Dictate"));
    m_dictate->setIconName(on ? QStringLiteral("graphic_eq") : QStringLiteral("mic"));
    m_dictate->setColours(on ? uiColours().errorContainer : QColor(), on ? uiColours().onErrorContainer : QColor());
    m_hint->setVisible(on);
    // Prefers the pinned language's name, then its id, then the fixed words: an id of de-DE with
    // no stored name gives "Language: de-DE".
    m_language->setText(QStringLiteral("Language: ")
                        + m_dictation->pinnedLocaleName().value_or(
                            m_dictation->pinnedLocaleId().value_or(QStringLiteral("device default"))));
    rebuildRail();
}

// Only listens for the field's focus changes; the event is passed on, so the field still handles
// it.
bool LyricsChordEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onFocusChanged(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

RailLayer* LyricsChordEditor::railLayer() const
{
    return m_railLayer && m_railLayer->isWanted() && m_railLayer->isVisible() ? m_railLayer.data() : nullptr;
}

// Shows the rail at once when the field gains focus, but hides it only after a delay, which a
// returning focus cancels.
void LyricsChordEditor::onFocusChanged(bool focused)
{
    if (focused) {
        m_hideTimer.cancel();
        showRail();
        return;
    }
    // A tap on the rail takes the focus for a moment; the rail stays unless it is gone for good.
    QPointer<LyricsChordEditor> self = this;
    m_hideTimer.start(200, [self] {
        // Checked when the delay ends, not when focus left: the rail stays if the field has focus
        // again, if the rhyme panel is open, or if the editor no longer counts as shown.
        if (!self || !isStillShown(self.data()) || self->m_field->hasFocus() || self->m_rhymeOpen)
            return;
        self->hideRail();
    });
}

// Builds the layer and rail on the first focus, and again if the page has deleted the layer;
// otherwise it just updates and shows what exists.
void LyricsChordEditor::showRail()
{
    if (!m_railLayer) {
        // Over the editor's page, so the page's dialogs and sheets cover it.
        QWidget* page = window();
        // Walks up to the nearest route frame. An editor that is not inside one falls back to its
        // window.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (dynamic_cast<RouteFrame*>(up)) {
                page = up;
                break;
            }
        }
        m_railLayer = new RailLayer(page);
        m_railLayer->onDrag = [this](const QPointF& delta, const QSize& area) { dragRail(delta, area); };
        m_railLayer->onDragEnd = [this] { saveRailPos(); };
        WritingRail::Actions actions;
        actions.onChord = [this] { addChord(); };
        actions.onSection = [this] { pickSection(); };
        actions.onRecent = [this](const QString& chord) { insertRecent(chord); };
        actions.onRhyme = [this] { toggleRhyme(); };
        actions.onToggleExpanded = [this] { toggleRailExpanded(); };
        actions.onDone = m_options.onDone;
        actions.onDictate = [this] { fireAndForget(m_dictation->toggle()); };
        m_rail = new WritingRail(actions);
    }
    // The content is brought up to date before the layer appears. Size and stacking are set each
    // time, since the page may have been resized or gained other children in the meantime.
    rebuildRail();
    m_railLayer->setGeometry(m_railLayer->parentWidget()->rect());
    m_railLayer->setWanted(true);
    m_railLayer->raise();
}

void LyricsChordEditor::hideRail()
{
    if (m_railLayer)
        m_railLayer->setWanted(false);
}

// Brings the rail, rhyme panel and place in line with the members. It also runs while the layer is
// hidden, so its content stays current; before the first focus there is no layer and it returns at
// once.
void LyricsChordEditor::rebuildRail()
{
    if (!m_railLayer || !m_rail)
        return;
    WritingRail::State state;
    state.expanded = m_railExpanded;
    state.rhymeOpen = m_rhymeOpen;
    state.dictating = m_dictation->dictating();
    state.tiles = WritingRail::tilesFor(m_controller.text(), songKey());
    const bool railChanged = m_rail->setState(state);
    // m_rhymeOpen is the wish and m_rhymePanel the result: open without a panel creates one, open
    // with one gives it new targets from the cursor, and closed drops the pointer, so the
    // comparison below sees a difference and passes the layer an empty panel.
    if (m_rhymeOpen && !m_rhymePanel) {
        m_rhymePanel = new RhymePanel(
            rhymeTargets(m_controller.text(), m_controller.selection()), m_services.rhymes,
            [this](const QString& word) { insertRhymeWord(word); },
            [this] {
                m_rhymeOpen = false;
                rebuildRail();
                refocus();
            });
    } else if (m_rhymePanel) {
        if (m_rhymeOpen)
            m_rhymePanel->setTargets(rhymeTargets(m_controller.text(), m_controller.selection()));
        else
            m_rhymePanel = nullptr; // the layer lets it go
    }
    // Most keystrokes change neither the rail, nor the panel's presence, nor the place; a size
    // change of either reaches the layer through its own layout request.
    if (railChanged || m_filledLayer != m_railLayer || m_filledPanel != m_rhymePanel || m_filledPos != m_railPos) {
        m_railLayer->setContent(m_rail, m_rhymePanel);
        m_railLayer->setPosition(m_railPos);
        // Remembered for the next comparison. Layer and panel are held as QPointers, so a deleted
        // one reads as null and a replacement counts as new.
        m_filledLayer = m_railLayer;
        m_filledPanel = m_rhymePanel.data();
        m_filledPos = m_railPos;
    }
}

// Moves the rail by delta pixels. Each call adds to the place left by the one before, so delta
// must be the movement since the last call and not since the drag began.
void LyricsChordEditor::dragRail(const QPointF& delta, const QSize& area)
{
    const QPointF from = m_railPos.value_or(QPointF(1.0, 0.5));
    // An area without width or height counts as one pixel, which avoids dividing by zero.
    const double w = area.width() > 0 ? area.width() : 1.0;
    const double h = area.height() > 0 ? area.height() : 1.0;
    // From the default (1.0, 0.5), a drag of (-100, 80) in a 400 by 800 area gives 1.0 - 0.25 =
    // 0.75 and 0.5 + 0.1 = 0.6.
    m_railPos = QPointF(std::clamp(from.x() + delta.x() / w, 0.0, 1.0), std::clamp(from.y() + delta.y() / h, 0.0, 1.0));
    if (m_railLayer)
        m_railLayer->setPosition(m_railPos);
}

// Called when a drag ends, so a drag costs one pair of writes and not one for each movement. A
// rail that was never placed has nothing to store.
void LyricsChordEditor::saveRailPos()
{
    if (!m_railPos)
        return;
    const QPointF pos = *m_railPos;
    Preferences& preferences = m_services.preferences;
    // Works on a copy of the place and on the preferences, not on the editor, so the writes can
    // finish after the editor has closed; the preferences must outlive them.
    fireAndForget([](Preferences& preferences, QPointF pos) -> QCoro::Task<> {
        const QString xKey = QString::fromLatin1(kRailXKey);
        const QString yKey = QString::fromLatin1(kRailYKey);
        auto writeX = preferences.setDouble(xKey, pos.x());
        co_await std::move(writeX);
        auto writeY = preferences.setDouble(yKey, pos.y());
        co_await std::move(writeY);
    }(preferences, pos));
}

// Flips between the rail's two sizes, stores the choice and returns focus to the field, since the
// tap may have taken it.
void LyricsChordEditor::toggleRailExpanded()
{
    m_railExpanded = !m_railExpanded;
    rebuildRail();
    fireAndForget(m_services.preferences.setBool(QString::fromLatin1(kRailExpandedKey), m_railExpanded));
    refocus();
}

// Changes only the wish; rebuildRail() creates the panel or lets it go.
void LyricsChordEditor::toggleRhyme()
{
    m_rhymeOpen = !m_rhymeOpen;
    rebuildRail();
}

void LyricsChordEditor::insertRhymeWord(const QString& word)
{
    // The word comes as a reference from the panel's callback, so it is used before rebuildRail()
    // lets the panel go.
    insertRhyme(m_controller, word);
    m_rhymeOpen = false;
    rebuildRail();
    refocus();
}
