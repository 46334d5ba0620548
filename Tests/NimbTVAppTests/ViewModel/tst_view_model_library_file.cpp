// The library file's troubles as the user meets them: a file that could not be
// read and was kept aside, a save that failed, and a second window on a
// library another one holds. Real stores on real files in a temp folder.
#include "NimbLanguage.h"
#include "NimbTestMain.h"
#include "ViewModelCoreFixture.h"
#include "TVLibraryController.h"

#include <QSignalSpy>

using namespace vmcore;

class TestViewModelLibraryFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    QString newLibraryPath() { return m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_count)); }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

private slots:
    void cleanup() { NimbLanguage::setCurrent(NimbLanguage::en); }

    void unreadableFileIsNamedInAnErrorToast_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message"); // %1: the kept file's name
        QTest::newRow("English") << "en"
                                 << "library.json could not be read and was kept as %1; NimbTV started with an empty "
                                    "library.";
        QTest::newRow("Turkish") << "tr" << "library.json okunamadı ve %1 olarak saklandı; NimbTV boş bir kütüphaneyle "
                                            "açıldı.";
    }
    void unreadableFileIsNamedInAnErrorToast()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        NimbLanguage::setCurrent(*NimbLanguage::fromRawValue(language));
        const QString path = newLibraryPath();
        QVERIFY(writeFile(path, "{\"profiles\": [tru"));
        Fixture f(path);
        QVERIFY(f.store->recoveredUnreadableFile());
        const QString kept = QFileInfo(*f.store->recoveredUnreadableFile()).fileName();
        QVERIFY(kept.startsWith(QStringLiteral("library.json.unreadable-")));
        QTRY_COMPARE(f.vm->toastMessageQml(), message.arg(kept));
        QVERIFY(f.vm->toastIsError());
        // Up long enough to be read once the window is there, then gone.
        QTest::qWait(NimbTVViewModel::toastUndoHideMs + 500);
        QCOMPARE(f.vm->toastMessageQml(), message.arg(kept));
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm->toastMessage(), NimbTVViewModel::libraryNoticeHideMs);
        // The library it started with is the empty one, and it saves normally.
        QVERIFY(f.vm->library()->channels().isEmpty());
        QVERIFY(f.store->flushSync(f.vm->library()->makeLibrarySnapshot()));
        QVERIFY(!f.store->lastWriteError());
    }

    // A failed save shows an error toast that stays, coming back after other
    // toasts, until a save succeeds.
    void failedSaveStaysUntilASaveSucceeds()
    {
        const QString blocker = m_dir.filePath(QStringLiteral("blocked%1").arg(++m_count));
        QVERIFY(writeFile(blocker, "a file where the library's folder should be"));
        Fixture f(blocker + QStringLiteral("/NimbTV/library.json"));
        QVERIFY(!f.vm->toastMessage());
        QSignalSpy failures(f.store.get(), &TVProfileStore::writeFailed);

        f.vm->library()->persistLibrary(0);
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 3000);
        const QString failure = f.store->lastWriteError()->description(NimbLanguage::en);
        QTRY_COMPARE(f.vm->toastMessageQml(), failure);
        QVERIFY(f.vm->toastIsError());
        QTest::qWait(NimbTVViewModel::toastHideMs + 500);
        QCOMPARE(f.vm->toastMessageQml(), failure); // no hide timer

        // Another toast has its time, then the failure is back.
        f.vm->showToast(QStringLiteral("Saved to Favorite Programs"));
        QCOMPARE(f.vm->toastMessageQml(), QStringLiteral("Saved to Favorite Programs"));
        QVERIFY(!f.vm->toastIsError());
        QTRY_COMPARE_WITH_TIMEOUT(f.vm->toastMessageQml(), failure, NimbTVViewModel::toastHideMs + 2000);
        QVERIFY(f.vm->toastIsError());

        // The same failure again does not push a toast on screen away.
        f.vm->showToast(QStringLiteral("Restarted from 00:00"));
        f.vm->library()->persistLibrary(0);
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 2, 3000);
        QCoreApplication::processEvents();
        QCOMPARE(f.vm->toastMessageQml(), QStringLiteral("Restarted from 00:00"));

        // A save that succeeds takes it away; later toasts hide as usual.
        QVERIFY(QFile::remove(blocker));
        f.vm->library()->persistLibrary(0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm->toastMessage() || f.vm->toastMessageQml() != failure,
                                 NimbTVViewModel::toastHideMs + 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm->toastMessage(), NimbTVViewModel::toastHideMs + 2000);
        QVERIFY(!f.store->lastWriteError());
        f.vm->showToast(QStringLiteral("Removed from Favorites"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm->toastMessage(), NimbTVViewModel::toastHideMs + 2000);
    }

    // A second window on a library another one holds says so at once and for
    // good, and its saves never reach the file.
    void secondWindowSaysItCannotSave_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << "en" << "NimbTV is already running; this window cannot save.";
        QTest::newRow("Turkish") << "tr" << "NimbTV zaten çalışıyor; bu pencere kaydedemez.";
    }
    void secondWindowSaysItCannotSave()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        NimbLanguage::setCurrent(*NimbLanguage::fromRawValue(language));
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("Mine"))}));
        Fixture first(path);
        Fixture second(path);
        QCOMPARE(names(second.vm->library()->channels()), QStringList{QStringLiteral("Mine")}); // it shows the library
        QTRY_COMPARE(second.vm->toastMessageQml(), message);
        QVERIFY(second.vm->toastIsError());
        QVERIFY(!first.vm->toastMessage());

        QSignalSpy refusals(second.store.get(), &TVProfileStore::writeFailed);
        second.vm->library()->writeBackActiveProfile([](TVProfile &p) { p.channels.append(channel(QStringLiteral("Lost"))); });
        QTRY_COMPARE_WITH_TIMEOUT(refusals.count(), 1, 3000);
        first.vm->library()->writeBackActiveProfile([](TVProfile &p) { p.channels.append(channel(QStringLiteral("Kept"))); });
        QVERIFY(first.store->flushSync());
        QCOMPARE(names(first.fileLibrary().profiles.first().channels), (QStringList{"Mine", "Kept"}));
        QTest::qWait(NimbTVViewModel::toastHideMs + 500);
        QCOMPARE(second.vm->toastMessageQml(), message);
    }

private:
    static QStringList names(const QList<TVChannel> &channels)
    {
        QStringList out;
        for (const TVChannel &c : channels)
            out << c.name;
        return out;
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelLibraryFile)
#include "tst_view_model_library_file.moc"
