// The window gives a batch's memory back: the pixel buffers kept for reuse within a batch, and
// the pages the C library's allocator holds, go back to the system when the batch ends and
// while the window waits. Resident sizes are read from /proc/self/status.
#include <zlib.h>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "WindowTestSupport.h"
#include "platform/MemoryRelease.h"
#include "platform/PixelMemory.h"

using namespace windowtest;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr int kBatchTimeoutMs = 60000;
constexpr size_t kMiB = size_t{1} << 20;
// Large enough for the pool, which keeps buffers of 8 MiB and more.
constexpr size_t kPooledBlock = 16 * kMiB;

// VmRSS of this process in bytes; 0 when it cannot be read.
size_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

QByteArray InMiB(size_t bytes) {
    return QByteArray::number(static_cast<double>(bytes) / kMiB, 'f', 1) + " MiB";
}

void PutBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
    PutBigEndian32(png, static_cast<uint32_t>(crc));
}

// An 8-bit RGBA sprite made with zlib alone: a clear ground with an opaque square in the
// middle, so the filter has edges to work on.
Bytes SpritePng(uint32_t side) {
    const size_t rowBytes = size_t{side} * 4 + 1;
    Bytes raw(rowBytes * side, 0);
    for (uint32_t y = side / 4; y < side * 3 / 4; ++y) {
        uint8_t* row = raw.data() + rowBytes * y + 1;
        for (uint32_t x = side / 4; x < side * 3 / 4; ++x) {
            const uint8_t pixel[] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x80, 0xFF};
            std::memcpy(row + size_t{x} * 4, pixel, 4);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    packed.resize(packedSize);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian32(header, side);
    PutBigEndian32(header, side);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace

class MemoryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batchEndGivesThePoolBack_data();
    void batchEndGivesThePoolBack();
    void residentSizeFallsBackAfterABatchOfLargeImages();

private:
    void OpenForm();

    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<bool> escape_;
    std::unique_ptr<TForm1> form_;
};

void MemoryTest::init() {
    dir_ = std::make_unique<TempDir>();
    escape_ = std::make_shared<bool>(false);
}

void MemoryTest::cleanup() {
    form_.reset();
    dir_.reset();
}

void MemoryTest::OpenForm() {
    form_ = MakeForm(dir_->Path(), escape_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void MemoryTest::batchEndGivesThePoolBack_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("escape");
    QTest::newRow("completed") << QStringList{"a.png", "b.bmp"} << false;
    QTest::newRow("aborted with Escape") << QStringList{"a.png", "b.bmp", "c.png"} << true;
    QTest::newRow("nothing to work on") << QStringList{"notes.txt"} << false;
}

// Within the batch every file finds the buffers the one before it freed; whichever way the
// batch ends, they are gone at its last tick, and the idle release takes over from there.
void MemoryTest::batchEndGivesThePoolBack() {
    QFETCH(QStringList, dropped);
    QFETCH(bool, escape);
    OpenForm();
    form_->Timer1->stop();     // ticks by hand
    form_->IdleTimer->stop();  // so that only the end of the batch can release
    // What a picture before the batch left behind, and what each file's picture leaves.
    AllocatePixelMemory(kPooledBlock, BitmapMemory::Unset).reset();
    form_->FileWork = [this, escape](const std::string&, const PipelineControls&) {
        AllocatePixelMemory(kPooledBlock, BitmapMemory::Unset).reset();
        *escape_ = escape;
    };
    std::vector<std::string> paths;
    for (const QString& name : dropped) {
        paths.push_back(dir_->Path() + "/" + name.toStdString());
    }
    QVERIFY(DropOnCentre(form_.get(), paths));
    QVERIFY(!form_->IdleTimer->isActive());
    for (int tick = 0; tick < 10 && form_->BatchState() != BatchDriver::Idle; ++tick) {
        QVERIFY2(PooledPixelBytes() >= kPooledBlock, "released within the batch");
        form_->Timer1Timer();
    }
    QCOMPARE(form_->BatchState(), int32_t{BatchDriver::Idle});
    QCOMPARE(PooledPixelBytes(), size_t{0});
    QVERIFY(form_->IdleTimer->isActive());
}

// Four 4096 x 4096 sprites through the whole pipeline. The resident size is taken before the
// batch, at its last file (with the pool full), after it, and after something freed later has
// been given back by the idle release.
void MemoryTest::residentSizeFallsBackAfterABatchOfLargeImages() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in its quarantine");
#endif
    const Bytes sprite = SpritePng(4096);
    std::vector<std::string> files;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        files.push_back(dir_->Path() + "/" + name);
        WriteFileBytes(files.back(), sprite);
    }
    OpenForm();
    size_t atLastFile = 0;
    size_t pooledAtLastFile = 0;
    form_->FileWork = [&](const std::string& path, const PipelineControls& controls) {
        DispatchFile(path, controls);
        atLastFile = ResidentBytes();
        pooledAtLastFile = PooledPixelBytes();
    };
    ReleaseFreeMemory();  // what earlier tests left is not this batch's
    const size_t before = ResidentBytes();
    QVERIFY(before > 0);
    QVERIFY(DropOnCentre(form_.get(), files));
    QTRY_COMPARE_WITH_TIMEOUT(form_->LogLabel->text(), QString::fromUtf8(kStatusDone),
                              kBatchTimeoutMs);
    QVERIFY(testsupport::ReadFileBytes(files.back()) != sprite);  // the pipeline did its work
    const size_t afterBatch = ResidentBytes();

    {
        PixelMemory later = AllocatePixelMemory(4 * kPooledBlock, BitmapMemory::Unset);
        QVERIFY(later);
        std::memset(later.get(), 1, 4 * kPooledBlock);
    }
    const size_t leftOver = ResidentBytes();
    form_->IdleTimer->setInterval(50);
    QTRY_COMPARE(PooledPixelBytes(), size_t{0});
    const size_t afterIdle = ResidentBytes();

    qInfo(
        "resident: before %s, at the last file %s (pool %s), after the batch %s, with a "
        "buffer freed later %s, after the idle release %s",
        InMiB(before).constData(), InMiB(atLastFile).constData(),
        InMiB(pooledAtLastFile).constData(), InMiB(afterBatch).constData(),
        InMiB(leftOver).constData(), InMiB(afterIdle).constData());
    // The batch held its buffers while it ran, and the test could see them.
    QVERIFY(pooledAtLastFile >= kPooledBlock);
    QVERIFY(atLastFile >= before + kPooledBlock);
    QVERIFY(leftOver >= before + 3 * kPooledBlock);
    // Back within a few MiB of where it started, both times.
    QVERIFY2(afterBatch <= before + 4 * kMiB, InMiB(afterBatch - before).constData());
    QVERIFY2(afterIdle <= before + 4 * kMiB, InMiB(afterIdle - before).constData());
}

int RunMemoryTests(int argc, char** argv) {
    MemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MemoryTest.moc"
