// The host of a player on a generated MPEG program stream (2 s, 320 x 240): pictures in its panel at their
// own size, the end rewinding the source and holding it paused, a source that cannot be opened, closing,
// volume and mute kept from one source to the next, and the chapter steps as a table.
#include "MainThread.h"
#include "PlayerHost.h"
#include "VideoPanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace {

const std::string media = QUINTOR_PROBE_MEDIA_DIR "/av.mpg";
constexpr int waitMs = 20000;

// Serves the interface thread's queue (the player's events and pictures) until done.
bool until(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(waitMs);
    while (!done() && !deadline.hasExpired()) {
        PumpMainThreadCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

struct THostFixture {
    TVideoPanel Panel;
    TPlayerHost Host{&Panel};
    THostFixture() {
        Panel.resize(400, 300);
        Panel.show();
    }
};

} // namespace

class TPlayerHostTest : public QObject {
    Q_OBJECT
  private slots:
    void chapterSteps_data();
    void chapterSteps();
    void barPlaces();
    void picturesAtTheirOwnSizeAndTheEndRewinds();
    void aSourceThatCannotBeOpenedSaysWhy();
    void closeStopsAndVolumeStays();
};

void TPlayerHostTest::chapterSteps_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("next");
    // Chapters at 0, 10 and 20 s of a 30 s source.
    QTest::newRow("in the first") << qint64(3000000) << qint64(0) << qint64(10000000);
    QTest::newRow("at the start") << qint64(0) << qint64(0) << qint64(10000000);
    QTest::newRow("in the second") << qint64(15000000) << qint64(0) << qint64(20000000);
    QTest::newRow("just before the second (a key picture)")
        << qint64(9700000) << qint64(0) << qint64(20000000);
    QTest::newRow("in the last") << qint64(25000000) << qint64(10000000) << qint64(30000000);
}

void TPlayerHostTest::chapterSteps() {
    QFETCH(qint64, position);
    QFETCH(qint64, previous);
    QFETCH(qint64, next);
    const std::vector<int64_t> starts{0, 10000000, 20000000};
    QCOMPARE(TPlayerHost::PreviousChapterTime(starts, position), previous);
    QCOMPARE(TPlayerHost::NextChapterTime(starts, position, 30000000), next);
    // Without chapters: the start and the end.
    QCOMPARE(TPlayerHost::PreviousChapterTime({}, position), qint64(0));
    QCOMPARE(TPlayerHost::NextChapterTime({}, position, 30000000), qint64(30000000));
}

void TPlayerHostTest::barPlaces() {
    THostFixture f;
    // Nothing open: no duration, every place is the start.
    QCOMPARE(f.Host.BarPosition(5000000, 400), 0);
    QCOMPARE(f.Host.BarTime(200, 400), qint64(0));
    std::string error;
    QVERIFY2(f.Host.Open(media, error, true), error.c_str());
    const int64_t duration = f.Host.Duration();
    QVERIFY(duration > 1500000);
    QCOMPARE(f.Host.BarPosition(duration / 2, 400), 200);
    QCOMPARE(f.Host.BarPosition(2 * duration, 400), 400);
    QCOMPARE(f.Host.BarTime(100, 400), duration / 4);
    f.Host.Stop(true);
}

void TPlayerHostTest::picturesAtTheirOwnSizeAndTheEndRewinds() {
    THostFixture f;
    QSize pictureSize;
    QRect shownAt;
    f.Panel.OnPicture = [&](const QImage& picture, const QRect& shown) {
        pictureSize = picture.size();
        shownAt = shown;
    };
    std::vector<int64_t> positions;
    int opened = 0, ended = 0;
    f.Host.OnFileOpen = [&](int64_t, int width, int height) {
        ++opened;
        QCOMPARE(QSize(width, height), QSize(320, 240));
    };
    f.Host.OnPosition = [&](int64_t position) { positions.push_back(position); };
    f.Host.OnEnd = [&] {
        ++ended;
        positions.clear();
    };
    std::string error;
    QVERIFY2(f.Host.Open(media, error), error.c_str());
    QCOMPARE(opened, 1); // before Open returned
    QCOMPARE(f.Host.Transport(), TPlayerHost::htPlaying);
    QCOMPARE(f.Host.FrameSize(), QSize(320, 240));

    QVERIFY(until([&] { return f.Panel.PicturesDrawn() >= 3; }));
    // The picture at its own size; the panel shows it in its shape (4:3 in 400 x 300: all of it).
    QCOMPARE(pictureSize, QSize(320, 240));
    QCOMPARE(shownAt, QRect(0, 0, 400, 300));
    QCOMPARE(f.Host.ShownRect(), shownAt);

    // The end: rewound to the start and paused, still open; reports from before it are not passed on.
    QVERIFY(until([&] { return ended > 0; }));
    QCOMPARE(f.Host.Transport(), TPlayerHost::htPaused);
    QVERIFY(f.Host.Opened());
    QVERIFY(until([&] { return f.Host.Player().Paused(); }));
    // The picture at the start reports its place; nothing from before the rewind comes after it.
    QVERIFY(until([&] { return !positions.empty(); }));
    for (int64_t position : positions)
        QVERIFY2(position <= 1000000, QByteArray::number(qlonglong(position)));
    f.Host.Play();
    QCOMPARE(f.Host.Transport(), TPlayerHost::htPlaying);
    QVERIFY(!f.Host.Player().Paused());
    f.Host.Stop(true);
    QCOMPARE(f.Host.Transport(), TPlayerHost::htStopped);
    QVERIFY(f.Panel.PictureRect().isEmpty());
}

void TPlayerHostTest::aSourceThatCannotBeOpenedSaysWhy() {
    THostFixture f;
    std::string error;
    QVERIFY(!f.Host.Open("/no/such/file.mpg", error));
    QVERIFY2(error.find("/no/such/file.mpg") != std::string::npos, error.c_str());
    QVERIFY(!f.Host.Opened());
    QCOMPARE(f.Host.Transport(), TPlayerHost::htStopped);
    // Transport without a source does nothing.
    f.Host.Play();
    f.Host.NextChapter();
    QCOMPARE(f.Host.Transport(), TPlayerHost::htStopped);
}

void TPlayerHostTest::closeStopsAndVolumeStays() {
    THostFixture f;
    f.Host.SetVolume(90);
    f.Host.SetMute(true);
    std::string error;
    QVERIFY2(f.Host.Open(media, error), error.c_str());
    QCOMPARE(f.Host.Player().AudioVolume(), 90);
    QVERIFY(f.Host.Player().Mute());
    QVERIFY(until([&] { return f.Panel.PicturesDrawn() > 0; }));
    f.Host.Close();
    QVERIFY(!f.Host.Opened());
    QVERIFY(f.Panel.PictureRect().isEmpty());
    QVERIFY(until([&] { return f.Host.Player().Paused(); })); // nothing open
    QVERIFY2(f.Host.Open(media, error, true), error.c_str());
    QCOMPARE(f.Host.Volume(), 90);
    QVERIFY(f.Host.Muted());
    f.Host.SetVolume(500);
    QCOMPARE(f.Host.Volume(), 128);
}

QTEST_MAIN(TPlayerHostTest)
#include "PlayerHostTest.moc"
