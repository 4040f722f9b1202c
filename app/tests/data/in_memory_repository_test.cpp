/*
 * Pins down how the in-memory repository treats its records. They are copied on the way in and on
 * the way out, held saves land in call order, and a failed load blocks saving until a load
 * succeeds. Tests that check timing keep the task a call returns, act while it is pending, then
 * drive it to its end with await and look at records().
 */
#include "support/await.h"
#include "support/in_memory_repository.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Item {
    QString name;
    bool operator==(const Item&) const = default;
};

RecordList<Item> held(std::initializer_list<const char*> names)
{
    RecordList<Item> out;
    for (const char* n : names)
        out.append(std::make_shared<Item>(Item{QString::fromUtf8(n)}));
    return out;
}

// The fake stands in for the file stores in controller tests, so it must behave like them.
TEST(InMemoryRepository, CopiesAtTheCallAndLoadsFreshRecords)
{
    InMemoryRepository<Item> store({Item{"a"}});
    RecordList<Item> loaded = await(store.loadAll());
    ASSERT_EQ(loaded.size(), 1);
    loaded[0]->name = QStringLiteral("changed in memory");
    EXPECT_EQ(store.records(), QList<Item>{Item{"a"}});

    const RecordList<Item> records = held({"x", "y"});
    // Kept unawaited so that the rename below falls between the call and the await; the store has
    // to have taken "x" by then.
    QCoro::Task<> save = store.saveAll(records);
    records[0]->name = QStringLiteral("changed after the call");
    await(std::move(save));
    EXPECT_EQ(store.records(), (QList<Item>{Item{"x"}, Item{"y"}}));
    EXPECT_EQ(store.loadCount(), 1);
    EXPECT_EQ(store.saveCount(), 1);
}

TEST(InMemoryRepository, HeldSavesLandInCallOrderOnRelease)
{
    InMemoryRepository<Item> store;
    store.holdSaves();
    QCoro::Task<> first = store.saveAll(held({"first"}));
    QCoro::Task<> second = store.saveAll(held({"second"}));
    EXPECT_EQ(store.heldSaveCount(), 2);
    EXPECT_TRUE(store.records().isEmpty());
    // A save replaces the whole content, so landing in the wrong order would leave "first".
    store.releaseSaves();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(store.records(), QList<Item>{Item{"second"}});
}

TEST(InMemoryRepository, AFailedLoadRefusesSavesUntilALoadSucceeds)
{
    InMemoryRepository<Item> store({Item{"kept"}});
    store.failLoadsWith(std::make_exception_ptr(std::runtime_error("unreadable")));
    EXPECT_THROW(await(store.loadAll()), std::runtime_error);
    // The list is empty on purpose: had it been accepted, "kept" would be gone.
    EXPECT_THROW(await(store.saveAll({})), StoreNotReadError);
    EXPECT_EQ(store.records(), QList<Item>{Item{"kept"}});

    store.failLoadsWith(nullptr);
    EXPECT_EQ(await(store.loadAll()).size(), 1);
    store.failSavesWith(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_THROW(await(store.saveAll({})), std::runtime_error);
    store.failSavesWith(nullptr);
    await(store.saveAll({}));
    EXPECT_TRUE(store.records().isEmpty());
}

} // namespace
