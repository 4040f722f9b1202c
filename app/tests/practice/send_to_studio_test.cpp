/*
 * Sends notes to the studio through a fake presenter and checks the demos made, the snack bars
 * shown and the pages opened. An opened page is a promise that closePages() finishes, and a send
 * that opened one stays suspended until then. The send() helper therefore closes pages between
 * starting a send and awaiting it, while one test keeps these steps apart to observe the waiting.
 */
#include "features/practice/projects/send_to_studio.h"

#include "performance_fixture.h"

namespace demotest {
namespace {

// Records what the studio asked of the screen; a page opened stays open until closed.
class FakePresenter : public StudioPresenter
{
public:
    void showSnackBar(const QString& text, int durationMs) override { snacks.append({text, durationMs}); }
    bool isShown() const override { return shown; }
    QCoro::Task<> openProject(QString projectId) override
    {
        opened.append(projectId);
        auto closing = std::make_shared<QPromise<void>>();
        closing->start();
        QFuture<void> closed = closing->future();
        // The list keeps the promise alive while the page is open; destroying an unfinished
        // QPromise would cancel its future.
        pages.append(std::move(closing));
        co_await closed;
    }
    void closePages()
    {
        // The list is emptied before any promise is finished, so a coroutine resumed by finish()
        // can append a new page without disturbing this loop, and no promise is finished twice.
        for (auto& page : std::exchange(pages, {}))
            page->finish();
    }

    bool shown = true;
    QList<std::pair<QString, int>> snacks;
    QStringList opened;
    QList<std::shared_ptr<QPromise<void>>> pages;
};

class SendToStudio : public DemoTest
{
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        loaded();
    }
    // Runs a send, closing the project page it opens.
    void send(Note note)
    {
        // The send must have reached openProject by the time closePages() runs. A page opened
        // later would stay open and the await would never complete.
        auto sending = sendNoteToStudio(presenter, *controller, std::move(note));
        presenter.closePages();
        await(std::move(sending));
    }
    FakePresenter presenter;
};

TEST_F(SendToStudio, EmptySongOnlyGetsTheSnackBar)
{
    // Text made only of spaces and line breaks counts as empty, and there is no attachment to make
    // up for it.
    send(Note{.id = "n1", .title = "   ", .lyrics = " \n "});
    const QList<std::pair<QString, int>> expected{{"Add a title, some lyrics, or a recording first.", 4000}};
    EXPECT_EQ(presenter.snacks, expected);
    EXPECT_TRUE(controller->heldProjects().isEmpty());
    EXPECT_TRUE(store.saves().isEmpty());
    EXPECT_TRUE(presenter.opened.isEmpty());
}

TEST_F(SendToStudio, EverySendMakesALinkedDemoAndOpensIt)
{
    // One recording is enough to pass the emptiness check. Sending the same note twice must give
    // two projects, both linked to n1.
    Note recordingOnly{.id = "n1", .title = "", .lyrics = ""};
    recordingOnly.attachments = {take("a", "voice.wav")};
    send(recordingOnly);
    send(recordingOnly);

    ASSERT_EQ(controller->heldProjects().size(), 2);
    for (const ProjectPtr& p : controller->heldProjects()) {
        EXPECT_EQ(p->title, "");
        EXPECT_EQ(p->lyrics, "");
        EXPECT_EQ(p->sourceNoteId, "n1");
        EXPECT_TRUE(p->tracks.isEmpty()) << "the song's recordings are not copied";
    }
    EXPECT_EQ(presenter.opened, idsOf(controller->heldProjects()));
    EXPECT_TRUE(presenter.snacks.isEmpty());
}

TEST_F(SendToStudio, TextIsTakenUntrimmedAndTheSendWaitsForThePage)
{
    auto sending = sendNoteToStudio(presenter, *controller, Note{.id = "n1", .title = " Song ", .lyrics = "[C]la "});
    // Lets pending events run first, so an unfinished send is held by the open page and not by
    // work that had no chance to run.
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.opened.size(), 1);
    EXPECT_FALSE(sending.isReady()) << "completes only when the page has closed";
    presenter.closePages();
    await(std::move(sending));
    const ProjectPtr p = controller->byId(presenter.opened[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, " Song ");
    EXPECT_EQ(p->lyrics, "[C]la ");
    EXPECT_EQ(p->artist, "");
}

TEST_F(SendToStudio, NoPageIsOpenedWhenTheCallerIsGone)
{
    // The demo is still made when the screen is gone; only the page is left out, so closePages()
    // has nothing to finish.
    presenter.shown = false;
    send(Note{.id = "n1", .title = "Song"});
    EXPECT_EQ(controller->heldProjects().size(), 1);
    EXPECT_TRUE(presenter.opened.isEmpty());
}

TEST_F(DemoTest, DemoCreationStepPassesArtistAndSource)
{
    loaded();
    const ProjectPtr p = await(createDemoProject(*controller, "T", "L", "Cover band", QStringLiteral("n7")));
    EXPECT_EQ(p->title, "T");
    EXPECT_EQ(p->lyrics, "L");
    EXPECT_EQ(p->artist, "Cover band");
    EXPECT_EQ(p->sourceNoteId, "n7");
    EXPECT_FALSE(p->isSample);
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({p->id}));
}

} // namespace
} // namespace demotest
