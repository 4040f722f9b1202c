/*
 * Reads and writes a demo project with its layers and live takes, and compares two projects by
 * content. Layers are held through shared pointers, so copying a project copies the pointers and
 * both copies see a change made to a layer. That is also why equality is spelled out by hand
 * instead of being defaulted.
 */
#include "models/performance_project.h"

PerformanceProject PerformanceProject::fromJson(const Json& obj)
{
    using namespace jsonread;
    PerformanceProject p;
    p.id = requiredText(obj, "id");
    p.title = text(obj, "title");
    p.artist = text(obj, "artist");
    p.lyrics = text(obj, "lyrics");
    p.bpm = optInt(obj, "bpm");
    p.scrollSpeed = optReal(obj, "scrollSpeed");
    p.sourceNoteId = optText(obj, "sourceNoteId");
    p.finished = boolean(obj, "finished", false);
    p.isSample = boolean(obj, "isSample", false);
    // Each stored layer gets an object of its own, so two reads of the same JSON share no layers.
    p.tracks = objects(obj, "tracks", [](const Json& t) { return std::make_shared<DemoTrack>(DemoTrack::fromJson(t)); });
    p.takes = objects(obj, "takes", AudioAttachment::fromJson);
    p.createdAt = requiredTimestamp(obj, "createdAt");
    p.updatedAt = requiredTimestamp(obj, "updatedAt");
    return p;
}

Json PerformanceProject::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["title"] = jsonwrite::text(title);
    j["artist"] = jsonwrite::text(artist);
    j["lyrics"] = jsonwrite::text(lyrics);
    j["bpm"] = jsonwrite::opt(bpm);
    j["scrollSpeed"] = jsonwrite::opt(scrollSpeed);
    j["sourceNoteId"] = jsonwrite::optText(sourceNoteId);
    j["finished"] = finished;
    j["isSample"] = isSample;
    Json tracksJson = Json::array();
    // Each pointer must be set here, as those made by fromJson() are.
    for (const std::shared_ptr<DemoTrack>& t : tracks)
        tracksJson.push_back(t->toJson());
    j["tracks"] = std::move(tracksJson);
    Json takesJson = Json::array();
    for (const AudioAttachment& a : takes)
        takesJson.push_back(a.toJson());
    j["takes"] = std::move(takesJson);
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["updatedAt"] = jsonwrite::stamp(updatedAt);
    return j;
}

bool PerformanceProject::operator==(const PerformanceProject& other) const
{
    const auto sameTracks = [&]() {
        if (tracks.size() != other.tracks.size())
            return false;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const std::shared_ptr<DemoTrack>& a = tracks[i];
            const std::shared_ptr<DemoTrack>& b = other.tracks[i];
            // The same pointer, or null on both sides, counts as equal without looking further.
            // Null on one side only means different, and that test must come before both are
            // dereferenced to compare the layers by value. Order counts: the same layers in
            // another sequence are not equal.
            if (a != b && (!a || !b || !(*a == *b)))
                return false;
        }
        return true;
    };
    // A member added to the project must be added to this chain too, or a change to it goes
    // unnoticed. The layers are compared late, so a difference in an earlier field skips that
    // loop.
    return id == other.id && title == other.title && artist == other.artist && lyrics == other.lyrics &&
           bpm == other.bpm && scrollSpeed == other.scrollSpeed && sourceNoteId == other.sourceNoteId &&
           finished == other.finished && isSample == other.isSample && sameTracks() && takes == other.takes &&
           createdAt == other.createdAt && updatedAt == other.updatedAt;
}
