/*
 * Stores songs with their versions and writers as JSON, and derives the text that search shows for
 * them. Stored lyrics keep their chord markup; plainLyrics() strips it afresh on each call, and
 * nothing is cached, so edits to the held note need no refresh. matchSnippet() normalises the
 * query once, then tries the plain lyrics, the marked-up lyrics and the body through snippetIn(),
 * and falls back to an opening line when none of them matches.
 */
#include "models/note.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Both patterns are compiled inside the (thread-safe) static initialisation, so matching from
// several threads never races on a lazy compile.
QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression re(pattern);
    re.optimize();
    return re;
}

const QRegularExpression& bracketTokenPattern()
{
    // Matches from a "[" to the next "]", even across a line break; a "[" that is never closed
    // stays in the text.
    static const QRegularExpression re = compiled(QStringLiteral("\\[[^\\]]*\\]"));
    return re;
}

const QRegularExpression& spaceRunPattern()
{
    // Line breaks are not in the set, so the lines that matchSnippet() splits on survive. A single
    // tab is left alone.
    static const QRegularExpression re = compiled(QStringLiteral("[ \\t]{2,}"));
    return re;
}

// A trimmed line of up to 90 units is shown whole; a longer one is cut to 24 units before the
// match and 60 after it.
constexpr qsizetype kWholeLineLimit = 90;
constexpr qsizetype kContextBefore = 24;
constexpr qsizetype kContextAfter = 60;
constexpr QChar kEllipsis(u'\u2026');

// The snippet of the first line of source holding q (already trimmed and lower-cased).
std::optional<QString> snippetIn(const QString& source, const QString& q)
{
    // An empty query has to stop here, since indexOf() finds an empty string at 0 and the first
    // line would always match.
    if (q.isEmpty() || source.trimmed().isEmpty())
        return std::nullopt;
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        const QString t = line.trimmed().toString();
        // The position is taken in the lower-cased line and applied to the line itself.
        const qsizetype i = t.toLower().indexOf(q);
        if (i < 0)
            continue;
        const qsizetype length = t.size();
        if (length <= kWholeLineLimit)
            return t;
        // With a 5-unit match at 100 in a 200-unit line, start is 76 and end is 165, with an
        // ellipsis on both sides. With the match at 10, start is clamped from -14 to 0 and the
        // leading ellipsis is left out.
        const qsizetype start = std::clamp<qsizetype>(i - kContextBefore, 0, length);
        const qsizetype end = std::clamp<qsizetype>(i + q.size() + kContextAfter, 0, length);
        QString out;
        if (start > 0)
            out += kEllipsis;
        out += QStringView(t).mid(start, end - start);
        if (end < length)
            out += kEllipsis;
        return out;
    }
    return std::nullopt;
}

} // namespace

NoteVersion NoteVersion::fromJson(const Json& obj)
{
    using namespace jsonread;
    return NoteVersion{
        .label = text(obj, "label", QStringLiteral("Version")),
        .lyrics = text(obj, "lyrics"),
        .savedAt = lenientTimestamp(obj, "savedAt").value_or(LocalDateTime::now()),
    };
}

Json NoteVersion::toJson() const
{
    Json j = Json::object();
    j["label"] = jsonwrite::text(label);
    j["lyrics"] = jsonwrite::text(lyrics);
    j["savedAt"] = jsonwrite::stamp(savedAt);
    return j;
}

WriterSplit WriterSplit::fromJson(const Json& obj)
{
    using namespace jsonread;
    return WriterSplit{.name = text(obj, "name"), .percent = integer(obj, "percent", 0)};
}

Json WriterSplit::toJson() const
{
    Json j = Json::object();
    j["name"] = jsonwrite::text(name);
    j["percent"] = percent;
    return j;
}

namespace {

QList<AudioAttachment> readAttachments(const Json& obj)
{
    // Entries of another kind come back as nullopt and are skipped, so the next save of the note
    // no longer contains them.
    QList<AudioAttachment> out;
    for (auto& a : jsonread::objects(obj, "attachments", &Attachment::fromJson))
        if (a)
            out.append(std::move(*a));
    return out;
}

} // namespace

// The id and both timestamps are the keys read as required. The designated initializers must stay
// in the order the members are declared in, or this does not compile.
Note Note::fromJson(const Json& obj)
{
    using namespace jsonread;
    // Every member is given, so no throwaway id or time is made; braced members read in order.
    return Note{
        .id = requiredText(obj, "id"),
        .title = text(obj, "title"),
        .body = text(obj, "body"),
        .lyrics = text(obj, "lyrics"),
        .attachments = readAttachments(obj),
        .folderId = optText(obj, "folderId"),
        .appearance = Appearance::fromJsonAt(obj, "appearance"),
        .key = optText(obj, "key"),
        .capo = optInt(obj, "capo"),
        .timeSignature = optText(obj, "timeSignature"),
        .tags = textList(obj, "tags"),
        .pinned = boolean(obj, "pinned", false),
        .finished = boolean(obj, "finished", false),
        .versions = objects(obj, "versions", &NoteVersion::fromJson),
        .writers = objects(obj, "writers", &WriterSplit::fromJson),
        .createdAt = requiredTimestamp(obj, "createdAt"),
        .updatedAt = requiredTimestamp(obj, "updatedAt"),
    };
}

Json Note::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["title"] = jsonwrite::text(title);
    j["body"] = jsonwrite::text(body);
    j["lyrics"] = jsonwrite::text(lyrics);
    Json attachmentArray = Json::array();
    for (const AudioAttachment& a : attachments)
        attachmentArray.push_back(a.toJson());
    j["attachments"] = std::move(attachmentArray);
    j["folderId"] = jsonwrite::optText(folderId);
    j["appearance"] = appearance.toJson();
    j["key"] = jsonwrite::optText(key);
    j["capo"] = jsonwrite::opt(capo);
    j["timeSignature"] = jsonwrite::optText(timeSignature);
    j["tags"] = jsonwrite::textList(tags);
    j["pinned"] = pinned;
    j["finished"] = finished;
    // An empty version or writer list leaves its key out, whereas attachments are written as an
    // array even when there are none.
    if (!versions.isEmpty()) {
        Json arr = Json::array();
        for (const NoteVersion& v : versions)
            arr.push_back(v.toJson());
        j["versions"] = std::move(arr);
    }
    if (!writers.isEmpty()) {
        Json arr = Json::array();
        for (const WriterSplit& w : writers)
            arr.push_back(w.toJson());
        j["writers"] = std::move(arr);
    }
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["updatedAt"] = jsonwrite::stamp(updatedAt);
    return j;
}

bool Note::isEmpty() const
{
    // Tags, key, capo, album and pin do not count, so a note holding only those is still empty.
    return title.trimmed().isEmpty() && body.trimmed().isEmpty() && lyrics.trimmed().isEmpty()
           && attachments.isEmpty();
}

QList<AudioAttachment> Note::audioAttachments() const { return attachments; }

QString Note::plainLyrics() const
{
    QString out = lyrics;
    // Tokens go first because removing them creates the double spaces: "one [G] two" becomes "one
    // two" and then "one two". A line holding only a header stays behind as a blank line.
    out.remove(bracketTokenPattern());
    out.replace(spaceRunPattern(), QStringLiteral(" "));
    return out;
}

QString Note::matchSnippet(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    const QString plain = plainLyrics();
    // Plain lyrics come first so that "hello" is found in "Hel[G]lo". The marked-up lyrics then
    // catch a search for a chord or header, and the body is the last resort.
    for (const QString* source : {&plain, &lyrics, &body})
        if (auto snippet = snippetIn(*source, q))
            return *snippet;
    // Reached when no source holds the query, such as when it is blank or occurs only in the
    // title. The first non-blank lyric line stands in, without the 90-unit cut, and the body is
    // used when the lyrics have none.
    for (QStringView line : QStringView(plain).tokenize(u'\n')) {
        const QStringView t = line.trimmed();
        if (!t.isEmpty())
            return t.toString();
    }
    return body.trimmed();
}
