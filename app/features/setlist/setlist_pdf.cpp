/*
 * Lays a setlist out as PDF sections and prints them to bytes. setlistPdfJob copies the setlist
 * and the songs its rows name into a job; renderSetlistPdf puts a Builder over that job, takes the
 * running order from it and, in songbook mode, a section per found song, then hands them all to
 * paintPdfSections. A section is a list of bands, each with a height, spacing and draws placed
 * from the band's own top left, plus a footer callback. Those callbacks capture the Builder, so it
 * must live until painting is done. buildSetlistPdf does the same render on a worker.
 */
#include "features/setlist/setlist_pdf.h"

#include "core/async.h"
#include "features/lyrics/chord_markup.h"
#include "features/setlist/effective_key.h"
#include "features/setlist/pdf_flow.h"
#include "features/setlist/song_length.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace {

const QColor kGrey61(0x61, 0x61, 0x61);
const QColor kGrey75(0x75, 0x75, 0x75);
const QColor kBlueGrey(0x37, 0x47, 0x4F);
const QColor kDivider(0xBD, 0xBD, 0xBD);

// The running order.
const PdfStyle kTitle{24, true, Qt::black};
const PdfStyle kDate{12, false, kGrey61};
const PdfStyle kRowNumber{16, true, kGrey75};
const PdfStyle kRowTitle{16, true, Qt::black};
const PdfStyle kRowDetails{11, false, kGrey61};
const PdfStyle kNoteRow{13, false, kGrey61}; // italic in the design; printed upright
const PdfStyle kRowCue{11, false, kGrey61};  // likewise
const PdfStyle kSummary{10, false, kGrey75};
constexpr double kRunningMargin = 48;
// Width of the left column holding "1."; titles, notes and cues start at its right edge.
constexpr double kNumberColumn = 34;

// The songbook.
const PdfStyle kSongNumber{17, true, kGrey75};
const PdfStyle kSongTitle{19, true, Qt::black};
const PdfStyle kSongArtist{11, false, kGrey61};
const PdfStyle kSongDetails{11, true, kBlueGrey};
const PdfStyle kSongCue{11, false, kGrey61};
const PdfStyle kChord{9.5, true, kBlueGrey};
const PdfStyle kLyric{11.5, false, Qt::black};
const PdfStyle kNoLyrics{11, false, kGrey75};
const PdfStyle kSongFooter{9, false, kGrey75};
constexpr double kSongNumberColumn = 30;
// An added gap between the wrapped lines of one lyric line, not a multiplier of the line height.
constexpr double kPlainLineSpacing = 1.6;
constexpr double kChordGap = 3; // keeps neighbouring chords over short syllables apart
// Kept free between a title and the details beside it, and between the footer's title and counter.
constexpr double kColumnGap = 12;
constexpr double kDetailsShare = 0.45; // of the width beside the number column, at most

// The y coordinate is the baseline, so callers add the style's ascent to the top of the line. The
// size stays unset for text; addDivider is where it is used.
PdfDraw text(double x, double baseline, const QString& s, const PdfStyle& style)
{
    return PdfDraw{QPointF(x, baseline), s, style, QSizeF()};
}

// Turns one job into sections. It holds references to the job and the typesetter, so both must
// outlive it, and the footers it returns point back to it.
class Builder
{
public:
    Builder(const SetlistPdfJob& job, const PdfTypesetter& ts, QSizeF page) : m_job(job), m_ts(ts), m_page(page) {}

    PdfSection runningOrder() const;
    PdfSection song(const Song& song, const SetlistItem& row, int number) const;

private:
    // One band per wrapped line of the text at x, within width; the first with spaceBefore, the
    // last with spaceAfter, lines between lineGap apart.
    void addText(QList<PdfBand>& bands, const QString& s, const PdfStyle& style, double x, double width,
                 double spaceBefore, double spaceAfter, double lineGap = 0) const;
    void addDivider(QList<PdfBand>& bands, double width, double spaceBefore, double spaceAfter) const;
    // Right-aligned lines of the text within width, the block's top at top, its right edge at right.
    void placeLinesRight(QList<PdfDraw>& draws, const QStringList& lines, const PdfStyle& style, double right,
                         double top) const;
    void placeLines(QList<PdfDraw>& draws, const QStringList& lines, const PdfStyle& style, double x, double top) const;
    void addChordLines(QList<PdfBand>& bands, const QList<QList<ChordToken>>& lines, double width) const;
    void addPlainLines(QList<PdfBand>& bands, const QList<QList<ChordToken>>& lines, double width) const;
    const Song* find(const SetlistItem& row) const;

    const SetlistPdfJob& m_job;
    const PdfTypesetter& m_ts;
    QSizeF m_page;
};

// The result points into the job's hash and is null for a song that was not found. A row without
// an id uses the empty id, the same key under which setlistPdfJob stores it.
const Song* Builder::find(const SetlistItem& row) const
{
    const auto it = m_job.songs.constFind(row.songId.value_or(QString()));
    return it == m_job.songs.constEnd() ? nullptr : &*it;
}

void Builder::addText(QList<PdfBand>& bands, const QString& s, const PdfStyle& style, double x, double width,
                      double spaceBefore, double spaceAfter, double lineGap) const
{
    const QStringList lines = m_ts.wrap(s, style, width);
    const double height = m_ts.lineHeight(style);
    const double ascent = m_ts.ascent(style);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        PdfBand band;
        band.height = height;
        // With three lines, spaceBefore 0, spaceAfter 2 and lineGap 1.6, the gaps after the lines
        // are 1.6, 1.6 and 2. A single line takes both outer spaces.
        band.spaceBefore = i == 0 ? spaceBefore : 0;
        band.spaceAfter = i + 1 == lines.size() ? spaceAfter : lineGap;
        band.draws.append(text(x, ascent, lines.at(i), style));
        bands.append(band);
    }
}

// The rule is a band of height 1 whose draw has a size and no text; of its style just the colour
// carries a value.
void Builder::addDivider(QList<PdfBand>& bands, double width, double spaceBefore, double spaceAfter) const
{
    PdfBand band;
    band.height = 1;
    band.spaceBefore = spaceBefore;
    band.spaceAfter = spaceAfter;
    band.draws.append(PdfDraw{QPointF(0, 0), QString(), PdfStyle{0, false, kDivider}, QSizeF(width, 1)});
    bands.append(band);
}

// Unlike addText, this stacks all lines inside one band and does not touch the band's height, so
// the caller must make the band tall enough for lines × line height.
void Builder::placeLines(QList<PdfDraw>& draws, const QStringList& lines, const PdfStyle& style, double x,
                         double top) const
{
    const double height = m_ts.lineHeight(style);
    const double ascent = m_ts.ascent(style);
    for (qsizetype i = 0; i < lines.size(); ++i)
        draws.append(text(x, top + i * height + ascent, lines.at(i), style));
}

void Builder::placeLinesRight(QList<PdfDraw>& draws, const QStringList& lines, const PdfStyle& style, double right,
                              double top) const
{
    const double height = m_ts.lineHeight(style);
    const double ascent = m_ts.ascent(style);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A blank at either end would count in the measured width and shift the visible text away
        // from the right edge.
        const QString line = lines.at(i).trimmed();
        draws.append(text(right - m_ts.width(line, style), top + i * height + ascent, line, style));
    }
}

// Builds the bands from top to bottom: title, date if there is one, divider, then a band or more
// per row. The summary goes to the footer.
PdfSection Builder::runningOrder() const
{
    // setlistSummary wants a SongLookup, so the job's hash is wrapped as one; the estimate then
    // rests on the same song copies the rows print.
    const SongLookup lookup = [this](const QString& id) -> std::shared_ptr<const Song> {
        const auto it = m_job.songs.constFind(id);
        // Not owning: the job outlives the lookup.
        return it == m_job.songs.constEnd() ? nullptr : std::shared_ptr<const Song>(std::shared_ptr<void>(), &*it);
    };
    PdfSection section;
    section.margins = QMarginsF(kRunningMargin, kRunningMargin, kRunningMargin, kRunningMargin);
    const double width = m_page.width() - 2 * kRunningMargin;
    const QString summary = setlistSummary(m_job.setlist, lookup);
    section.footerHeight = m_ts.lineHeight(kSummary);
    section.footerGap = 8;
    // The summary is captured by value because the local is gone by the time the footer runs; it
    // is cut to the width the caller passes.
    section.footer = [this, summary](int, double w) {
        return QList<PdfDraw>{text(0, m_ts.ascent(kSummary), m_ts.elide(summary, kSummary, w), kSummary)};
    };

    // A reference into the section, so every append below lands in the value returned at the end.
    QList<PdfBand>& bands = section.bands;
    addText(bands, setlistTitle(m_job.setlist), kTitle, 0, width, 0, 0);
    if (const std::optional<QString> date = setlistDateLabel(m_job.setlist))
        addText(bands, *date, kDate, 0, width, 2, 0);
    addDivider(bands, width, 6, 6);

    int number = 0;
    for (const SetlistItem& row : m_job.setlist.items) {
        if (row.note) {
            // A blank note still prints, as "— Break".
            const QString note = row.note->trimmed();
            addText(bands, QStringLiteral("— ") + (note.isEmpty() ? QStringLiteral("Break") : note), kNoteRow,
                    kNumberColumn, width - kNumberColumn, 4, 4);
            continue;
        }
        const Song* song = find(row);
        // A song that is not in the job is left out and takes no number, so the printed numbers
        // have no gaps. renderSetlistPdf counts in the same way, and the two must stay in step.
        if (!song)
            continue;
        ++number;
        QStringList details;
        if (const QString artist = song->artist.trimmed(); !artist.isEmpty())
            details << artist;
        if (const std::optional<QString> key = effectiveKey(*song))
            details << QStringLiteral("Key ") + *key;
        if (song->bpm)
            details << QString::number(*song->bpm) + QStringLiteral(" bpm");
        // A zero length is treated like an unknown one and left out, since fmtLen expects a
        // positive value.
        if (song->durationSec && *song->durationSec > 0)
            details << fmtLen(*song->durationSec);
        const QString detailText = details.join(QStringLiteral("  ·  "));
        const double beside = width - kNumberColumn;
        // The details take their natural width up to 45% of the space, and the title gets the rest
        // less the gap. With 400 beside the number, details 100 wide leave 288 for the title;
        // details 250 wide are held to 180, wrap, and leave 208.
        const double detailsWidth =
            detailText.isEmpty() ? 0 : qMin(m_ts.width(detailText, kRowDetails), beside * kDetailsShare);
        const double titleWidth = beside - (detailText.isEmpty() ? 0 : detailsWidth + kColumnGap);
        const QString title = song->title.trimmed();
        const QStringList titleLines = m_ts.wrap(title.isEmpty() ? QStringLiteral("Untitled") : title, kRowTitle, titleWidth);
        const QStringList detailLines = detailText.isEmpty() ? QStringList() : m_ts.wrap(detailText, kRowDetails, detailsWidth);

        const double numberHeight = m_ts.lineHeight(kRowNumber);
        const double titleHeight = titleLines.size() * m_ts.lineHeight(kRowTitle);
        const double detailsHeight = detailLines.size() * m_ts.lineHeight(kRowDetails);
        PdfBand band;
        // The tallest of the three blocks sets the row height and each block is centred in it:
        // beside a title of two lines of 20, a number 20 high starts at 10.
        band.height = std::max({numberHeight, titleHeight, detailsHeight});
        band.spaceBefore = 5;
        band.spaceAfter = 5;
        placeLines(band.draws, {QString::number(number) + u'.'}, kRowNumber, 0, (band.height - numberHeight) / 2);
        placeLines(band.draws, titleLines, kRowTitle, kNumberColumn, (band.height - titleHeight) / 2);
        placeLinesRight(band.draws, detailLines, kRowDetails, width, (band.height - detailsHeight) / 2);
        bands.append(band);

        // The cue is a band of its own under the row, indented to line up with the title.
        const QString cue = row.cue.trimmed();
        if (!cue.isEmpty())
            addText(bands, u'[' + cue + u']', kRowCue, kNumberColumn, width - kNumberColumn, 0, 4);
    }
    return section;
}

// Each band holds a chord row above a lyric row. Words are laid out left to right as cells, and a
// full band is closed and a new one begun, so a chord always moves to the next line together with
// its word.
void Builder::addChordLines(QList<PdfBand>& bands, const QList<QList<ChordToken>>& lines, double width) const
{
    const double chordHeight = m_ts.lineHeight(kChord);
    const double chordAscent = m_ts.ascent(kChord);
    const double lyricAscent = m_ts.ascent(kLyric);
    const double rowHeight = chordHeight + m_ts.lineHeight(kLyric);
    for (const QList<ChordToken>& line : lines) {
        PdfBand band;
        band.height = rowHeight;
        double x = 0;
        auto place = [&](const QString& chord, const QString& piece) {
            const double chordWidth = chord.isEmpty() ? 0 : m_ts.width(chord, kChord) + kChordGap;
            // The cell is as wide as the wider of the two, so the next word cannot slide under
            // this chord: a syllable 8 wide below a chord 14 wide takes 14 + 3 = 17.
            const double cell = std::max(m_ts.width(piece, kLyric), chordWidth);
            // The x > 0 test keeps a first cell that is itself too wide from leaving an empty band
            // behind it.
            if (x > 0 && x + cell > width) {
                // A copy is stored and the same band is reused for the next line with its height
                // kept. spaceAfter is set after the loop, so just the last band of a source line
                // gets it.
                bands.append(band);
                band.draws.clear();
                x = 0;
            }
            if (!chord.isEmpty())
                band.draws.append(text(x, chordAscent, m_ts.elide(chord, kChord, width), kChord));
            band.draws.append(text(x, chordHeight + lyricAscent, piece, kLyric));
            x += cell;
        };
        for (const ChordToken& token : line) {
            // The chord belongs to the start of the token's text, so it is cleared once the first
            // piece has been placed and the remaining words carry none.
            QString chord = token.chord.value_or(QString());
            for (const QString& word : splitWords(token.text)) {
                // A word wider than the whole line breaks anywhere; its first piece takes the chord.
                const QStringList pieces =
                    m_ts.width(word, kLyric) > width ? m_ts.breakWord(word, kLyric, width) : QStringList{word};
                for (const QString& piece : pieces) {
                    place(chord, piece);
                    chord.clear();
                }
            }
        }
        // Reached for a line without tokens as well, so an empty line in the source still takes a
        // full row of height.
        band.spaceAfter = 3;
        bands.append(band);
    }
}

// Used when no token in the song has a chord, so joining the texts loses nothing and the lines can
// be set without a chord row.
void Builder::addPlainLines(QList<PdfBand>& bands, const QList<QList<ChordToken>>& lines, double width) const
{
    for (const QList<ChordToken>& line : lines) {
        QString joined;
        for (const ChordToken& token : line)
            joined += token.text;
        addText(bands, joined, kLyric, 0, width, 0, 2, kPlainLineSpacing);
    }
}

// Builds the songbook section of one song: a heading with number, title, artist and details, then
// the cue, a divider and the lyrics. The number is supplied by the caller and also shown in the
// footer's counter.
PdfSection Builder::song(const Song& song, const SetlistItem& row, int number) const
{
    PdfSection section;
    section.margins = QMarginsF(44, 40, 44, 36);
    // 88 is the left and right margin of 44 each; change them together.
    const double width = m_page.width() - 88;
    const QString footerTitle = setlistTitle(m_job.setlist);
    const QString counter =
        QString::number(number) + QStringLiteral(" of ") + QString::number(m_job.setlist.songCount());
    section.footerHeight = m_ts.lineHeight(kSongFooter);
    section.footerGap = 10;
    // The counter is printed whole at the right and the setlist title is elided into what remains;
    // qMax keeps that width from going negative on a narrow page.
    section.footer = [this, footerTitle, counter](int, double w) {
        const double ascent = m_ts.ascent(kSongFooter);
        const double counterWidth = m_ts.width(counter, kSongFooter);
        return QList<PdfDraw>{
            text(0, ascent, m_ts.elide(footerTitle, kSongFooter, qMax(0.0, w - counterWidth - kColumnGap)), kSongFooter),
            text(w - counterWidth, ascent, counter, kSongFooter)};
    };

    QList<PdfBand>& bands = section.bands;
    QStringList details;
    if (const std::optional<QString> key = effectiveKey(song))
        details << QStringLiteral("Key ") + *key;
    if (song.bpm)
        details << QString::number(*song.bpm) + QStringLiteral(" bpm");
    if (song.durationSec && *song.durationSec > 0)
        details << fmtLen(*song.durationSec);
    const QString detailText = details.join(QStringLiteral("   ·   "));
    const double beside = width - kSongNumberColumn;
    // The same split as in runningOrder: details up to 45%, then the gap, then the title and
    // artist column.
    const double detailsWidth =
        detailText.isEmpty() ? 0 : qMin(m_ts.width(detailText, kSongDetails), beside * kDetailsShare);
    const double columnWidth = beside - (detailText.isEmpty() ? 0 : detailsWidth + kColumnGap);
    const QString title = song.title.trimmed();
    const QString artist = song.artist.trimmed();
    const QStringList titleLines = m_ts.wrap(title.isEmpty() ? QStringLiteral("Untitled") : title, kSongTitle, columnWidth);
    const QStringList artistLines = artist.isEmpty() ? QStringList() : m_ts.wrap(artist, kSongArtist, columnWidth);
    const QStringList detailLines = detailText.isEmpty() ? QStringList() : m_ts.wrap(detailText, kSongDetails, detailsWidth);

    const double titleLine = m_ts.lineHeight(kSongTitle);
    // Title and artist lines are stacked in one column, so their heights add up, while number and
    // details stand beside it and compete through the maximum below.
    const double columnHeight = titleLines.size() * titleLine + artistLines.size() * m_ts.lineHeight(kSongArtist);
    const double numberHeight = m_ts.lineHeight(kSongNumber);
    const double detailsHeight = detailLines.size() * m_ts.lineHeight(kSongDetails);
    PdfBand heading;
    heading.height = std::max({columnHeight, numberHeight, detailsHeight});
    // The number sits on the title's first line; the details are centred beside the heading.
    placeLines(heading.draws, {QString::number(number) + u'.'}, kSongNumber, 0, (titleLine - numberHeight) / 2);
    placeLines(heading.draws, titleLines, kSongTitle, kSongNumberColumn, 0);
    // The artist starts right below the last title line: after two title lines of 24 its top is
    // 48.
    placeLines(heading.draws, artistLines, kSongArtist, kSongNumberColumn, titleLines.size() * titleLine);
    placeLinesRight(heading.draws, detailLines, kSongDetails, width, (heading.height - detailsHeight) / 2);
    bands.append(heading);

    const QString cue = row.cue.trimmed();
    if (!cue.isEmpty())
        addText(bands, u'[' + cue + u']', kSongCue, kSongNumberColumn, width - kSongNumberColumn, 3, 0);
    addDivider(bands, width, 8, 10);

    // Lyrics of nothing but whitespace count as missing: the placeholder is printed and the parser
    // is not called.
    if (song.lyrics.trimmed().isEmpty()) {
        addText(bands, QStringLiteral("No lyrics or chords saved for this song yet."), kNoLyrics, 0, width, 0, 0);
        return section;
    }
    // In C++ the remainder keeps the sign of the left side, so 12 is added and the remainder taken
    // again to reach 0 to 11: -3 becomes 9, and 14 becomes 2.
    const QList<QList<ChordToken>> lines = parseChordPro(song.lyrics, int(((song.transpose % 12) + 12) % 12));
    // One chord anywhere puts the whole song in the two-row layout, so lines without chords keep
    // the same spacing as their neighbours.
    const bool anyChord = std::any_of(lines.begin(), lines.end(), [](const QList<ChordToken>& line) {
        return std::any_of(line.begin(), line.end(), [](const ChordToken& t) { return t.chord.has_value(); });
    });
    if (anyChord)
        addChordLines(bands, lines, width);
    else
        addPlainLines(bands, lines, width);
    return section;
}

} // namespace

// Gathers all library data up front, so that rendering needs no lookup. A song is copied once
// however many rows name it, and ids that are not found are simply absent from the hash.
SetlistPdfJob setlistPdfJob(const Setlist& setlist, const SongLookup& songById, SetlistPdfMode mode)
{
    SetlistPdfJob job{setlist, {}, mode};
    for (const SetlistItem& row : setlist.items) {
        if (row.note)
            continue;
        const QString id = row.songId.value_or(QString());
        if (job.songs.contains(id))
            continue;
        if (const std::shared_ptr<const Song> song = songById(id))
            job.songs.insert(id, *song);
    }
    return job;
}

QByteArray renderSetlistPdf(const SetlistPdfJob& job)
{
    // Loaded first, so a font failure throws before the writer exists.
    const QString family = loadPdfFontFamily();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer, which writes into the buffer, before the buffer's
        // bytes are returned.
        QPdfWriter writer(&buffer);
        // The page itself has no margins because each section brings its own.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(setlistTitle(job.setlist));
        writer.setCreator(QStringLiteral("Melvarra"));
        const PdfTypesetter typesetter(family, writer);
        // Declared outside the mode branch because the footers of all sections call back into it
        // during paintPdfSections.
        const Builder builder(job, typesetter, pdfPageSize(writer));

        QList<PdfSection> sections{builder.runningOrder()};
        if (job.mode == SetlistPdfMode::songbook) {
            // Counts found songs and skips notes, as runningOrder does, so a song has the same
            // number in both places. A song that appears in two rows gets two sections, each with
            // its own number and cue.
            int number = 0;
            for (const SetlistItem& row : job.setlist.items) {
                if (row.note)
                    continue;
                const auto it = job.songs.constFind(row.songId.value_or(QString()));
                if (it != job.songs.constEnd())
                    sections.append(builder.song(*it, row, ++number));
            }
        }
        paintPdfSections(writer, typesetter, sections);
    }
    return buffer.data();
}

QCoro::Task<QByteArray> buildSetlistPdf(Setlist setlist, SongLookup songById, SetlistPdfMode mode)
{
    // The job is built while the lambda is created, before the co_await, so songById is called
    // here and not on the worker, which sees nothing but the copied job.
    auto work = [job = setlistPdfJob(setlist, songById, mode)] { return renderSetlistPdf(job); };
    co_return co_await runOnWorker(std::move(work));
}
