/*
 * Holds the fixed table of quotations that sparkFor() indexes on the days when it picks a
 * quotation.
 */
#include "features/home/spark_quotations.h"

// An entry's position decides its day: day number 7 gives index 7 mod 18 = 7, the Auerbach line,
// so reordering or resizing the table changes what is shown. The size 18 also stands in the header
// and both must change together; a missing entry would leave null pointers. The texts carry no
// quotation marks because the card adds them.
const std::array<SparkQuotation, 18> kSparkQuotations{{
    {"Without music, life would be a mistake.", "Friedrich Nietzsche"},
    {"Where words fail, music speaks.", "Hans Christian Andersen"},
    {"Music expresses that which cannot be put into words and that which cannot remain silent.", "Victor Hugo"},
    {"If music be the food of love, play on.", "William Shakespeare"},
    {"Music is the universal language of mankind.", "Henry Wadsworth Longfellow"},
    {"One good thing about music, when it hits you, you feel no pain.", "Bob Marley"},
    {"The only truth is music.", "Jack Kerouac"},
    {"Music washes away from the soul the dust of everyday life.", "Berthold Auerbach"},
    {"After silence, that which comes nearest to expressing the inexpressible is music.", "Aldous Huxley"},
    {"Music is love in search of a word.", "Sidney Lanier"},
    {"Life seems to go on without effort when I am filled with music.", "George Eliot"},
    {"Rhythm and harmony find their way into the inward places of the soul.", "Plato"},
    {"Music is the shorthand of emotion.", "Leo Tolstoy"},
    {"Music can change the world because it can change people.", "Bono"},
    {"Music is the mediator between the spiritual and the sensual life.", "Ludwig van Beethoven"},
    {"To stop the flow of music would be like the stopping of time itself.", "Aaron Copland"},
    {"I think music in itself is healing.", "Billy Joel"},
    {"Music is the silence between the notes.", "Claude Debussy"},
}};
