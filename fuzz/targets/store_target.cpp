// One store's load from arbitrary bytes (STORE_RECORD, STORE_FILE): the same reading as loadAll.
// The only answer allowed besides the records is RecordReadError; records that read must also
// write again, since the store saves whatever it loaded.
#include "data/json_repository.h"
#include "models/favourite_lyrics.h"
#include "models/folder.h"
#include "models/note.h"
#include "models/performance_project.h"
#include "models/setlist.h"
#include "models/song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString fileName = QStringLiteral(STORE_FILE);
    RecordList<STORE_RECORD> records;
    std::shared_ptr<STORE_RECORD>* slot = nullptr;
    try {
        jsonstore::readElements(
            text, fileName,
            [&](qsizetype count) {
                records.resize(count);
                slot = records.data();
            },
            [&](qsizetype index, const Json& element) {
                slot[index] = std::make_shared<STORE_RECORD>(STORE_RECORD::fromJson(element));
            });
    } catch (const RecordReadError&) {
        return 0;
    }
    Json array = Json::array();
    for (const std::shared_ptr<STORE_RECORD>& record : records)
        array.push_back(record->toJson());
    (void)jsonwrite::dumpUtf8(array);
    return 0;
}
