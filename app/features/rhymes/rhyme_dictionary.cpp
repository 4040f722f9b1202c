/*
 * Looks up rhymes in a fixed table of word families held as string literals. The first call that
 * needs the table turns it into a Dictionary, which is not changed afterwards and which
 * rhymeFamilies(), isSingable() and findRhymes() share. A search settles on one family, by the
 * word itself or else by its longest matching ending. That family gives the perfect rhymes, and
 * other families give the near ones by comparing sound ids. Results follow table order throughout,
 * so moving an entry changes both tie-breaking and output.
 */
#include "features/rhymes/rhyme_dictionary.h"

#include <QHash>
#include <QSet>

namespace {

// Sound, endings (space-separated; empty for none) and words (space-separated), in the fixed
// family order.
struct FamilySource {
    // Compared as a whole string to find near rhymes: "ay" and "ay+y" are different sounds. The
    // part from "+" on also links families whose sounds differ before it.
    const char* sound;
    // Consulted just for words that no family lists. The order inside the string does not matter,
    // because the longest match wins.
    const char* endings;
    // Must be lower case, since look-ups compare exactly against a lower-cased query. Their order
    // here is the order in which rhymes are returned.
    const char* words;
};

// Several entries may share a sound; they stay separate families so that their words count as
// near, not perfect, rhymes of each other. A new word must not already stand in another family, or
// the later entry takes over its look-up while the earlier one still lists it.
constexpr FamilySource kFamilies[] = {
    {"ay", "eigh ay ey",
     "day way say play stay away today okay gray pray delay display betray sway clay ray bay lay may pay "
     "hey they obey astray decay weigh"},
    {"ay", "ain ane eign",
     "rain pain chain brain train remain explain complain insane lane plane main gain stain vain refrain "
     "sustain hurricane reign"},
    {"ay", "ake ache eak",
     "make take break shake wake mistake awake fake lake snake ache stake"},
    {"ay", "ame aim",
     "name game same flame blame shame came frame claim fame aim"},
    {"ay", "ace ase",
     "place face space grace race chase embrace base case trace erase"},
    {"ay", "aight ate eight ait",
     "late wait great straight fate gate hate weight date state create debate eight"},
    {"ee", "ee ea",
     "me see be free tree sea key three agree degree guarantee knee flee plea"},
    {"ee", "eam eem eme",
     "dream team stream scream seem theme beam gleam extreme supreme esteem redeem"},
    {"ee", "eet eat ete",
     "street sweet feet meet heat beat seat complete repeat defeat heartbeat retreat"},
    {"ee", "eal eel",
     "feel real heal deal steal wheel reveal kneel seal appeal conceal"},
    {"ee", "een ean ene ine",
     "seen clean mean green between queen dean scene machine routine serene teen"},
    {"eye", "ight ite yte",
     "night light bright fight sight right tonight flight might white write delight kite bite invite "
     "polite"},
    {"eye", "ine ign",
     "shine mine fine line sign wine divine design shrine spine vine align"},
    {"eye", "igh ye uy",
     "high sky fly cry goodbye why lie die eye buy guy sigh try deny reply"},
    {"eye", "ide ied",
     "ride side hide wide pride inside guide tide slide divide cried tried denied"},
    {"eye", "ife",
     "life wife knife strife rife"},
    {"eye", "ire yer",
     "fire desire higher wire tire inspire liar choir entire admire flyer"},
    {"eye", "ime yme imb",
     "time rhyme climb crime prime chime lime dime sometime"},
    {"oh", "ough ow o",
     "though go know slow show glow grow flow snow below ago tomorrow although hello"},
    {"oh", "one own oan",
     "alone stone phone bone tone zone known grown thrown shown loan groan moan"},
    {"oh", "old olled",
     "cold gold hold bold told fold controlled rolled sold scrolled"},
    {"oh", "oad ode",
     "road load code mode explode episode toad"},
    {"oh", "ome oam",
     "home roam foam dome chrome comb"},
    {"oo", "ough ue ew oo",
     "through true blue new knew grew too you do who view few clue crew"},
    {"oo", "oon une",
     "moon soon tune june spoon balloon afternoon dune noon"},
    {"oo", "oom ume",
     "room bloom doom gloom tomb womb perfume assume consume"},
    {"uv", "ove",
     "love above dove glove shove"},
    {"ar", "eart art",
     "heart start apart part art smart chart depart"},
    {"ah", "and",
     "hand stand land band understand demand grand sand command"},
    {"ah", "ack",
     "back black track lack attack crack pack stack jack"},
    {"ah", "an",
     "man plan can fan began van scan"},
    {"ah", "ad",
     "bad sad glad mad dad had pad"},
    {"ah", "ash",
     "crash flash cash dash splash rash"},
    {"eh", "essed est",
     "best rest test chest west nest guest blessed confessed pressed"},
    {"eh", "ess",
     "less mess dress press confess guess yes bless success"},
    {"eh", "end",
     "friend end send bend pretend spend lend trend defend"},
    {"eh", "ell el",
     "well tell fell bell spell hell shell farewell hotel"},
    {"eh", "ette et",
     "get let set yet regret forget bet wet cigarette silhouette"},
    {"eh", "ead aid ed",
     "head said bed dead red instead bread thread spread fed led"},
    {"ih", "ing",
     "sing ring bring thing spring king wing sting swing everything"},
    {"ih", "ill",
     "still will fill hill thrill kill chill until skill"},
    {"ih", "iss is",
     "kiss miss this bliss abyss dismiss"},
    {"ih", "ist",
     "list mist wrist twist exist resist insist fist"},
    {"ih", "in",
     "in win skin begin within sin grin spin"},
    {"aw", "all awl",
     "all fall call wall small tall ball crawl hall"},
    {"or", "oor ore or",
     "more door floor before shore core store explore ignore war"},
    {"or", "orn",
     "born torn worn morn thorn horn"},
    {"or", "ong",
     "long song wrong strong belong along"},
    {"ow", "ow",
     "now how wow allow vow brow plow"},
    {"ow", "own",
     "down town crown frown gown drown"},
    {"ow", "ound",
     "sound ground found around round bound profound"},
    {"oy", "oy",
     "boy joy toy destroy employ enjoy"},
    {"uh", "one un",
     "one sun run fun done someone none won begun"},
    {"uh", "uck",
     "luck stuck truck duck struck pluck"},
    {"uh", "ust",
     "trust must dust just rust crust"},
    {"uh", "umb ome um",
     "come some drum numb become from"},
    {"ur", "earn urn ern",
     "learn burn turn return yearn concern stern"},
    {"ur", "irl url earl",
     "girl world swirl curl pearl whirl"},
    {"air", "are air ere ear",
     "care air where there wear share bear stare hair prayer fair despair"},
    {"ear", "ear eer ere ir",
     "near fear clear year here tear dear cheer career appear"},
    {"ar", "ar arre",
     "far star car guitar scar bizarre jar"},
    {"ar", "arm",
     "arm harm charm alarm farm disarm"},
    {"ah", "ap",
     "map trap gap clap wrap cap"},
    {"ah", "atch",
     "match catch patch batch scratch"},
    {"ah", "ast",
     "last past fast cast blast vast"},
    {"ah", "ance",
     "dance chance romance glance trance advance"},
    {"ah", "ang",
     "sang rang hang bang gang"},
    {"o", "ock",
     "rock clock lock shock knock block stock"},
    {"o", "ot",
     "not got hot forgot spot lot shot"},
    {"o", "op",
     "stop top drop hop shop pop"},
    {"o", "",
     "lost cost frost"},
    {"ih", "ick",
     "quick sick trick stick pick brick"},
    {"ih", "it",
     "it sit hit fit quit bit split"},
    {"ih", "ip",
     "trip ship lip slip grip tip hip"},
    {"ih", "ift",
     "gift drift lift shift swift"},
    {"eye", "ise ize",
     "rise eyes surprise skies size wise prize disguise realize lies"},
    {"eye", "ice",
     "ice nice twice price advice dice paradise"},
    {"eye", "ike",
     "like bike strike hike alike"},
    {"eye", "ind",
     "mind kind find behind blind remind unkind"},
    {"eye", "ile yle",
     "smile while mile style file awhile"},
    {"ee", "eep eap",
     "sleep deep keep weep cheap leap steep"},
    {"ee", "each eech",
     "reach teach beach speech preach peach"},
    {"ee", "eek ique",
     "seek week cheek speak unique weak peek"},
    {"ee", "eave ieve eive",
     "believe leave grieve receive deceive achieve sleeve"},
    {"eh", "ense ence",
     "sense fence defense intense immense"},
    {"oh", "oke oak",
     "smoke broke spoke joke woke soak cloak"},
    {"oh", "ole oul oal oll",
     "soul whole hole goal control role roll stole"},
    {"oh", "ose",
     "close rose those chose froze nose suppose"},
    {"oh", "oast",
     "coast most ghost toast post almost boast"},
    {"ow", "oud owd",
     "loud proud cloud crowd allowed"},
    {"ow", "out oubt",
     "out doubt shout about without scout"},
    {"uh", "uff",
     "enough tough rough stuff bluff"},
    {"uh", "ung",
     "young sung hung lung tongue"},
    {"uh", "ush",
     "rush hush brush crush blush"},
    {"uh", "ud",
     "blood flood mud bud thud"},
    {"ur", "irst orst urst",
     "first worst thirst burst cursed"},
    {"ur", "ird eard urd",
     "word heard bird third absurd"},
    {"ur", "urt irt ert",
     "hurt dirt shirt alert desert skirt"},
    {"or", "ord",
     "lord sword chord board afford"},
    {"or", "orm",
     "storm form warm swarm norm perform"},
    {"ay", "ave",
     "brave save wave cave grave behave gave crave slave"},
    {"ay", "aze aise ays",
     "maze blaze praise days amaze gaze craze raise phrase"},
    {"ay", "ail ale",
     "fail sail tale trail whale pale scale mail nail"},
    {"ay", "age",
     "cage stage page rage wage engage sage"},
    {"uu", "ood ould",
     "good would could should stood understood wood hood neighborhood"},
    {"oo", "ool ule",
     "cool school fool rule pool tool"},
    {"oo", "oot ute uit",
     "root boot shoot fruit suit route"},
    {"oo", "oove",
     "move prove groove improve approve"},
    {"oo", "ooze",
     "lose choose booze snooze bruise"},
    {"eh+y", "eady eddy",
     "ready steady already unsteady heady teddy"},
    {"eh+y", "etty etti",
     "petty sweaty confetti spaghetti jetty"},
    {"eh+y", "enny any",
     "any many penny"},
    {"eh+y", "enty empty",
     "plenty twenty empty seventy"},
    {"eh+y", "eavy evy",
     "heavy levy bevy"},
    {"eh+y", "ery erry ury",
     "very merry cherry berry ferry bury"},
    {"ay+y", "aby aybe",
     "baby maybe"},
    {"ay+y", "ady",
     "lady shady"},
    {"ay+y", "azy aisy",
     "crazy lazy hazy daisy"},
    {"ay+y", "avy",
     "gravy navy wavy"},
    {"ee+y", "eedy",
     "needy greedy speedy seedy"},
    {"ee+y", "easy eezy",
     "easy breezy queasy cheesy"},
    {"ee+y", "eepy",
     "sleepy creepy weepy"},
    {"ee+y", "eamy",
     "dreamy steamy creamy"},
    {"eye+y", "ighty",
     "mighty flighty almighty"},
    {"oh+y", "only",
     "only lonely"},
    {"oh+y", "oly owly",
     "holy slowly lowly solely"},
    {"uh+y", "unny oney",
     "funny money honey sunny bunny"},
    {"uh+y", "uddy udy",
     "buddy muddy study bloody"},
    {"uh+y", "ucky",
     "lucky plucky"},
    {"ah+y", "appy",
     "happy snappy unhappy"},
    {"ah+y", "andy",
     "candy handy sandy dandy"},
    {"ih+y", "itty ity",
     "pretty pity city witty gritty"},
    {"ih+y", "illy",
     "silly chilly hilly"},
    {"ih+y", "icky",
     "tricky sticky picky"},
    {"ih+y", "izzy",
     "dizzy busy fizzy"},
    {"or+y", "ory",
     "story glory gory"},
    {"oo+y", "oovy ovie",
     "groovy movie"},
    {"eh+er", "etter",
     "better letter wetter setter sweater"},
    {"eh+er", "ever",
     "ever never forever clever whatever endeavor"},
    {"eh+er", "ether eather",
     "together weather feather leather"},
    {"uh+er", "other",
     "other mother brother smother another"},
    {"uh+er", "",
     "lover cover discover recover"},
    {"uh+er", "under",
     "under thunder wonder plunder asunder"},
    {"oh+er", "older oulder",
     "older shoulder boulder colder bolder"},
    {"ay+shun", "ation",
     "conversation information situation inspiration celebration imagination destination salvation "
     "temptation sensation vibration relation station nation creation expectation hesitation"},
    {"oh+shun", "otion ocean",
     "emotion devotion motion ocean notion promotion"},
    {"eh+shun", "ention ension",
     "attention intention tension mention pension dimension"},
    {"ih+shun", "ition",
     "position condition tradition addition ambition intuition edition"},
    {"ih+shun", "ision",
     "vision decision precision division revision collision"},
};

// Limits just the near rhymes borrowed from families with a different sound; those from families
// with the same sound are not limited.
constexpr qsizetype kNearFromOtherSoundsCap = 16;

// The two members are tied by position: familyOfWord stores indexes into families, so families may
// grow at the end but must not be reordered or have entries removed.
struct Dictionary {
    QList<RhymeFamily> families;
    // Each word to its family; every word is in exactly one.
    QHash<QString, qsizetype> familyOfWord;
};

// Built on the first call by a function-local static, whose initialization C++ makes safe against
// concurrent first calls. Being const from then on, it can be read from several threads without a
// lock, and references into it stay valid until static destruction.
const Dictionary& dictionary()
{
    static const Dictionary d = [] {
        Dictionary out;
        for (const FamilySource& src : kFamilies) {
            // SkipEmptyParts turns an empty endings string into an empty list, not a list with one
            // empty string. The "lost cost frost" family is such a case: it can be reached by its
            // listed words but not by an ending.
            RhymeFamily family{QString::fromLatin1(src.sound),
                               QString::fromLatin1(src.endings).split(u' ', Qt::SkipEmptyParts),
                               QString::fromLatin1(src.words).split(u' ', Qt::SkipEmptyParts)};
            // The family has not been appended yet, so the current size is the index it is about
            // to get: 0 for the first family, 1 for the second. Appending before this loop would
            // shift each index by one.
            for (const QString& w : family.words)
                out.familyOfWord.insert(w, out.families.size());
            // Comes after the loop because the move empties family, whose words the loop still
            // reads.
            out.families.append(std::move(family));
        }
        return out;
    }();
    return d;
}

// Appends words to out in their own order, leaving out the query word so that a word is not
// offered as its own rhyme. It does not remove duplicates already in out.
void appendOthers(QStringList& out, const QStringList& words, const QString& word)
{
    for (const QString& w : words)
        if (w != word)
            out.append(w);
}

} // namespace

const RhymeResult& RhymeResult::empty()
{
    // Lives as long as the program, so callers may keep the reference. Functions that return a
    // RhymeResult by value make a cheap copy of it, with no lists to allocate.
    static const RhymeResult none;
    return none;
}

const QList<RhymeFamily>& rhymeFamilies() { return dictionary().families; }

// Exact match without trimming or lower-casing: "day" is found, "Day" and " day" are not. The
// caller has to normalize the word first.
bool isSingable(const QString& word) { return dictionary().familyOfWord.contains(word); }

// Chooses one family, takes its other words as perfect rhymes, then collects near rhymes in two
// stages: first families with the identical sound, then, for sounds with a "+" part, families that
// share that part. The best near rhymes therefore come first.
RhymeResult findRhymes(QStringView rawWord)
{
    // Puts the query in the form the table uses, so that the hash look-up, the endings and the
    // removal of the query word all compare like with like.
    const QString word = rawWord.trimmed().toString().toLower();
    if (word.isEmpty())
        return RhymeResult::empty();
    const Dictionary& d = dictionary();

    // A listed word decides its family directly, and its spelling is not consulted. -1 cannot be a
    // real index, so it marks an unlisted word.
    qsizetype found = d.familyOfWord.value(word, -1);
    if (found < 0) {
        // Scans all families for the longest ending. "zoo" first matches "o" (length 1) in an "oh"
        // family, then "oo" (length 2) in an "oo" family replaces it.
        qsizetype bestLength = 0;
        for (qsizetype i = 0; i < d.families.size(); ++i) {
            for (const QString& ending : d.families[i].endings) {
                // The strict comparison keeps the earlier family when two endings are equally
                // long. "dough" ends in "ough", listed under "oh" and later under "oo", and stays
                // with "oh". Using >= would reverse such ties.
                if (ending.size() > bestLength && word.endsWith(ending)) {
                    bestLength = ending.size();
                    found = i;
                }
            }
        }
        // Neither listed nor matched by an ending. Without this return, -1 would be used as an
        // index below.
        if (found < 0)
            return RhymeResult::empty();
    }

    const RhymeFamily& family = d.families[found];
    QStringList perfect;
    // For an unlisted word nothing is filtered out here, and the whole family is returned.
    appendOthers(perfect, family.words, word);
    QStringList near;
    // The family itself is skipped because its words are already in perfect. Sounds must match in
    // full, so a word of an "ay" family gets no near rhymes from "ay+y".
    for (qsizetype i = 0; i < d.families.size(); ++i)
        if (i != found && d.families[i].sound == family.sound)
            appendOthers(near, d.families[i].words, word);

    // Sounds without a "+" give -1 and skip the second stage; their near rhymes come just from
    // families with the same sound.
    const qsizetype plus = family.sound.indexOf(u'+');
    if (plus >= 0) {
        // The suffix keeps the "+" itself: for "ay+y" it is "+y". With a bare "y", plain sounds
        // such as "ay" and "oy" would match too. The view points into the static dictionary, so it
        // outlives this block.
        const QStringView suffix = QStringView(family.sound).mid(plus);
        QStringList others;
        for (const RhymeFamily& other : d.families) {
            // Families with the identical sound were added by the loop above; taking them again
            // would repeat their words.
            if (other.sound != family.sound && other.sound.endsWith(suffix))
                appendOthers(others, other.words, word);
            // Checked after a whole family has been added, so the list can pass the cap before the
            // loop stops. For "rotation" ("ay+shun") the "oh+shun" and "eh+shun" families give 6 +
            // 6 = 12 words, and the next "ih+shun" family brings 7 more, making 19.
            if (others.size() >= kNearFromOtherSoundsCap)
                break;
        }
        // Trims the overshoot: of those 19 words the first 16 stay, ending with "addition". A list
        // shorter than the cap is taken whole.
        near.append(others.mid(0, kNearFromOtherSoundsCap));
    }
    return RhymeResult(std::move(perfect), std::move(near));
}
