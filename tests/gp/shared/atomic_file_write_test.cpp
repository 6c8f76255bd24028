// The checked write on its own: what the target holds after a write, a
// refusal before the commit, and a folder that does not exist. Failures for
// want of room are tested with every writer that uses it.

#include "atomic_file_write.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(AtomicFileWrite, ReplacesTheTargetOnlyWhenEverythingWent)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");

    EXPECT_TRUE(zoza::writeFileAtomically(target, "first"));
    EXPECT_EQ(bytesOf(target), "first");

    // A check between the write and the commit refuses: its exception passes
    // on, the target keeps its bytes and the new content is gone.
    bool ran = false;
    EXPECT_THROW((void)zoza::writeFileAtomically(target, "second",
                                                 [&] {
                                                     ran = true;
                                                     throw std::runtime_error("changed meanwhile");
                                                 }),
                 std::runtime_error);
    EXPECT_TRUE(ran);
    EXPECT_EQ(bytesOf(target), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});

    const zoza::FileWriteResult missing =
        zoza::writeFileAtomically(dir.filePath("no/such/folder/x.txt"), "x");
    EXPECT_EQ(missing.failure, zoza::FileWriteResult::Failure::Open);
    EXPECT_FALSE(missing.reason.isEmpty());
}

} // namespace
