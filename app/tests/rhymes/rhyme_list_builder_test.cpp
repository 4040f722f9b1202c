/*
 * Checks how rhyme and word lists are built from raw source bytes, how package versions are read
 * from a dpkg status file, and how the command-line program joins the two. The first tests call
 * the functions directly and compare both the kept entries and the counts of what was dropped, so
 * a line that vanishes uncounted shows up. The last tests go through a fixture that lays out a
 * small status file, licence and dictionary in a temporary folder, runs the real program on them
 * and reads back its files, messages and exit code.
 */
#include "package_info.h"
#include "rhyme_list_builder.h"

#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each expected line is the vowels joined by dashes, then all sounds from the stressed vowel on,
// then the words. "tomato" has its stress 1 on "m ey", so the sound starts at EY and gives "EY-OW
// EY T OW"; the later stress 2 does not move the start.
TEST(RhymeListBuilder, EnglishGroupsWordsByTheSoundFromTheLastPrimaryStress)
{
    // "happy" stands twice with the same sounds and must be listed once, while "record" has two
    // different pronunciations and lands in two groups. "a" without a primary stress still gets a
    // group, under AH.
    const QByteArray festival =
        "MNCL\n"
        "(\"a\" dt (((ax) 0)))\n"
        "(\"a\" n (((ey) 1)))\n"
        "(\"happy\" nil (((hh ae) 1) ((p iy) 0)))\n"
        "(\"happy\" n (((hh ae) 1) ((p iy) 0)))\n"
        "(\"unhappy\" nil (((ax n) 0) ((hh ae) 1) ((p iy) 0)))\n"
        "(\"snappy\" nil (((s n ae) 1) ((p iy) 0)))\n"
        "(\"happy's\" nil (((hh ae) 1) ((p iy z) 0)))\n"
        "(\"boston\" nil (((b aa s) 1) ((t ax n) 0)))\n"
        "(\"record\" n (((r eh) 1) ((k er d) 0)))\n"
        "(\"record\" v (((r ih) 0) ((k ao r d) 1)))\n"
        "(\"rhythm\" nil (((r ih) 1) ((dh ax m) 0)))\n"
        "(\"tomato\" nil (((t ax) 0) ((m ey) 1) ((t ow) 2)))\n"
        "(\"hmm\" nil (((hh m) 0)))\n"
        "(\"notlisted\" nil (((n aa t) 1)))\n"
        "this is not a pronunciation\n"
        "(\"broken\" nil (((b r ow) 1) ((k ax n) 0))\n";
    // The word list picks what is kept: "notlisted" is absent here, and the capital in "Boston"
    // does not match the lexicon's "boston". "happy's" is in both sources and is still left out.
    const QByteArray words = "a\nhappy\nunhappy\nsnappy\nhappy's\nBoston\nrecord\nrhythm\ntomato\nhmm\nbroken\n";
    const EnRhymeList list = buildEnRhymes(festival, words);
    EXPECT_THAT(list.lines, ElementsAre("AE-IY AE P IY|happy snappy unhappy", // by syllables, then bytes
                                        "AH AH|a",
                                        "AO AO R D|record",
                                        "EH-ER EH K ER D|record",
                                        "EY EY|a",
                                        "EY-OW EY T OW|tomato",
                                        "IH-AH IH DH AH M|rhythm"));
    // Words are counted per group, so "a" and "record" count twice: 3 in the first line and 1 in
    // each of the other six make 9.
    EXPECT_EQ(list.entries, 9);
    EXPECT_EQ(list.groups, 7);
    EXPECT_EQ(list.keys, 7);
    // The prose line, the unbalanced one, and "hmm" without a vowel.
    EXPECT_EQ(list.malformed, 3);
}

TEST(RhymeListBuilder, WordListsKeepLetterEntriesOnceInSourceOrder)
{
    // Each of the twelve lines ends in one count: 4 entries, 1 duplicate, 1 malformed (the lone
    // byte 0xFF is not UTF-8) and 6 filtered. The filtered ones are the capital, the two with an
    // outer hyphen, the digit, the phrase and the blank line.
    const QByteArray spanish = "casa\nniño\ncasa\nCasa\nbien-estar\n-pre\npost-\nabc1\n\nrock 'n'\nma\xff\nzz\n";
    const WordList es = buildWordList(spanish, {});
    EXPECT_THAT(es.entries, ElementsAre("casa", "niño", "bien-estar", "zz"));
    EXPECT_EQ(es.duplicates, 1);
    EXPECT_EQ(es.filtered, 6);
    EXPECT_EQ(es.malformed, 1);

    WordListRules german;
    german.initialCapitalAllowed = true;
    // A capital is allowed as the first letter alone, also outside ASCII as in "Ärger"; "ABC",
    // "ACLs" and "mAnn" have one further in.
    const WordList de = buildWordList("Schmerz\nABC\nACLs\nherz\nÄrger\nmAnn\n", german);
    EXPECT_THAT(de.entries, ElementsAre("Schmerz", "herz", "Ärger"));
}

TEST(RhymeListBuilder, GreekHunspellIsDecodedFromIso8859_7AndCutAtItsFlags)
{
    // "5" count line; αγάπη/12; Άαχεν (a name); καρδιά; a line with the undefined byte 0xFF; αγάπη again.
    const QByteArray dic = "5\n"
                           "\xe1\xe3\xdc\xf0\xe7/12,40\n"
                           "\xb6\xe1\xf7\xe5\xed/3\n"
                           "\xea\xe1\xf1\xe4\xe9\xdc\n"
                           "\xe1\xff\n"
                           "\xe1\xe3\xdc\xf0\xe7\n";
    WordListRules rules;
    rules.hunspell = true;
    rules.encoding = SourceEncoding::iso8859_7;
    const WordList el = buildWordList(dic, rules);
    EXPECT_THAT(el.entries, ElementsAre("αγάπη", "καρδιά"));
    // The capitalised name is the one filtered line; the count line adds nothing here.
    EXPECT_EQ(el.filtered, 1);
    // The flags are cut before entries are compared, so "αγάπη/12,40" and the bare "αγάπη" are the
    // same word.
    EXPECT_EQ(el.duplicates, 1);
    EXPECT_EQ(el.malformed, 1);

    // Without the count line dropped, "5" would be read as an entry (and filtered).
    rules.encoding = SourceEncoding::utf8;
    EXPECT_EQ(buildWordList("12\nsi/a\nno\n", rules).entries, (QStringList{"si", "no"}));
}

TEST(RhymeListBuilder, PackageVersionsComeFromTheDpkgStatus)
{
    QTemporaryDir dir;
    const QString status = dir.filePath("status");
    QFile f(status);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line " Package: fake" starts with a space, which makes it a continuation of the
    // description and not a new package. The last package has its version before its status, so
    // the order of fields must not matter.
    f.write("Package: wspanish\nStatus: install ok installed\nVersion: 1.0.30\nDescription: x\n Package: fake\n\n"
            "Package: wgone\nStatus: deinstall ok config-files\nVersion: 2\n\n"
            "Package: hunspell-el\nVersion: 1:7.5.0-1\nStatus: install ok installed\n");
    // Closing flushes the buffered bytes, which the reads by path below depend on.
    f.close();
    EXPECT_EQ(installedVersion(status, "wspanish"), "1.0.30");
    EXPECT_EQ(installedVersion(status, "hunspell-el"), "1:7.5.0-1");
    // A removed package whose configuration remains still has a version in the file, but does not
    // count as installed.
    EXPECT_EQ(installedVersion(status, "wgone"), "");
    EXPECT_EQ(installedVersion(status, "fake"), "");
    EXPECT_EQ(installedVersion(dir.filePath("none"), "wspanish"), "");
}

class RhymeListsCommand : public ::testing::Test
{
protected:
    RhymeListsCommand()
    {
        // The program is pointed at this status file and doc folder, so the result does not depend
        // on the packages of the machine running the test.
        write("status", "Package: hunspell-el\nStatus: install ok installed\nVersion: 1:7.5.0-1\n");
        write("doc/hunspell-el/copyright", "Greek dictionary licence\n");
        write("el_GR.dic", "2\n\xe1\xe3\xdc\xf0\xe7/12\n\xea\xe1\xf1\xe4\xe9\xdc\n");
    }

    void write(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(rel)).absolutePath());
        QFile f(m_dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A missing file gives a text of its own, so that it cannot be mistaken for an empty one.
    QByteArray read(const QString& rel)
    {
        QFile f(m_dir.filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Takes the source as "package=path" and returns the exit code. The output is all of stdout
    // followed by all of stderr, whatever order they were written in.
    int run(const QString& source, QByteArray* output)
    {
        QProcess p;
        p.start(test_build_tree::qtPath(MLV_RHYME_LISTS_EXE),
                {"words", "--out", m_dir.filePath("out/rhymes/el_words.txt"), "--licences", m_dir.filePath("out/licences"),
                 "--source", source, "--code", "el", "--hunspell", "--iso-8859-7", "--dpkg-status",
                 m_dir.filePath("status"), "--doc-root", m_dir.filePath("doc")});
        EXPECT_TRUE(p.waitForFinished(60000));
        *output = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitCode();
    }

    QTemporaryDir m_dir;
};

TEST_F(RhymeListsCommand, WritesTheListWithItsSourceLineAndTheLicence)
{
    QByteArray output;
    ASSERT_EQ(run("hunspell-el=" + m_dir.filePath("el_GR.dic"), &output), 0) << output.toStdString();
    EXPECT_EQ(read("out/rhymes/el_words.txt"), "# el_words.txt from hunspell-el 1:7.5.0-1\nαγάπη\nκαρδιά\n");
    EXPECT_EQ(read("out/licences/hunspell-el/copyright"), "Greek dictionary licence\n");
    EXPECT_EQ(output, "mlv-rhyme-lists: el_words.txt: 2 entries (0 filtered, 0 duplicates); 0 malformed source lines skipped\n");
}

TEST_F(RhymeListsCommand, AMissingSourceStopsNamingThePackageAndLeavesNoOutput)
{
    QByteArray output;
    EXPECT_EQ(run("hunspell-el=" + m_dir.filePath("nowhere.dic"), &output), 1);
    EXPECT_THAT(output.toStdString(), HasSubstr("the package hunspell-el is missing"));
    EXPECT_THAT(output.toStdString(), HasSubstr("run tools/setup"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("out/rhymes/el_words.txt")));

    // The other way round: the dictionary file exists, but the status file does not know the
    // package.
    EXPECT_EQ(run("hunspell-xx=" + m_dir.filePath("el_GR.dic"), &output), 1);
    EXPECT_THAT(output.toStdString(), HasSubstr("the package hunspell-xx is not installed; run tools/setup"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("out/rhymes/el_words.txt")));
}

} // namespace
