#include "chord_shape_converter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 42> kLibraryTypes{
    "major", "minor", "dim",    "dim7",   "sus2",    "sus4",  "sus2sus4", "7sus4", "alt",    "aug",    "5",
    "6",     "69",    "7",      "7b5",    "aug7",    "9",     "9b5",      "aug9",  "7b9",    "7#9",    "11",
    "9#11",  "13",    "maj7",   "maj7b5", "maj7#5",  "maj9",  "maj11",    "maj13", "m6",     "m7",     "m7b5",
    "m9",    "m69",   "m11",    "mmaj7",  "mmaj7b5", "mmaj9", "mmaj11",   "add9",  "madd9",
};

constexpr std::array<std::string_view, 12> kSharpRoots{"C", "C#", "D", "D#", "E", "F",
                                                       "F#", "G", "G#", "A", "A#", "B"};

struct RootSpelling {
    std::string_view written;
    std::string_view sharp;
};
constexpr std::array<RootSpelling, 17> kRootSpellings{{
    {"C", "C"}, {"C#", "C#"}, {"Db", "C#"}, {"D", "D"}, {"D#", "D#"}, {"Eb", "D#"}, {"E", "E"},
    {"F", "F"}, {"F#", "F#"}, {"Gb", "F#"}, {"G", "G"}, {"G#", "G#"}, {"Ab", "G#"}, {"A", "A"},
    {"A#", "A#"}, {"Bb", "A#"}, {"B", "B"},
}};

constexpr int kMinFret = -1;
constexpr int kMaxFret = 24;
constexpr int kMaxFinger = 4;

// Third-party text in a message: quoted, with anything but printable ASCII escaped.
std::string quotedText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::optional<std::string_view> sharpRoot(std::string_view written)
{
    const auto it = std::ranges::find(kRootSpellings, written, &RootSpelling::written);
    if (it == kRootSpellings.end())
        return std::nullopt;
    return it->sharp;
}

// "/E", "/Bb", "m/C#": a slash chord whose form is known, so it can be written out verbatim.
bool isSlashChord(std::string_view suffix)
{
    if (suffix.starts_with('m'))
        suffix.remove_prefix(1);
    if (suffix.size() < 2 || suffix.size() > 3 || suffix[0] != '/' || suffix[1] < 'A' || suffix[1] > 'G')
        return false;
    return suffix.size() == 2 || suffix[2] == '#' || suffix[2] == 'b';
}

std::string joinInts(const std::vector<int>& values)
{
    std::string text;
    for (const int v : values) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(v);
    }
    return text;
}

int stringsOf(std::string_view instrument)
{
    if (instrument == "guitar")
        return 6;
    if (instrument == "ukulele")
        return 4;
    throw ChordShapeConvertError("chord shapes: unknown instrument " + quotedText(instrument));
}

// Message prefix naming where a fault sits.
struct Place {
    std::string_view instrument;
    std::string_view root;     // as written in the package
    std::string_view suffix;
    std::size_t position = 0;  // 1-based; 0 for none

    std::string text() const
    {
        std::string out = "chords-db ";
        out += instrument;
        if (!root.empty())
            out += ", root " + quotedText(root);
        if (!suffix.empty())
            out += ", suffix " + quotedText(suffix);
        if (position > 0)
            out += ", position " + std::to_string(position);
        return out;
    }

    [[noreturn]] void fail(const std::string& what) const { throw ChordShapeConvertError(text() + ": " + what); }
};

// One integer per string, each within low..high; `unit` names a value in messages ("fret").
std::vector<int> readInts(const Json& obj, const char* field, const char* unit, int low, int high,
                          std::size_t count, const Place& place)
{
    const auto it = obj.find(field);
    if (it == obj.end() || !it->is_array())
        place.fail(std::string("\"") + field + "\" missing or not a list");
    if (it->size() != count) {
        place.fail(std::string("\"") + field + "\" has " + std::to_string(it->size()) + " strings, expected "
                   + std::to_string(count));
    }
    std::vector<int> values;
    for (const Json& v : *it) {
        if (!v.is_number_integer())
            place.fail(std::string("\"") + field + "\" holds a value that is no integer");
        const auto value = v.get<long long>();
        if (value < low || value > high) {
            place.fail(std::string(unit) + " " + std::to_string(value) + " outside " + std::to_string(low) + ".."
                       + std::to_string(high));
        }
        values.push_back(static_cast<int>(value));
    }
    return values;
}

ShapePosition readPosition(const Json& position, std::size_t strings, const Place& place)
{
    if (!position.is_object())
        place.fail("not an object");
    ShapePosition out;
    out.frets = joinInts(readInts(position, "frets", "fret", kMinFret, kMaxFret, strings, place));
    out.fingers = joinInts(readInts(position, "fingers", "finger", 0, kMaxFinger, strings, place));
    const auto base = position.find("baseFret");
    if (base == position.end() || !base->is_number_integer())
        place.fail("\"baseFret\" missing or not an integer");
    const auto value = base->get<long long>();
    if (value < 1 || value > kMaxFret)
        place.fail("base fret " + std::to_string(value) + " outside 1.." + std::to_string(kMaxFret));
    out.baseFret = static_cast<int>(value);
    return out;
}

std::string textField(const Json& obj, const char* field, const Place& place)
{
    const auto it = obj.find(field);
    if (it == obj.end() || !it->is_string())
        place.fail(std::string("\"") + field + "\" missing or not a text");
    return it->get<std::string>();
}

// What is gathered for one root while the file is read.
struct RootDraft {
    std::optional<std::string> mapKey;
    std::set<std::string> suffixes;
    std::map<std::string_view, std::vector<ShapePosition>> types;
    std::vector<ShapeChord> slashChords;
};

std::string readFile(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in)
{
    std::ifstream in(path, mode | std::ios::binary);
    if (!in) {
        throw ChordShapeConvertError("chord shapes: " + path.string() + " is missing or unreadable: the npm package "
                                     + std::string(kChordsDbPackage) + " " + std::string(kChordsDbVersion)
                                     + " is not installed (run tools/setup)");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes beside the target and renames over it, so the build never sees half a file.
void writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            throw ChordShapeConvertError("chord shapes: cannot write " + tmp.string());
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw ChordShapeConvertError("chord shapes: cannot rename " + tmp.string() + " to " + path.string());
    }
}

// A C++ string literal of the text. The converter only emits validated texts; escaping anyway
// keeps generated code from ever being shaped by the data.
std::string literal(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", u);  // octal: at most three digits, never greedy
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string tableName(std::string_view instrument)
{
    std::string name(instrument);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

void renderInstrument(std::ostringstream& out, const ShapeInstrument& instrument)
{
    const std::string prefix = "k" + tableName(instrument.name);
    out << "constexpr std::array<ChordShapeRow, " << instrument.positionCount() << "> " << prefix
        << "Positions{{\n";
    for (const ShapeRoot& root : instrument.roots) {
        for (const ShapeChord& chord : root.chords) {
            for (const ShapePosition& p : chord.positions)
                out << "    {" << literal(p.frets) << ", " << literal(p.fingers) << ", " << p.baseFret << "},\n";
        }
    }
    out << "}};\n\n";

    out << "constexpr std::array<ChordTypeRow, " << instrument.chordCount() << "> " << prefix << "Chords{{\n";
    std::size_t firstPosition = 0;
    for (const ShapeRoot& root : instrument.roots) {
        for (const ShapeChord& chord : root.chords) {
            out << "    {" << literal(chord.suffix) << ", " << firstPosition << ", " << chord.positions.size() << "},\n";
            firstPosition += chord.positions.size();
        }
    }
    out << "}};\n\n";

    out << "constexpr std::array<ChordRootRow, " << instrument.roots.size() << "> " << prefix << "Roots{{\n";
    std::size_t firstChord = 0;
    for (const ShapeRoot& root : instrument.roots) {
        out << "    {" << literal(root.name) << ", " << firstChord << ", " << root.chords.size() << "},\n";
        firstChord += root.chords.size();
    }
    out << "}};\n\n";
}

const Json& memberOf(const Json& obj, const char* field, const Place& place)
{
    const auto it = obj.find(field);
    if (it == obj.end())
        place.fail(std::string("\"") + field + "\" missing");
    return *it;
}

} // namespace

std::size_t ShapeInstrument::chordCount() const
{
    std::size_t n = 0;
    for (const ShapeRoot& root : roots)
        n += root.chords.size();
    return n;
}

std::size_t ShapeInstrument::positionCount() const
{
    std::size_t n = 0;
    for (const ShapeRoot& root : roots) {
        for (const ShapeChord& chord : root.chords)
            n += chord.positions.size();
    }
    return n;
}

std::span<const std::string_view> chordLibraryTypes()
{
    return kLibraryTypes;
}

ShapeInstrument convertChordsDb(std::string_view instrument, std::string_view jsonText)
{
    const std::size_t strings = static_cast<std::size_t>(stringsOf(instrument));
    const Place filePlace{instrument, {}, {}, 0};
    Json doc;
    try {
        doc = Json::parse(jsonText);
    } catch (const Json::parse_error& e) {
        filePlace.fail(std::string("not valid JSON (") + e.what() + ")");
    }
    if (!doc.is_object())
        filePlace.fail("the file is no JSON object");
    const Json& chords = memberOf(doc, "chords", filePlace);
    if (!chords.is_object())
        filePlace.fail("\"chords\" is no object");

    ShapeInstrument result{std::string(instrument), {}, 0};
    std::map<std::string_view, RootDraft> drafts;
    for (const auto& [mapKey, list] : chords.items()) {
        const Place listPlace{instrument, mapKey, {}, 0};
        if (!list.is_array())
            listPlace.fail("the chord list is no list");
        for (const Json& chord : list) {
            if (!chord.is_object())
                listPlace.fail("a chord is no object");
            const std::string key = textField(chord, "key", listPlace);
            const std::string suffix = textField(chord, "suffix", Place{instrument, key, {}, 0});
            const Place chordPlace{instrument, key, suffix, 0};
            const std::optional<std::string_view> root = sharpRoot(key);
            if (!root)
                chordPlace.fail("the root is no note name");

            RootDraft& draft = drafts[*root];
            if (!draft.mapKey)
                draft.mapKey = mapKey;
            else if (*draft.mapKey != mapKey)
                chordPlace.fail("root " + std::string(*root) + " twice (lists " + quotedText(*draft.mapKey) + " and "
                                + quotedText(mapKey) + ")");
            if (!draft.suffixes.insert(suffix).second)
                chordPlace.fail("suffix twice in the root");

            const auto type = std::ranges::find(kLibraryTypes, suffix);
            const bool slash = type == kLibraryTypes.end() && isSlashChord(suffix);
            if (type == kLibraryTypes.end() && !slash) {
                ++result.droppedChords;
                continue;
            }
            const Json& positions = memberOf(chord, "positions", chordPlace);
            if (!positions.is_array())
                chordPlace.fail("\"positions\" is no list");
            std::vector<ShapePosition> shapes;
            for (std::size_t i = 0; i < positions.size(); ++i)
                shapes.push_back(readPosition(positions[i], strings, Place{instrument, key, suffix, i + 1}));
            if (slash)
                draft.slashChords.push_back({suffix, std::move(shapes)});
            else
                draft.types[*type] = std::move(shapes);
        }
    }

    for (const std::string_view name : kSharpRoots) {
        const auto it = drafts.find(name);
        if (it == drafts.end())
            filePlace.fail("root " + std::string(name) + " missing");
        RootDraft& draft = it->second;
        ShapeRoot root{std::string(name), {}};
        for (const std::string_view type : kLibraryTypes) {
            const auto shapes = draft.types.find(type);
            root.chords.push_back({std::string(type), shapes == draft.types.end() ? std::vector<ShapePosition>{}
                                                                                  : std::move(shapes->second)});
        }
        for (ShapeChord& chord : draft.slashChords)
            root.chords.push_back(std::move(chord));
        result.roots.push_back(std::move(root));
    }
    return result;
}

std::string renderChordShapeTables(const ShapeInstrument& guitar, const ShapeInstrument& ukulele)
{
    std::ostringstream out;
    out << "// Generated by mlv-chord-shapes from " << kChordsDbPackage << " " << kChordsDbVersion
        << " (MIT); do not edit.\n"
        << "#include \"features/chords/chord_shape_tables.h\"\n\n"
        << "#include <array>\n\n"
        << "namespace {\n\n";
    renderInstrument(out, guitar);
    renderInstrument(out, ukulele);
    out << "} // namespace\n\n";
    for (const ShapeInstrument* instrument : {&guitar, &ukulele}) {
        const std::string prefix = "k" + tableName(instrument->name);
        out << "constinit const ChordShapeTable " << prefix << "ChordShapes{" << prefix << "Roots, " << prefix
            << "Chords, " << prefix << "Positions};\n";
    }
    return out.str();
}

std::string conversionSummary(const ShapeInstrument& guitar, const ShapeInstrument& ukulele)
{
    std::ostringstream out;
    out << "chord shapes from " << kChordsDbPackage << " " << kChordsDbVersion << ": ";
    for (const ShapeInstrument* instrument : {&guitar, &ukulele}) {
        out << instrument->name << " " << instrument->chordCount() << " chords, " << instrument->positionCount()
            << " positions, " << instrument->droppedChords << " of other types dropped"
            << (instrument == &guitar ? "; " : "");
    }
    return out.str();
}

std::string runChordShapeConversion(const std::filesystem::path& packageDir, const std::filesystem::path& tablesOut,
                                    const std::filesystem::path& licenceOut)
{
    const std::string manifestText = readFile(packageDir / "package.json");
    Json manifest;
    try {
        manifest = Json::parse(manifestText);
    } catch (const Json::parse_error&) {
        throw ChordShapeConvertError("chord shapes: " + (packageDir / "package.json").string() + " is no valid JSON");
    }
    const auto textOf = [&](const char* field) {
        const auto it = manifest.is_object() ? manifest.find(field) : manifest.end();
        return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (textOf("name") != kChordsDbPackage || textOf("version") != kChordsDbVersion) {
        throw ChordShapeConvertError("chord shapes: " + packageDir.string() + " holds " + quotedText(textOf("name")) + " "
                                     + quotedText(textOf("version")) + ", expected " + std::string(kChordsDbPackage) + " "
                                     + std::string(kChordsDbVersion) + " (run tools/setup)");
    }
    const ShapeInstrument guitar = convertChordsDb("guitar", readFile(packageDir / "lib" / "guitar.json"));
    const ShapeInstrument ukulele = convertChordsDb("ukulele", readFile(packageDir / "lib" / "ukulele.json"));
    const std::string licence = readFile(packageDir / "LICENSE");

    writeWhole(licenceOut, licence);
    writeWhole(tablesOut, renderChordShapeTables(guitar, ukulele));
    return conversionSummary(guitar, ukulele);
}
