/*
 * Builds the table of release notes once and hands out the same read-only list on every call.
 * cardsSince walks it from the top and stops at the first release that is not newer than the
 * version last seen, while showWhatsNewDialog looks for the entry whose version text equals
 * kWhatsNewVersion. The chosen cards become the pages of WhatsNewDialog, and each card's action
 * decides whether its page gets an extra button. The order of the releases, and of the cards
 * inside a release, is therefore part of the behaviour and not just layout.
 */
#include "features/onboarding/whats_new.h"

// The release notes compiled into the app, newest release first.
const QList<WhatsNewRelease>& whatsNewReleases()
{
    using A = WhatsNewAction;
    // The last two parameters have defaults, so a card that only informs stops after its body:
    // "Steadier, tidier" gets A::none, and the dialog then leaves out the action button. A card
    // that leads somewhere names both, as "Backups that outlive the app" does with A::backup and
    // "Open Backup". An action given without a label would show "Show me". That default is
    // repeated here because the label is always passed on, so the one declared in WhatsNewCard
    // does not take effect for these cards.
    auto card = [](const char* icon, QRgb colour, const char* title, const char* body, A action = A::none,
                    const char* label = "Show me") {
        // The values are matched to the fields of WhatsNewCard by position, so both orders must
        // change together; icon, title and body are all strings, and a swap among them would still
        // compile. The texts contain dashes, curly apostrophes and an arrow, which take several
        // bytes each in UTF-8, so decoding them as Latin-1 would garble them. The colour is read
        // as alpha, red, green, blue: 0xFF51388A becomes alpha 255, red 81, green 56 and blue 138.
        // An entry written without the leading FF would come out fully transparent.
        return WhatsNewCard{QString::fromUtf8(icon), QColor::fromRgba(colour), QString::fromUtf8(title),
            QString::fromUtf8(body), action, QString::fromUtf8(label)};
    };
    // Built on the first call and kept for the rest of the run. New releases go at the top,
    // because an older entry above a newer one would end cardsSince's scan early. Numbers may be
    // missing: with "1.0.25" seen, the scan takes everything down to 1.0.26 and stops at 1.0.24.
    // Entries without cards add no pages; with "1.2.0" seen, only 1.2.2 and 1.2.3 are newer, so no
    // dialog opens. A release's leading card should matter most: with "1.0.37" seen, 1.2.0 and
    // 1.1.2 supply two cards each, but 1.1.0 and 1.0.38 just their first.
    static const QList<WhatsNewRelease> releases{
        {QStringLiteral("1.2.3"), {}},
        {QStringLiteral("1.2.2"), {}},
        {QStringLiteral("1.2.0"),
            {
                card("loop", 0xFF51388A, "Editing a loop now edits the loop",
                    "Open a demo layer's menu, Edit in Loop Lab, change the tempo or the kit or switch a part off — and "
                    "To Studio updates that loop's own layers in place instead of stacking a new copy on the old ones. "
                    "A removed part leaves an Undo, and a layer you rescue becomes yours for good.",
                    A::loopLab, "Show me"),
                card("timer", 0xFF38708A, "The stage can pace itself",
                    "Give a song its length — in its editor, or right on the stage's speed controls — and the sheet "
                    "scrolls to land its last line as the song ends, at any font size. Nudging the speed still overrules "
                    "everything, per song, exactly as before.",
                    A::gigs, "Open Gigs"),
                card("graphic_eq", 0xFF8A3850, "Recording sounds right",
                    "The backing track no longer drops quiet while you record a layer. Takes over Bluetooth land on the "
                    "grid — and the sync measure can finally hear itself there, so give it one run on your setup. "
                    "Dictation now says what actually went wrong instead of stopping in silence."),
            }},
        {QStringLiteral("1.1.2"),
            {
                card("layers", 0xFF2E6B5E, "Takes behave in the Studio",
                    "A take you have just recorded draws its waveform straight away, instead of leaving a blank lane "
                    "until you reopened the demo. And a new recording now joins the mix at the same level every other "
                    "layer starts at — recorded voices were landing louder than the backing they were sung against."),
                card("tune", 0xFF5E6B2E, "Steadier, tidier",
                    "Long sessions stay smooth: the Studio no longer slows down after an hour of takes, and a handful of "
                    "small layout slips on narrow windows are straightened out."),
            }},
        {QStringLiteral("1.1.1"), {}},
        {QStringLiteral("1.1.0"),
            {
                card("home", 0xFF2563EB, "A new home for everything",
                    "Songs, Studio, Gigs and Tools now live on a bottom bar with one big + in the middle — your spaces "
                    "are always one tap away. The landing page greets you with your career at a glance: songs, demos, "
                    "gigs played and what your shows have earned."),
                card("backup", 0xFF0E7490, "Backups that outlive the app",
                    "Automatic backups now land in your phone's public Documents/Melvarra folder — uninstalling or "
                    "switching phones can't take your recordings with it. Restore any backup from Settings → Backup & "
                    "sync.",
                    A::backup, "Open Backup"),
                card("print", 0xFF7C3AED, "Print the whole set",
                    "Exporting a gig now offers a songbook: the running order, then every song on its own page with "
                    "lyrics and chords in the key you play it. Hand it to the band, or send it straight to the print "
                    "shop. Covers with no key saved show the one their chords are in.",
                    A::gigs, "Open Gigs"),
            }},
        {QStringLiteral("1.0.38"),
            {
                card("notifications_off", 0xFF475569, "A quieter Melvarra",
                    "Reminders are now yours to shape: switch gig and practice reminders on or off, and pick the hour "
                    "that suits your day, all from Settings.",
                    A::settings, "Open Settings"),
                card("touch_app", 0xFF9A3412, "Nothing slips through a double-tap",
                    "Buttons that start something — a recording, an export, a new song — ignore the second tap of a "
                    "hurried double-tap, so you never get two of anything by accident."),
                card("visibility", 0xFF15803D, "Easier on every hand and eye",
                    "Larger text settings now reach every screen, controls keep a comfortable size, and colours keep "
                    "their contrast in both light and dark looks."),
            }},
        {QStringLiteral("1.0.37"),
            {
                card("verified", 0xFFB45309, "A take can’t be lost any more",
                    "If the app is closed in the middle of a recording, the take is kept and waiting for you the next "
                    "time you open the demo."),
                card("loop", 0xFF51388A, "Edit a loop after it’s in the Studio",
                    "Loops you sent to the Studio can go back to Loop Lab for a change of tempo, kit or feel, without "
                    "starting over.",
                    A::loopLab, "Open Loop Lab"),
                card("visibility", 0xFF38708A, "The stage stays awake, the search finds the line",
                    "The screen no longer dims in the middle of a song on stage, and searching your songs now finds a "
                    "line of lyrics as well as a title."),
            }},
        {QStringLiteral("1.0.36"),
            {
                card("shield", 0xFF15803D, "Your songs are safer than ever",
                    "Every save now writes a complete copy before replacing the old one, so a crash or a full disk can "
                    "never leave a song half written."),
                card("search", 0xFF2563EB, "Search that knows your lyrics",
                    "One search box finds songs by their words, demos, setlists, gigs and tools — type a line you "
                    "remember and the song comes up.",
                    A::search, "Open search"),
                card("lyrics", 0xFF9D174D, "[Verse 1] is not a chord",
                    "Section labels in square brackets stay labels: the chord reader no longer mistakes them for "
                    "chords, so transposing leaves them alone."),
            }},
        {QStringLiteral("1.0.35"),
            {
                card("graphic_eq", 0xFF8A3850, "Recordings come out at a proper level",
                    "Quiet takes are no longer a whisper: recordings are kept at a healthy level from the start, "
                    "without clipping the loud parts."),
                card("timeline", 0xFF0E7490, "A truer timeline",
                    "The Studio timeline now shows each layer exactly where it plays, down to the beat."),
                card("lyrics", 0xFF7C3AED, "Tidier lyrics in the Studio",
                    "Lyrics in a demo keep their line breaks and chords lined up, just as you wrote them."),
            }},
        {QStringLiteral("1.0.34"),
            {
                card("mic", 0xFFB91C1C, "Recording won’t work? Check my setup",
                    "A new check listens to your microphone, tries a short recording and tells you in plain words what "
                    "is in the way.",
                    A::diagnostics, "Open Check my setup"),
                card("info", 0xFF475569, "See what’s actually on this device",
                    "The setup check also lists the inputs and outputs the app can see, so you know which one it uses."),
            }},
        {QStringLiteral("1.0.33"),
            {
                card("layers", 0xFF2E6B5E, "Overdubs land in time — from the very first take",
                    "The Studio measures your setup's delay before the first overdub, so even the first take sits on "
                    "the beat."),
                card("av_timer", 0xFF9A3412, "A quieter, cleaner metronome",
                    "The click is softer on the ears and steadier at every tempo."),
            }},
        {QStringLiteral("1.0.32"),
            {
                card("volume_up", 0xFF8A3850, "The backing stays loud while you record",
                    "Recording a layer no longer turns the backing down, so you hear what you are playing along to."),
                card("layers", 0xFF38708A, "Layers land in time again",
                    "A timing slip that nudged new layers late is fixed; takes line up with the ones before them."),
            }},
        {QStringLiteral("1.0.31"), {}},
        {QStringLiteral("1.0.30"),
            {
                card("mic", 0xFF51388A, "Hum a bassline, get a band",
                    "Hum Capture turns a hummed melody into notes you can play on any instrument in the Studio.",
                    A::humCapture, "Open Hum Capture"),
                card("handyman", 0xFF0E7490, "Every tool, one search away",
                    "The Tools space lists every tool by family, and search finds any of them by name.",
                    A::tools, "Open Tools"),
            }},
        {QStringLiteral("1.0.29"),
            {
                card("av_timer", 0xFF2563EB, "A studio that sits right on the beat",
                    "Layers start exactly on the bar, so loops and takes stay together for the whole song."),
                card("graphic_eq", 0xFFB45309, "A warmer, cleaner sound",
                    "Instruments and the mix sound fuller, with less hiss in quiet passages."),
                card("mic", 0xFFB91C1C, "Recording you can rely on",
                    "Recording keeps going when another app wants the microphone for a moment, and tells you if it "
                    "had to stop."),
                card("search", 0xFF15803D, "Find anything, fits any phone",
                    "Search reaches every song, and every screen now fits small and large displays alike."),
            }},
        {QStringLiteral("1.0.28"),
            {
                card("loop", 0xFF51388A, "Loop Lab builds whole songs now",
                    "Arrange verses, choruses and a bridge in Loop Lab and send the whole song to the Studio."),
                card("grid_on", 0xFF9D174D, "A beat grid with feel",
                    "Swing and accents on the beat grid give a pattern some groove."),
                card("tune", 0xFF475569, "A studio that stays out of the way",
                    "Controls fold away while you record, leaving the timeline and your take in view."),
            }},
        {QStringLiteral("1.0.27"),
            {
                card("loop", 0xFF38708A, "Loops that never skip a beat",
                    "Loops now repeat seamlessly, without a gap at the end of the bar."),
            }},
        {QStringLiteral("1.0.26"),
            {
                card("bolt", 0xFF9A3412, "One-tap vibes in Loop Lab",
                    "Pick a vibe and Loop Lab sets the kit, tempo and feel for you in one tap."),
            }},
        {QStringLiteral("1.0.24"),
            {
                card("edit_note", 0xFF2563EB, "A gorgeous new Songs space",
                    "Your songs sit on colourful cards with their key and album at a glance.", A::songs, "Open Songs"),
                card("palette", 0xFF7C3AED, "Banners that talk to you",
                    "Each song's banner shows its key, capo and time, and a tap changes them."),
                card("search", 0xFF15803D, "Find any line, instantly",
                    "Type a few words and the song they belong to comes straight up."),
            }},
        {QStringLiteral("1.0.23"),
            {
                card("piano", 0xFFB45309, "Real instruments, everywhere",
                    "Backing parts now play on sampled instruments instead of plain tones."),
                card("translate", 0xFF0E7490, "Rhymes in seven languages",
                    "The rhyme finder now knows seven languages, not just English."),
                card("handyman", 0xFF9D174D, "A toolbox with personality",
                    "Every tool has its own colour and icon, grouped by what it helps you do."),
            }},
        {QStringLiteral("1.0.22"),
            {
                card("layers", 0xFF2E6B5E, "Studio takes that lock together",
                    "Takes recorded one after another now line up sample for sample.", A::studio, "Open Studio"),
            }},
        {QStringLiteral("1.0.21"),
            {
                card("music_note", 0xFF2563EB, "A tuner for every instrument",
                    "Guitar, bass, ukulele, violin and more, each with its own tunings."),
                card("av_timer", 0xFF9A3412, "A metronome you can trust",
                    "The metronome keeps perfect time at every tempo and in every time signature."),
            }},
        {QStringLiteral("1.0.20"), {}},
        {QStringLiteral("1.0.18"),
            {
                card("auto_awesome", 0xFF475569, "A cleaner, cooler Melvarra",
                    "A fresh look throughout, with calmer colours and clearer type."),
            }},
    };
    // The reference stays valid after the call because the table is static, which lets cardsSince
    // keep pointers to single releases while it picks cards. Callers that need a list of their own
    // copy the cards out, as showWhatsNewDialog does by assigning release.cards; QList shares its
    // data until one side is modified, so such a copy is cheap.
    return releases;
}
