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
    p.tracks = objects(obj, "tracks", DemoTrack::fromJson);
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
    for (const DemoTrack& t : tracks)
        tracksJson.push_back(t.toJson());
    j["tracks"] = std::move(tracksJson);
    Json takesJson = Json::array();
    for (const AudioAttachment& a : takes)
        takesJson.push_back(a.toJson());
    j["takes"] = std::move(takesJson);
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["updatedAt"] = jsonwrite::stamp(updatedAt);
    return j;
}
