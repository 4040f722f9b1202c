/*
 * Reads setlists, with their rows and checklist tasks, from JSON and writes them back, and counts
 * rows. The Setlist methods pass each row and task to its own type's fromJson or toJson, so the
 * row format is settled in SetlistItem alone. A key must have the same spelling on both sides, or
 * its value is lost on the next load.
 */
#include "models/setlist.h"

#include <algorithm>

SetlistItem SetlistItem::fromJson(const Json& obj)
{
    using namespace jsonread;
    SetlistItem item;
    item.songId = optText(obj, "songId");
    item.note = optText(obj, "note");
    item.played = boolean(obj, "played", false);
    item.cue = text(obj, "cue");
    // Read without looking at "type": a live recording is always audio.
    item.liveRecordings = objects(obj, "live", AudioAttachment::fromJson);
    item.liveNotes = text(obj, "liveNotes");
    return item;
}

// songId, note and played are written for every row, the other three only when they hold
// something, so a plain song row has exactly three keys.
Json SetlistItem::toJson() const
{
    Json j = Json::object();
    j["songId"] = jsonwrite::optText(songId);
    j["note"] = jsonwrite::optText(note);
    j["played"] = played;
    if (!cue.isEmpty())
        j["cue"] = jsonwrite::text(cue);
    if (!liveRecordings.isEmpty()) {
        Json live = Json::array();
        for (const AudioAttachment& a : liveRecordings)
            live.push_back(a.toJson());
        j["live"] = std::move(live);
    }
    if (!liveNotes.isEmpty())
        j["liveNotes"] = jsonwrite::text(liveNotes);
    return j;
}

ChecklistTask ChecklistTask::fromJson(const Json& obj)
{
    return {.label = jsonread::text(obj, "label"), .done = jsonread::boolean(obj, "done", false)};
}

Json ChecklistTask::toJson() const
{
    Json j = Json::object();
    j["label"] = jsonwrite::text(label);
    j["done"] = done;
    return j;
}

Setlist Setlist::fromJson(const Json& obj)
{
    using namespace jsonread;
    Setlist s;
    // A new Setlist starts with a fresh id and the current time. Both are overwritten through the
    // required readers, so a stored setlist keeps its identity and age instead of looking newly
    // made.
    s.id = requiredText(obj, "id");
    s.name = text(obj, "name");
    s.date = optTimestamp(obj, "date");
    s.isTemplate = boolean(obj, "isTemplate", false);
    s.venue = text(obj, "venue");
    s.address = text(obj, "address");
    s.fee = optReal(obj, "fee");
    s.paid = boolean(obj, "paid", false);
    s.notes = text(obj, "notes");
    s.rating = optInt(obj, "rating");
    s.finished = boolean(obj, "finished", false);
    s.isSample = boolean(obj, "isSample", false);
    s.targetMinutes = optInt(obj, "targetMinutes");
    s.items = objects(obj, "items", SetlistItem::fromJson);
    s.checklist = objects(obj, "checklist", ChecklistTask::fromJson);
    s.createdAt = requiredTimestamp(obj, "createdAt");
    return s;
}

Json Setlist::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["name"] = jsonwrite::text(name);
    j["date"] = jsonwrite::optStamp(date);
    j["venue"] = jsonwrite::text(venue);
    j["address"] = jsonwrite::text(address);
    j["fee"] = jsonwrite::opt(fee);
    j["paid"] = paid;
    j["notes"] = jsonwrite::text(notes);
    j["rating"] = jsonwrite::opt(rating);
    j["targetMinutes"] = jsonwrite::opt(targetMinutes);
    j["finished"] = finished;
    j["isTemplate"] = isTemplate;
    j["isSample"] = isSample;
    Json rows = Json::array();
    for (const SetlistItem& item : items)
        rows.push_back(item.toJson());
    j["items"] = std::move(rows);
    // An empty checklist leaves its key out, whereas items is written even as an empty array.
    if (!checklist.isEmpty()) {
        Json tasks = Json::array();
        for (const ChecklistTask& task : checklist)
            tasks.push_back(task.toJson());
        j["checklist"] = std::move(tasks);
    }
    j["createdAt"] = jsonwrite::stamp(createdAt);
    return j;
}

// Only note decides: a row without songId still counts as a song, and a note that is present but
// empty makes a note row.
int Setlist::songCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const SetlistItem& i) { return !i.isNoteRow(); }));
}

// Can exceed songCount: one song and one note row, both marked played, give 2 played against 1
// song.
int Setlist::playedCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const SetlistItem& i) { return i.played; }));
}
