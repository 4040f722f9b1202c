/*
 * Serialises a render job into the bytes of a one-track MIDI file. The small writers append
 * big-endian integers and variable-length numbers to a string, and midiOf builds the whole track
 * with them before it writes any header, because the track chunk's byte count stands ahead of its
 * data.
 */
#include "sf_midi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void put16(std::string& out, int v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// Collects 7-bit groups from the low end, then appends them in reverse, with the high bit set on
// all but the last byte. 441 is 3 * 128 + 57 and becomes 0x83 0x39; 0 still gives one byte. Five
// groups hold 35 bits, enough for a 32-bit value.
void putVarLen(std::string& out, std::uint32_t v)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char>(v & 0x7F);
    while ((v >>= 7) > 0)
        bytes[n++] = static_cast<char>((v & 0x7F) | 0x80);
    while (n > 0)
        out += bytes[--n];
}

// A one-track MIDI file of the job: bank 0 and the programs first, then the notes (a note-off
// before a note-on at the same tick, as the engine orders them), ending after the tail.
} // namespace

std::string midiOf(const SfRenderJob& job)
{
    struct Event {
        std::int64_t at;
        bool on;
        SfNote note;
    };
    std::vector<Event> events;
    for (const SfNote& n : job.notes) {
        events.push_back({n.start, true, n});
        events.push_back({n.start + n.length, false, n});
    }
    // With the off first at an equal tick, a key struck again just as its previous note ends is
    // not silenced by that note's off.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at != b.at ? a.at < b.at : (!a.on && b.on); });

    std::string track;
    putVarLen(track, 0);
    track += "\xFF\x51\x03";
    // Appended as a char: a string literal holding only a zero byte would append nothing.
    track += '\x00';
    put16(track, 10'000); // 0x002710 µs per quarter
    for (const auto& [channel, program] : job.programs) {
        if (channel != 9) {
            putVarLen(track, 0);
            track += static_cast<char>(0xB0 | channel);
            track += '\x00';
            track += '\x00';
        }
        putVarLen(track, 0);
        track += static_cast<char>(0xC0 | channel);
        track += static_cast<char>(program);
    }
    std::int64_t now = 0;
    for (const Event& e : events) {
        // Times are deltas from the previous event: notes at ticks 0, 441 and 441 are written as
        // 0, 441 and 0. The sort keeps the difference from going negative.
        putVarLen(track, static_cast<std::uint32_t>(e.at - now));
        now = e.at;
        track += static_cast<char>((e.on ? 0x90 : 0x80) | e.note.channel);
        track += static_cast<char>(e.note.key);
        track += static_cast<char>(e.on ? e.note.velocity : 0);
    }
    // Clamped because the last note-off may lie past frames + tail, and a negative delta would
    // turn into a huge unsigned one.
    putVarLen(track, static_cast<std::uint32_t>(std::max<std::int64_t>(job.frames + job.tail - now, 0)));
    track += "\xFF\x2F";
    track += '\x00';

    std::string file = "MThd";
    put32(file, 6);
    put16(file, 0);
    put16(file, 1);
    put16(file, 441);
    file += "MTrk";
    put32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

