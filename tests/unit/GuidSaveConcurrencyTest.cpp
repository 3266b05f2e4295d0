// The autosave writes guids.dat while workers record new GUIDs: a GUID recorded during a save must
// keep the database marked as changed, or the next autosave skips it.
#include "identity/GuidDatabase.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(GuidSaveConcurrencyTest, GuidsRecordedDuringASaveStayMarkedAsChanged)
{
    TempDir dir;
    const auto file = dir / "guids.dat";
    constexpr int kGuids = 3000;
    for (int scenario = 0; scenario < 5; ++scenario) {
        GuidDatabase db;
        std::atomic<bool> written{false};
        std::thread worker([&] {
            for (int i = 0; i < kGuids; ++i)
                db.nameForGuid(100000 + i, "Player " + std::to_string(i));
            written = true;
        });
        // Saves keep running while the worker records, as the autosave may.
        bool saved = true;
        while (!written && saved)
            saved = db.save(file).ok();
        worker.join();
        ASSERT_TRUE(saved);
        // What the autosave does on its next turn.
        if (db.modified()) {
            ASSERT_TRUE(db.save(file));
        }
        GuidDatabase reloaded;
        ASSERT_TRUE(reloaded.load(file).ok());
        ASSERT_EQ(reloaded.count(), static_cast<std::size_t>(kGuids)) << "scenario " << scenario;
    }
}

} // namespace
