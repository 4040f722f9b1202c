#include "chord_shape_converter.h"

#include "support/temp_home.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

Json position(std::vector<int> frets, std::vector<int> fingers, int baseFret)
{
    return Json{{"frets", frets}, {"fingers", fingers}, {"baseFret", baseFret}, {"barres", Json::array()},
                {"midi", {48, 52}}};
}

Json chord(const char* key, const char* suffix, Json positions)
{
    return Json{{"key", key}, {"suffix", suffix}, {"positions", std::move(positions)}};
}

// A guitar file laid out as the package lays it out: map keys "Csharp" and "Eb" beside plain
// ones, one major chord per root; C also holds a m7 with two positions, a slash chord and a
// "7sg" (whose broken positions are never read), and no root has a "5".
Json guitarFixture()
{
    const std::vector<std::pair<const char*, const char*>> roots{
        {"C", "C"},  {"Csharp", "C#"}, {"D", "D"}, {"Eb", "Eb"}, {"E", "E"},   {"F", "F"},
        {"Fsharp", "F#"}, {"G", "G"},  {"Ab", "Ab"}, {"A", "A"},  {"Bb", "Bb"}, {"B", "B"},
    };
    Json chords = Json::object();
    int fret = 1;
    for (const auto& [mapKey, key] : roots) {
        chords[mapKey] = Json::array({chord(key, "major", {position({-1, fret, 2, 0, 1, 0}, {0, 3, 2, 0, 1, 0}, fret)})});
        ++fret;
    }
    chords["C"].push_back(chord("C", "7sg", "junk"));
    chords["C"].push_back(chord("C", "m7", {position({-1, 3, 1, 3, 1, -1}, {0, 3, 1, 4, 1, 0}, 1),
                                            position({1, 1, 1, 1, 4, 1}, {1, 1, 1, 1, 4, 1}, 8)}));
    chords["C"].push_back(chord("C", "/E", {position({0, 3, 2, 0, 1, 0}, {0, 3, 2, 0, 1, 0}, 1)}));
    return Json{{"main", {{"strings", 6}}}, {"keys", {"C"}}, {"chords", chords}};
}

Json ukuleleFixture()
{
    Json chords = Json::object();
    for (const char* key : {"A", "Ab", "B", "Bb", "C", "D", "Db", "E", "Eb", "F", "G", "Gb"})
        chords[key] = Json::array({chord(key, "major", {position({0, 0, 0, 3}, {0, 0, 0, 3}, 1)}),
                                   chord(key, "13b9", {position({1, 2, 3, 4}, {1, 2, 3, 4}, 1)})});
    return Json{{"chords", chords}};
}

std::vector<std::string> suffixesOf(const ShapeRoot& root)
{
    std::vector<std::string> out;
    for (const ShapeChord& c : root.chords)
        out.push_back(c.suffix);
    return out;
}

const ShapeChord& chordOf(const ShapeRoot& root, const std::string& suffix)
{
    return *std::ranges::find(root.chords, suffix, &ShapeChord::suffix);
}

TEST(ChordShapeConverter, SharpRootsLibraryTypesThenSlashChords)
{
    const ShapeInstrument guitar = convertChordsDb("guitar", guitarFixture().dump());
    std::vector<std::string> roots;
    for (const ShapeRoot& r : guitar.roots)
        roots.push_back(r.name);
    EXPECT_THAT(roots, ElementsAre("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"));

    std::vector<std::string> cTypes(chordLibraryTypes().begin(), chordLibraryTypes().end());
    cTypes.push_back("/E");
    EXPECT_EQ(suffixesOf(guitar.roots[0]), cTypes);
    EXPECT_EQ(suffixesOf(guitar.roots[3]).size(), 42u);  // no slash chords, "5" and the rest present
    EXPECT_EQ(cTypes[10], "5");
    EXPECT_THAT(chordOf(guitar.roots[0], "5").positions, IsEmpty());
    EXPECT_THAT(chordOf(guitar.roots[0], "m7").positions,
                ElementsAre(ShapePosition{"-1 3 1 3 1 -1", "0 3 1 4 1 0", 1}, ShapePosition{"1 1 1 1 4 1", "1 1 1 1 4 1", 8}));
    EXPECT_THAT(chordOf(guitar.roots[0], "/E").positions, ElementsAre(ShapePosition{"0 3 2 0 1 0", "0 3 2 0 1 0", 1}));
    // "Eb" (fourth list) is D#, whose major keeps its own shape.
    EXPECT_THAT(chordOf(guitar.roots[3], "major").positions,
                ElementsAre(ShapePosition{"-1 4 2 0 1 0", "0 3 2 0 1 0", 4}));
    EXPECT_EQ(guitar.droppedChords, 1);
    EXPECT_EQ(guitar.chordCount(), 12u * 42u + 1u);
    EXPECT_EQ(guitar.positionCount(), 12u + 2u + 1u);

    const ShapeInstrument ukulele = convertChordsDb("ukulele", ukuleleFixture().dump());
    EXPECT_EQ(ukulele.roots[1].name, "C#");  // from the "Db" list, put in chromatic order
    EXPECT_EQ(ukulele.droppedChords, 12);
    EXPECT_EQ(ukulele.chordCount(), 12u * 42u);
    EXPECT_EQ(conversionSummary(guitar, ukulele),
              "chord shapes from @tombatossals/chords-db 0.5.1: guitar 505 chords, 15 positions, 1 of other types "
              "dropped; ukulele 504 chords, 12 positions, 12 of other types dropped");
}

TEST(ChordShapeConverter, RendersConstantTables)
{
    // The last position holds a quote, a backslash and a line break: each stays inside its literal.
    const ShapeInstrument guitar{"guitar",
                                 {{"C", {{"major", {{"-1 3 2 0 1 0", "0 3 2 0 1 0", 1}, {"1 1 3 3 3 1", "1 1 2 3 4 1", 3}}},
                                         {"5", {}}}},
                                  {"C#", {{"m/B", {{"x\"y", "\\\n", 2}}}}}},
                                 0};
    const ShapeInstrument ukulele{"ukulele", {{"C", {{"major", {{"0 0 0 3", "0 0 0 3", 1}}}}}}, 0};
    EXPECT_EQ(renderChordShapeTables(guitar, ukulele),
              R"(// Generated by mlv-chord-shapes from @tombatossals/chords-db 0.5.1 (MIT); do not edit.
#include "features/chords/chord_shape_tables.h"

#include <array>

namespace {

constexpr std::array<ChordShapeRow, 3> kGuitarPositions{{
    {"-1 3 2 0 1 0", "0 3 2 0 1 0", 1},
    {"1 1 3 3 3 1", "1 1 2 3 4 1", 3},
    {"x\042y", "\134\012", 2},
}};

constexpr std::array<ChordTypeRow, 3> kGuitarChords{{
    {"major", 0, 2},
    {"5", 2, 0},
    {"m/B", 2, 1},
}};

constexpr std::array<ChordRootRow, 2> kGuitarRoots{{
    {"C", 0, 2},
    {"C#", 2, 1},
}};

constexpr std::array<ChordShapeRow, 1> kUkulelePositions{{
    {"0 0 0 3", "0 0 0 3", 1},
}};

constexpr std::array<ChordTypeRow, 1> kUkuleleChords{{
    {"major", 0, 1},
}};

constexpr std::array<ChordRootRow, 1> kUkuleleRoots{{
    {"C", 0, 1},
}};

} // namespace

constinit const ChordShapeTable kGuitarChordShapes{kGuitarRoots, kGuitarChords, kGuitarPositions};
constinit const ChordShapeTable kUkuleleChordShapes{kUkuleleRoots, kUkuleleChords, kUkulelePositions};
)");
}

std::string errorOf(const std::string& instrument, const std::string& text)
{
    try {
        convertChordsDb(instrument, text);
    } catch (const ChordShapeConvertError& e) {
        return e.what();
    }
    return "no error";
}

TEST(ChordShapeConverter, StopsNamingInstrumentRootSuffixAndPosition)
{
    using Edit = std::function<void(Json&)>;
    const auto cMajor = [](Json& doc) -> Json& { return doc["chords"]["C"][0]["positions"][0]; };
    struct Case {
        Edit edit;
        std::string error;
    };
    const std::vector<Case> cases{
        {[&](Json& d) { cMajor(d)["frets"] = {-1, 3, 2, 0, 1}; },
         R"(chords-db guitar, root "C", suffix "major", position 1: "frets" has 5 strings, expected 6)"},
        {[&](Json& d) { cMajor(d)["frets"][1] = 25; },
         R"(chords-db guitar, root "C", suffix "major", position 1: fret 25 outside -1..24)"},
        {[&](Json& d) { cMajor(d)["frets"][0] = -2; },
         R"(chords-db guitar, root "C", suffix "major", position 1: fret -2 outside -1..24)"},
        {[&](Json& d) { cMajor(d)["frets"][0] = "x"; },
         R"(chords-db guitar, root "C", suffix "major", position 1: "frets" holds a value that is no integer)"},
        {[&](Json& d) { cMajor(d)["fingers"][1] = 5; },
         R"(chords-db guitar, root "C", suffix "major", position 1: finger 5 outside 0..4)"},
        {[&](Json& d) { cMajor(d)["baseFret"] = 0; },
         R"(chords-db guitar, root "C", suffix "major", position 1: base fret 0 outside 1..24)"},
        {[&](Json& d) { cMajor(d).erase("baseFret"); },
         R"(chords-db guitar, root "C", suffix "major", position 1: "baseFret" missing or not an integer)"},
        {[&](Json& d) { d["chords"]["C"][2]["positions"][1]["fingers"] = {1, 1, 1, 1, 4, 1.5}; },
         R"(chords-db guitar, root "C", suffix "m7", position 2: "fingers" holds a value that is no integer)"},
        {[&](Json& d) { d["chords"]["Eb"][0]["positions"][0]["frets"][1] = 30; },
         R"(chords-db guitar, root "Eb", suffix "major", position 1: fret 30 outside -1..24)"},
        {[&](Json& d) { d["chords"].erase("B"); }, "chords-db guitar: root B missing"},
        {[&](Json& d) { d["chords"]["Db"] = Json::array({chord("Db", "minor", Json::array())}); },
         R"(chords-db guitar, root "Db", suffix "minor": root C# twice (lists "Csharp" and "Db"))"},
        {[&](Json& d) { d["chords"]["C"].push_back(chord("C", "major", Json::array())); },
         R"(chords-db guitar, root "C", suffix "major": suffix twice in the root)"},
        {[&](Json& d) { d["chords"]["C"][0]["key"] = "H"; },
         R"(chords-db guitar, root "H", suffix "major": the root is no note name)"},
        {[&](Json& d) { d["chords"]["C"][0]["key"] = "C\n\""; },
         R"(chords-db guitar, root "C\x0a\x22", suffix "major": the root is no note name)"},
        {[&](Json& d) { d["chords"]["C"][0].erase("suffix"); },
         R"(chords-db guitar, root "C": "suffix" missing or not a text)"},
        {[&](Json& d) { d["chords"]["C"][0]["positions"] = Json::object(); },
         R"(chords-db guitar, root "C", suffix "major": "positions" is no list)"},
        {[&](Json& d) { d.erase("chords"); }, R"(chords-db guitar: "chords" missing)"},
        {[&](Json& d) { d = Json::array(); }, "chords-db guitar: the file is no JSON object"},
    };
    for (const Case& c : cases) {
        Json doc = guitarFixture();
        c.edit(doc);
        EXPECT_EQ(errorOf("guitar", doc.dump()), c.error);
    }

    Json uke = ukuleleFixture();
    uke["chords"]["Gb"][0]["positions"][0]["frets"] = {0, 0, 0, 3, 0, 0};
    EXPECT_EQ(errorOf("ukulele", uke.dump()),
              R"(chords-db ukulele, root "Gb", suffix "major", position 1: "frets" has 6 strings, expected 4)");
    EXPECT_THAT(errorOf("guitar", "{\"chords\": {"), testing::StartsWith("chords-db guitar: not valid JSON ("));
    EXPECT_EQ(errorOf("mandolin", "{}"), R"(chord shapes: unknown instrument "mandolin")");
}

// A package folder as npm ci installs it.
class ChordShapePackage : public TempHomeTest {
protected:
    fs::path dir() const { return fs::path(home.path().toStdString()); }
    fs::path package() const { return dir() / "chords-db"; }
    fs::path tables() const { return dir() / "out" / "chord_shape_tables.cpp"; }
    fs::path licence() const { return dir() / "assets" / "licences" / "LICENSE"; }

    static void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void install(const std::string& version = "0.5.1")
    {
        write(package() / "package.json",
              Json{{"name", "@tombatossals/chords-db"}, {"version", version}, {"main", "index.js"}}.dump());
        write(package() / "lib" / "guitar.json", guitarFixture().dump());
        write(package() / "lib" / "ukulele.json", ukuleleFixture().dump());
        write(package() / "LICENSE", "MIT License\n");
    }

    std::string run()
    {
        try {
            return runChordShapeConversion(package(), tables(), licence());
        } catch (const ChordShapeConvertError& e) {
            return std::string("error: ") + e.what();
        }
    }

    std::vector<std::string> outputFolderFiles() const
    {
        std::vector<std::string> names;
        for (const fs::path& folder : {tables().parent_path(), licence().parent_path()}) {
            if (fs::exists(folder)) {
                for (const auto& entry : fs::directory_iterator(folder))
                    names.push_back(entry.path().filename().string());
            }
        }
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(ChordShapePackage, WritesTablesAndLicence)
{
    install();
    EXPECT_THAT(run(), HasSubstr("guitar 505 chords, 15 positions"));
    EXPECT_EQ(read(tables()), renderChordShapeTables(convertChordsDb("guitar", guitarFixture().dump()),
                                                     convertChordsDb("ukulele", ukuleleFixture().dump())));
    EXPECT_EQ(read(licence()), "MIT License\n");
    EXPECT_THAT(outputFolderFiles(), ElementsAre("LICENSE", "chord_shape_tables.cpp"));
}

TEST_F(ChordShapePackage, MissingOrWrongPackageNamesTheFixAndWritesNothing)
{
    EXPECT_EQ(run(), "error: chord shapes: " + (package() / "package.json").string()
                         + " is missing or unreadable: the npm package @tombatossals/chords-db 0.5.1 is not "
                           "installed (run tools/setup)");
    install("0.5.0");
    EXPECT_EQ(run(), "error: chord shapes: " + package().string()
                         + R"( holds "@tombatossals/chords-db" "0.5.0", expected @tombatossals/chords-db 0.5.1 (run tools/setup))");
    install();
    fs::remove(package() / "lib" / "ukulele.json");
    EXPECT_THAT(run(), HasSubstr("ukulele.json is missing or unreadable"));
    EXPECT_THAT(outputFolderFiles(), IsEmpty());
}

TEST_F(ChordShapePackage, AFailedRunKeepsThePreviousOutputWhole)
{
    write(tables(), "previous tables");
    write(licence(), "previous licence");
    install();
    Json uke = ukuleleFixture();
    uke["chords"]["C"][0]["positions"][0]["baseFret"] = -3;
    write(package() / "lib" / "ukulele.json", uke.dump());
    EXPECT_EQ(run(), R"(error: chords-db ukulele, root "C", suffix "major", position 1: base fret -3 outside 1..24)");
    EXPECT_EQ(read(tables()), "previous tables");
    EXPECT_EQ(read(licence()), "previous licence");
    EXPECT_THAT(outputFolderFiles(), ElementsAre("LICENSE", "chord_shape_tables.cpp"));  // no temporary left
}

} // namespace
