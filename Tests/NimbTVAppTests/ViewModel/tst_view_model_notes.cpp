// The TV note book and the catch-up digest of the view model over a temporary
// library: what a note keeps of the moment, its time format, deletion with
// undo, the two exports against golden files, and the digest's captions and
// cut-off.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include "TVPlaybackClock.h"

#include <NimbTestMain.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a two-second cue whose id is the start time cut to whole seconds, so cues starting within
// the same second share an id. cue(74) runs from 74 to 76, which is why a playhead at 75.4 falls
// inside it.
TVSubtitleCue cue(double start, const QString &text)
{
    TVSubtitleCue c;
    c.id = qint64(start);
    c.startTime = start;
    c.endTime = start + 2;
    c.text = text;
    return c;
}

// Opened without the text flag, so line endings arrive untouched and the comparison stays byte for
// byte. A file that cannot be opened gives an empty array.
QByteArray golden(const QString &name)
{
    QFile file(NimbTestEnvironment::testData(u"golden/"_s + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, except that digest_data() supplies the rows for
// digest(). Each test builds its own fixture, so no notes, toasts or undo state pass from one to
// the next.
class TestViewModelNotes : public QObject
{
    Q_OBJECT

    // One channel with one on-demand programme, active.
    static TVLibrarySnapshot seed()
    {
        // Kept in a local because its id is needed a second time, to mark the same channel as the
        // active one.
        const TVChannel channel = ops::channel(u"Haber 24"_s, TVChannelSourceKind::iptvStream, {ops::program(u"abc"_s)});
        return ops::library({channel}, channel.id);
    }

private slots:
    void saveNeedsAChannel()
    {
        // The library holds a channel but names none as active, so it is the missing selection
        // that is refused, not an empty library. The refusal is a plain toast, not an error.
        ops::Fixture fx(ops::library({ops::channel(u"A"_s)}));
        fx.vm->library()->saveCurrentPhraseNote(u"x"_s);
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Tune a channel first to save a note."_s));
        QVERIFY(!fx.vm->toastIsError());
        QVERIFY(fx.vm->library()->savedNotes().isEmpty());
    }

    // Two notes, newest first; their toasts, fields, the saved library and both
    // exports (Markdown byte for byte, JSON with the random ids named).
    void notesAndExports()
    {
        ops::Fixture fx(seed());
        NimbTVViewModel &vm = *fx.vm;
        const QDateTime at(QDate(2026, 12, 14), QTime(1, 0), Qt::UTC);
        // Pins the current time before any note is saved, so that a time taken from this clock is
        // the same in each run and can match the golden files.
        vm.setClock([at] { return at; });

        // 75.4 seconds is 1 minute 15.4, shown as [01:15]. The toast drops the fraction, but the
        // note keeps it, as the check on the older note's timestamp shows.
        vm.stage()->primarySlot()->clock()->setCurrentTime(75.4);
        vm.stage()->setActivePrimaryCue(cue(74, u"Merhaba dünya"_s));
        vm.stage()->setActiveSecondaryCue(cue(74, u"Hello world"_s));
        vm.library()->saveCurrentPhraseNote(u"  güzel an \n"_s);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Saved TV note at [01:15]"_s));

        // 3725 is 3600 + 120 + 5, so the label gains an hour part, written without a leading zero:
        // [1:02:05].
        vm.stage()->primarySlot()->clock()->setCurrentTime(3725);
        // With both cues cleared, the note falls back to the programme title as its primary text
        // and leaves the secondary text empty. The comment made only of spaces is stored as empty.
        vm.stage()->setActivePrimaryCue(std::nullopt);
        vm.stage()->setActiveSecondaryCue(std::nullopt);
        vm.library()->saveCurrentPhraseNote(u"   "_s);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Saved TV note at [1:02:05]"_s));

        QCOMPARE(vm.library()->savedNotes().size(), 2);
        const TVSavedPhraseNote newer = vm.library()->savedNotes().at(0), older = vm.library()->savedNotes().at(1);
        QCOMPARE(newer.primaryText, u"Programme abc"_s);
        QCOMPARE(newer.secondaryText, QString());
        QCOMPARE(newer.userComment, QString());
        QCOMPARE(older.timestampSeconds, 75.4);
        // Read straight after the saves, so each note must already be in the stored library and
        // not only in memory.
        QCOMPARE(fx.savedLibrary().savedNotes, vm.library()->savedNotes());

        // Each export asks for a save panel; the file chosen there is written.
        QList<TVFilePanelRequest> panels;
        // Both objects live in the same thread, so the lambda runs during the export call and the
        // list is full as soon as the two calls return.
        connect(&vm, &NimbTVViewModel::filePanelRequested, this,
                [&](const TVFilePanelRequest &request) { panels.append(request); });
        vm.library()->exportPhraseNotesMarkdown();
        vm.library()->exportPhraseNotesJSON();
        QCOMPARE(panels.size(), 2);
        QCOMPARE(int(panels.at(0).kind), int(TVFilePanelRequest::Kind::saveFile));
        QCOMPARE(panels.at(0).proposedFileName, u"NimbTV-Notes.md"_s);
        QCOMPARE(panels.at(1).proposedFileName, u"NimbTV-Notes.json"_s);

        const QString md = fx.dir.filePath(u"NimbTV-Notes.md"_s);
        // Calling the request's callback plays the part of the user picking a file. The export is
        // written within the call, so the toast and the file can be checked at once.
        panels.at(0).chosen(QUrl::fromLocalFile(md));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Exported 2 notes to Markdown"_s));
        QCOMPARE(readFile(md), golden(u"phrase-notes.md"_s));

        const QString jsonPath = fx.dir.filePath(u"NimbTV-Notes.json"_s);
        panels.at(1).chosen(QUrl::fromLocalFile(jsonPath));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Exported 2 notes to JSON"_s));
        QString json = QString::fromUtf8(readFile(jsonPath));
        // The ids differ in each run, so they are swapped for fixed names before the comparison.
        // Letter case in the written id does not matter, nor does white space at either end of the
        // file.
        json.replace(newer.id.toString(QUuid::WithoutBraces), u"NOTE-NEWER"_s, Qt::CaseInsensitive);
        json.replace(older.id.toString(QUuid::WithoutBraces), u"NOTE-OLDER"_s, Qt::CaseInsensitive);
        QVERIFY2(json.trimmed() == QString::fromUtf8(golden(u"phrase-notes.json"_s)).trimmed(), qPrintable(json));
    }

    void exportFailures()
    {
        ops::Fixture fx(seed());
        NimbTVViewModel &vm = *fx.vm;
        // With no notes the export must stop before it asks for a file, hence the expected count
        // of zero.
        QSignalSpy panels(&vm, &NimbTVViewModel::filePanelRequested);
        vm.library()->exportPhraseNotesMarkdown();
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"No saved TV notes to export."_s));
        QCOMPARE(panels.count(), 0);

        vm.library()->saveCurrentPhraseNote();
        // A folder that does not exist: an error toast, nothing written.
        const QString bad = fx.dir.filePath(u"missing/notes.md"_s);
        // Calls the writing step directly, bypassing the panel. Only the start of the message is
        // compared, so the reason after the colon may vary.
        vm.library()->writePhraseNotesExport(QUrl::fromLocalFile(bad), false);
        QVERIFY(vm.toastIsError());
        QVERIFY(vm.toastMessage()->startsWith(u"Could not export TV notes: "_s));
        QVERIFY(!QFile::exists(bad));
    }

    void deleteAndUndoKeepsThePlace()
    {
        ops::Fixture fx(seed());
        NimbTVViewModel &vm = *fx.vm;
        for (int i = 0; i < 5; ++i) {
            // Saves at 10, 20, 30, 40 and 50 seconds. With the newest first, index 2 is the note
            // at 30, hence [00:30] in the deletion toast.
            vm.stage()->primarySlot()->clock()->setCurrentTime(10 * (i + 1));
            vm.library()->saveCurrentPhraseNote();
        }
        const QList<TVSavedPhraseNote> before = vm.library()->savedNotes();
        // Taken from the middle on purpose: an undo that put the note back at either end would
        // fail the final list comparison.
        vm.library()->deletePhraseNote(before.at(2).id);
        QCOMPARE(vm.library()->savedNotes().size(), 4);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Deleted: TV note [00:30]"_s));
        QCOMPARE(fx.savedLibrary().savedNotes.size(), 4);
        // Besides leaving the list alone, this must not replace the pending undo, because the next
        // step still has to bring back the note at 30.
        vm.library()->deletePhraseNote(QUuid::createUuid()); // unknown: nothing
        QCOMPARE(vm.library()->savedNotes().size(), 4);
        vm.undoLastDeletion();
        QCOMPARE(vm.library()->savedNotes(), before);
    }

    void digest_data()
    {
        QTest::addColumn<bool>("primaryCaptions");
        QTest::addColumn<bool>("secondaryCaptions");
        QTest::addColumn<double>("position");
        QTest::addColumn<QStringList>("sentences");
        // Key sentences are given without their closing full stop.
        const QString early = u"The morning bulletin opens with the weather over the coast"_s;
        // Position 100 lies between the two cues that digest() loads, at 30 and 500, so only the
        // early sentence is expected. An empty list marks the row where no digest should appear.
        QTest::newRow("primary captions up to the position") << true << false << 100.0 << QStringList{early};
        QTest::newRow("secondary captions when no primary") << false << true << 100.0 << QStringList{early};
        QTest::newRow("no captions") << false << false << 100.0 << QStringList{};
    }

    void digest()
    {
        QFETCH(bool, primaryCaptions);
        QFETCH(bool, secondaryCaptions);
        QFETCH(double, position);
        QFETCH(QStringList, sentences);
        ops::Fixture fx(seed());
        NimbTVViewModel &vm = *fx.vm;
        // The first cue ends at 32, before the playhead at 100, and the second starts at 500. If
        // the cut-off were lost, the later sentence would show up in the digest and break the
        // comparison.
        const QList<TVSubtitleCue> cues{
            cue(30, u"The morning bulletin opens with the weather over the coast."_s),
            cue(500, u"Much later the evening debate turns to the local elections."_s)};
        if (primaryCaptions)
            vm.stage()->setPrimarySubtitleCues(cues);
        if (secondaryCaptions)
            vm.stage()->setSecondarySubtitleCues(cues);
        vm.stage()->primarySlot()->clock()->setCurrentTime(position);
        vm.library()->showCatchUpDigest();
        // The early return matters: without a digest, the checks below would dereference an empty
        // result.
        if (sentences.isEmpty()) {
            QVERIFY(!vm.library()->activeCatchUpDigest());
            QCOMPARE(vm.toastMessage(),
                     std::optional<QString>(u"No chapters or captions available on this broadcast for summary."_s));
            return;
        }
        QVERIFY(vm.library()->activeCatchUpDigest());
        QCOMPARE(vm.library()->activeCatchUpDigest()->title, u"Programme abc"_s);
        QCOMPARE(vm.library()->activeCatchUpDigest()->keySentences, sentences);
    }

    void digestNeedsAProgramme()
    {
        // No channel at all, so the request fails earlier than in the row without captions and
        // gives a different message.
        ops::Fixture fx(ops::library({}));
        fx.vm->library()->showCatchUpDigest();
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Play a program first to build a summary."_s));
        QVERIFY(!fx.vm->library()->activeCatchUpDigest());
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included here,
// after the class, or the program would not link.
NIMB_TEST_GUILESS_MAIN(TestViewModelNotes)
#include "tst_view_model_notes.moc"
