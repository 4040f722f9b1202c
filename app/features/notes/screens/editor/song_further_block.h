#pragma once

#include "models/note.h"

#include <functional>

class QWidget;
class SectionCard;
class SongEditorScope;

// The song editor's "Take it further" card: the way on to the Studio and Live, and links to the
// song's demo and gig version where the library has them.
class SongFurtherBlock final
{
public:
    // page: the editor, which the connections live by and whose navigator opens the links;
    // recordDemo: the Record a demo button.
    SongFurtherBlock(SongEditorScope& scope, QWidget* page, std::function<void()> recordDemo);

    struct Links {
        bool demo = false;
        bool gig = false;
    };

    SectionCard* build();
    // Links the demo and the gig version of note as the library has them now; answers whether
    // there is each.
    Links refreshLinks(const Note& note);

private:
    SongEditorScope& m_scope;
    QWidget* m_page;
    std::function<void()> m_recordDemo;
    QWidget* m_links = nullptr;
};
