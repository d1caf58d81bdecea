// SPDX-License-Identifier: GPL-3.0-or-later
// Firmware packer: partition table, merged factory image and the packed folder.
#include <QtTest>

#include "container.h"
#include "flashfiles.h"

using hb::pack::Bytes;

namespace {

QByteArray toQ(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

uint32_t le32(const QByteArray &b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
           | uint32_t(uint8_t(b[at + 3])) << 24;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFlashFiles : public QObject
{
    Q_OBJECT

private slots:
    void partitionEntries_data();
    void partitionEntries();
    void partitionChecksum();
    void packedFolder();
    void refusals();
};

void TestFlashFiles::partitionEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<uint>("size");
    QTest::newRow("nvs") << 0 << QByteArray("nvs") << 1 << 0x02 << 0x9000u << 0x5000u;
    QTest::newRow("otadata") << 1 << QByteArray("otadata") << 1 << 0x00 << 0xE000u << 0x2000u;
    QTest::newRow("app0") << 2 << QByteArray("app0") << 0 << 0x10 << 0x10000u << 0x140000u;
    QTest::newRow("app1") << 3 << QByteArray("app1") << 0 << 0x11 << 0x150000u << 0x140000u;
    QTest::newRow("spiffs") << 4 << QByteArray("spiffs") << 1 << 0x82 << 0x290000u << 0x170000u;
}

void TestFlashFiles::partitionEntries()
{
    QFETCH(int, index);
    QFETCH(QByteArray, label);
    QFETCH(int, type);
    QFETCH(int, subtype);
    QFETCH(uint, offset);
    QFETCH(uint, size);
    const QByteArray t = toQ(hb::pack::partitionTable(hb::pack::defaultPartitions()));
    const int at = 32 * index;
    QCOMPARE(uint8_t(t[at]), uint8_t(0xAA));
    QCOMPARE(uint8_t(t[at + 1]), uint8_t(0x50));
    QCOMPARE(int(uint8_t(t[at + 2])), type);
    QCOMPARE(int(uint8_t(t[at + 3])), subtype);
    QCOMPARE(le32(t, at + 4), offset);
    QCOMPARE(le32(t, at + 8), size);
    QCOMPARE(t.mid(at + 12, 16), label + QByteArray(16 - label.size(), '\0'));
    QCOMPARE(le32(t, at + 28), 0u);
}

void TestFlashFiles::partitionChecksum()
{
    const QByteArray t = toQ(hb::pack::partitionTable(hb::pack::defaultPartitions()));
    QCOMPARE(t.size(), 0xC00);
    const int entries = 5 * 32;
    QCOMPARE(t.mid(entries, 16), QByteArray("\xEB\xEB") + QByteArray(14, '\xFF'));
    QCOMPARE(t.mid(entries + 16, 16), QCryptographicHash::hash(t.left(entries), QCryptographicHash::Md5));
    QCOMPARE(t.mid(entries + 32), QByteArray(0xC00 - entries - 32, '\xFF'));
}

void TestFlashFiles::packedFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray exe(70001, '\0');
    for (int i = 0; i < exe.size(); ++i)
        exe[i] = char(i * 7 + 3);
    QFile f(dir.filePath("app.elf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(exe);
    f.close();

    std::string error;
    QVERIFY(hb::pack::packFirmware(f.fileName().toStdString(), dir.path().toStdString(), error));

    const QByteArray app = readAll(dir.filePath("firmware.bin"));
    hb::container::Header header;
    QCOMPARE(int(hb::container::check(reinterpret_cast<const uint8_t *>(app.constData()), size_t(app.size()),
                                      header)),
             int(hb::container::Check::Ok));
    QCOMPARE(app.mid(int(header.headerSize)), exe);

    const QByteArray boot = readAll(dir.filePath("bootloader.bin"));
    QCOMPARE(uint8_t(boot[0]), uint8_t(0xE9));
    QCOMPARE(boot.size() % 16, 0);
    const QByteArray parts = readAll(dir.filePath("partitions.bin"));
    QCOMPARE(parts, toQ(hb::pack::partitionTable(hb::pack::defaultPartitions())));

    const QByteArray factory = readAll(dir.filePath("firmware.factory.bin"));
    QCOMPARE(factory.size(), 0x10000 + app.size());
    QCOMPARE(factory.left(0x1000), QByteArray(0x1000, '\xFF'));
    QCOMPARE(factory.mid(0x1000, boot.size()), boot);
    QCOMPARE(factory.mid(0x8000, parts.size()), parts);
    QCOMPARE(factory.mid(0xE000, 32),
             QByteArray("\x01\x00\x00\x00", 4) + QByteArray(24, '\xFF') + QByteArray("\x9A\x98\x43\x47"));
    QCOMPARE(factory.mid(0xE020, 0xFE0), QByteArray(0xFE0, '\xFF'));
    QCOMPARE(factory.mid(0xF000, 8), QByteArray("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8));
    QCOMPARE(factory.mid(0x10000), app);
}

void TestFlashFiles::refusals()
{
    QTemporaryDir dir;
    std::string error;
    QVERIFY(!hb::pack::packFirmware(dir.filePath("missing").toStdString(), dir.path().toStdString(), error));
    QVERIFY(QString::fromStdString(error).startsWith("Lecture impossible"));

    // The container (32-byte header + executable) must fit app0 of the huge app table.
    QFile f(dir.filePath("big.elf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(hb::pack::kHugeAppSize - 32 + 1, 'x'));
    f.close();
    QVERIFY(!hb::pack::packFirmware(f.fileName().toStdString(), dir.path().toStdString(), error));
    QVERIFY(QString::fromStdString(error).contains("trop gros"));
    QVERIFY(!QFile::exists(dir.filePath("firmware.bin")));

    // Beyond the default app0, the huge app table; within it, the default one.
    for (const qint64 size : { qint64(hb::pack::kHugeAppSize - 32), qint64(hb::pack::kAppSize - 32) }) {
        QVERIFY(f.resize(size));
        QVERIFY(hb::pack::packFirmware(f.fileName().toStdString(), dir.path().toStdString(), error));
        QFile parts(dir.filePath("partitions.bin"));
        QVERIFY(parts.open(QIODevice::ReadOnly));
        const hb::pack::Bytes expected = hb::pack::partitionTable(
            size > qint64(hb::pack::kAppSize - 32) ? hb::pack::hugeAppPartitions() : hb::pack::defaultPartitions());
        QVERIFY(parts.readAll() == QByteArray(reinterpret_cast<const char *>(expected.data()), qsizetype(expected.size())));
    }
}

QTEST_APPLESS_MAIN(TestFlashFiles)
#include "tst_flashfiles.moc"
