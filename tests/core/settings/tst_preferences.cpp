/*
 * Checks that JsonPreferencesStore brings values back with their types, sets an unreadable file
 * aside, reports failed writes and survives being killed. Tests reopen the same path with a second
 * store, so that they see what reached the file and not what the first store holds in memory. The
 * program has two roles: started normally it runs the tests, and with --writer it changes
 * preferences without end. The crash test starts its own executable in that second role and kills
 * it, and both sides use payloadFor() to agree on what a whole state looks like.
 */
#include "core/platform/PlatformError.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "support/ChildKill.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The preferences file written by a process that is killed at random moments must always
// read back as one whole earlier state.
class TstPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows are values whose type plain JSON could lose or blur: text that looks like a number
    // or like JSON, an integer beyond 32 bits, and lists that are empty or hold an empty string.
    void typedValuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QVariant(false);
        QTest::newRow("int") << QVariant(58);
        QTest::newRow("large int") << QVariant(qint64(1765000000000));
        QTest::newRow("double") << QVariant(0.125);
        QTest::newRow("numeric text") << QVariant(QStringLiteral("42"));
        QTest::newRow("json text") << QVariant(QStringLiteral("{\"a\":[1,2]}"));
        QTest::newRow("unicode text") << QVariant(QStringLiteral("Ўзбек — so'm"));
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("12"), QString()});
        QTest::newRow("empty list") << QVariant(QStringList{});
    }

    void typedValuesRoundTrip()
    {
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        // The temporary store is destroyed at the end of this statement and writes what is
        // pending, so the next line reads a finished file.
        JsonPreferencesStore(path).setValue(QStringLiteral("k"), value);
        const QVariant back = JsonPreferencesStore(path).value(QStringLiteral("k"));
        // QVariant can treat equal numbers of different types as equal, so the type is compared on
        // its own.
        QCOMPARE(back.typeId(), value.typeId());
        QCOMPARE(back, value);
    }

    void removeAndAbsentKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        JsonPreferencesStore store(path);
        // An absent key gives an invalid QVariant, which differs from a stored empty value.
        QVERIFY(!store.value(QStringLiteral("missing")).isValid());
        store.setValue(QStringLiteral("a"), 1);
        store.remove(QStringLiteral("a"));
        store.remove(QStringLiteral("never there"));
        // The first store is still alive when the second one reads, so the write has to be waited
        // for here.
        store.flush();
        QVERIFY(!JsonPreferencesStore(path).contains(QStringLiteral("a")));
    }

    void unreadableFileIsKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The JSON stops in the middle of an object, like a file cut off while being written.
        f.write("{\"version\":1,\"values\":{\"lang\":{\"s\":\"ru\"");
        f.close();
        JsonPreferencesStore store(path);
        // A file that cannot be parsed gives an empty store instead of an error.
        QVERIFY(store.keys().isEmpty());
        store.setValue(QStringLiteral("lang"), QStringLiteral("en"));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("p.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
    }

    // A write runs after the change is held; when it fails the file keeps its last whole state, the
    // failure is reported on the store's thread, and the next change writes everything held.
    void failedWriteIsReportedAndMadeUpByTheNext()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        JsonPreferencesStore store(path);
        QStringList failures;
        store.setWriteFailureHandler([&failures](const QString &message) { failures << message; });
        store.setValue(QStringLiteral("a"), 1);
        // Makes sure p.json exists, as the removal below is itself checked.
        store.flush();
        // A folder where the temporary file must go makes the next write fail.
        QVERIFY(QFile::remove(path));
        // An empty folder now bears the very name of the preferences file, so the store cannot put
        // a file there.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("p.json")));
        store.setValue(QStringLiteral("a"), 2);
        // The new value is readable at once, whatever becomes of its write.
        QCOMPARE(store.value(QStringLiteral("a")), QVariant(2));
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.flush());
        // The handler is called through the event loop, which QTRY_COMPARE keeps running while it
        // waits.
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY(failures.first().startsWith(QStringLiteral("cannot write preferences")));

        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("p.json")));
        // Only b is changed here, yet the file must also gain a = 2 from the failed write, because
        // each write carries the whole state.
        store.setValue(QStringLiteral("b"), 3);
        store.flush();
        const JsonPreferencesStore reread(path);
        QCOMPARE(reread.value(QStringLiteral("a")), QVariant(2));
        QCOMPARE(reread.value(QStringLiteral("b")), QVariant(3));
        QCOMPARE(failures.size(), 1);
    }

    // Changes made faster than the disk takes them are gathered: the file ends with the last state.
    void burstEndsWithTheLastState()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        {
            // No flush() is called: the inner block ends the store's life, and the value 500 must
            // be in the file after that.
            JsonPreferencesStore store(path);
            for (int n = 1; n <= 500; ++n)
                store.setValue(QStringLiteral("n"), n);
        } // the destructor writes what is pending
        QCOMPARE(JsonPreferencesStore(path).value(QStringLiteral("n")), QVariant(500));
    }

    // Each round starts a writer on the same file, kills it after a random wait and checks what is
    // left. The next writer goes on from that state, so the counter may stand still between rounds
    // but never fall.
    void crashDuringWritesLeavesAWholeState()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        // Below any counter the writer can store, so the first comparison passes.
        int last = -1;
        for (int round = 0; round < 25; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--writer"), path});
            child.start();
            QVERIFY(child.waitForStarted());
            // The wait varies so that the kills land at different points of a write.
            QTest::qWait(int(testRandom().bounded(20, 120)));
            const ChildEnd end = killChild(child);
            // The writer loops for ever, so an end by any other cause means that the round tested
            // nothing.
            QVERIFY2(end.killed, qPrintable(end.describe()));

            // Opened before the folder is searched, because it is the store that sets an
            // unreadable file aside.
            JsonPreferencesStore store(path);
            const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("p.json.unreadable-*")});
            QVERIFY2(aside.isEmpty(), "a killed writer left a file that cannot be read");
            // The writer may be killed before its first counter reaches the file; there is then
            // nothing to compare.
            if (!store.contains(QStringLiteral("counter")))
                continue;
            const int counter = store.value(QStringLiteral("counter")).toInt();
            // The writer stores the payload of n, then n: a kill between them leaves the
            // payload one ahead, never anything else.
            const QString payload = store.value(QStringLiteral("payload")).toString();
            // With counter 7 the payload must be that of 7 or of 8.
            QVERIFY(payload == payloadFor(counter) || payload == payloadFor(counter + 1));
            QVERIFY(counter >= last);
            last = counter;
        }
        // Fails if every round was skipped above, which would otherwise look like success.
        QVERIFY(last > 0);
    }

public:
    // Gives 2000 equal letters and then the number: n = 27 yields 2000 times "b" and "27". The
    // letters repeat every 26 steps, so the number is what tells 1 from 27. Public and static
    // because main() uses it too.
    static QString payloadFor(int n) { return QString(2000, QChar(u'a' + n % 26)) + QString::number(n); }
};

int main(int argc, char **argv)
{
    // Tested before QTest sees the arguments, as --writer is not one of its options.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        JsonPreferencesStore store(QString::fromLocal8Bit(argv[2]));
        // Resumes from the last saved counter; an absent one reads as 0, so the first value
        // written is 1.
        int n = store.value(QStringLiteral("counter")).toInt();
        for (;;) {
            ++n;
            // The payload must be set before the counter: the crash test accepts a payload one
            // ahead, not one behind.
            store.setValue(QStringLiteral("payload"), TstPreferences::payloadFor(n));
            store.setValue(QStringLiteral("counter"), n);
        }
    }
    QCoreApplication app(argc, argv);
    TstPreferences test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferences.moc"
