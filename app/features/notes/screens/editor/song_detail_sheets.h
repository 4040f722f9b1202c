#pragma once

#include "data/repository.h"
#include "models/folder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One row of a detail sheet: a heading (may be empty) over chips, the options given as one text
// separated by "|".
struct DetailRow {
    QString heading;
    QString options;
};

struct DetailSheetAnswer {
    // A chip's text, "" for "Clear"; nullopt when the sheet closed otherwise.
    std::optional<QString> value;
    // The extra action's button was pressed (the sheet has closed; the caller runs it).
    bool extraChosen = false;
};

const QList<DetailRow>& keyRows();
const QList<DetailRow>& capoRows();
const QList<DetailRow>& timeSignatureRows();

// The chip sheet of the key, capo and time signature; extraLabel adds a calculator button.
QCoro::Task<DetailSheetAnswer> showDetailSheet(QWidget* context, QString title, QList<DetailRow> rows,
    QString extraLabel = {});

// The album list: "" for "Singles (no album)", an album's id, or nullopt.
QCoro::Task<std::optional<QString>> showAlbumSheet(QWidget* context, RecordList<Folder> albums,
    std::optional<QString> current);

// The tags sheet: the editor of tags with an add field ("songEditor.tagInput", at least
// kTagFieldMinWidth wide); add and remove change the song at once.
inline constexpr int kTagFieldMinWidth = 220;
QCoro::Task<> showTagsSheet(QWidget* context, std::function<QStringList()> tags,
    std::function<void(QString)> onAdd, std::function<void(QString)> onRemove);
