// The Debian packages as an administrator gets them: cpack builds brontide and quenby
// from this build into a folder of the test's own, dpkg-deb shows what each declares
// and holds, and the programs run from a temporary root the packages are unpacked
// into. The packaged service unit passes systemd's own checks: verify says nothing,
// and the offline security review rates its exposure below 4. -regserver beside the
// packaged units refuses; elsewhere it writes units as confined as the packaged ones.
// lintian finds no error in either package.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// What one child process left behind. The exit code means something only when finished is true,
// because QProcess defines it for a normal exit alone; that is why most callers test both
// together.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    // Standard output first, then standard error, not in the order they were written. Callers use
    // it as the failure message, and also to require complete silence, since a warning on either
    // stream makes it non-empty.
    QString text() const { return out + err; }
};

// Runs one program to its end and blocks meanwhile. It fails no test itself: a failed start, a
// timeout and a crash come back as finished == false, and the caller decides what that means. The
// default limit is a minute; cpack and lintian pass longer ones.
Outcome run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The installed programs must find what they need in the root they were unpacked to.
    for (const char *name : {"BRONTIDE_PACKAGING_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // Untranslated messages in UTF-8. The tests search tool output for English text such as
    // "Overall exposure level", and the Chinese messages of the programs are decoded with fromUtf8
    // below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The child sees end of file on its standard input, so a program that asks a question cannot
    // hang until the timeout.
    process.closeWriteChannel();
    Outcome outcome;
    // waitForFinished is false when the program could not start or ran out of time; the exit
    // status then rules out a crash. All three cases end up in the one flag.
    outcome.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    // Only a timeout leaves the process running here. It is killed and waited for, so that nothing
    // goes on writing into the work folder and the output so far can still be read below.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers
// therefore look for text that must be present before they rely on text being absent.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Used twice: contents_data() expects one icon file per size in the package, and
// desktopEntryAndIcons() opens each. A size added here must also be installed by the package, or
// both tests fail.
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
} // namespace

// Qt Test calls the private slots in the order declared, with initTestCase() first; a slot ending
// in _data supplies the rows for the slot of the same name. initTestCase() fills m_debs and
// m_root, which the other slots only read. Tests that write use their own names under m_work, so
// one does not find another's files.
class tst_Packages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void contents_data();
    void contents();
    void serverKeepsSettingsAndCreatesItsUser();
    void installedProgramsRun_data();
    void installedProgramsRun();
    void regserverBesidePackagedUnitsRefuses();
    void regserverKeepsTheConfinement();
    void unregserverChecksFirst();
    void installedDefaultDatabase();
    void lintianFindsNoError();
    void desktopEntryAndIcons();
    void manualPages();
    void serviceUnitPassesSystemdChecks();

private:
    // value() gives an empty path for a package that was not built and leaves the map unchanged,
    // so this can stay const.
    QString deb(const QString &package) const { return m_debs.value(package); }
    // Takes the path as it would be on an installed system, which must begin with a slash. mid(1)
    // drops that slash: "/usr/bin/Quenby" becomes "usr/bin/Quenby" under the root. With the slash
    // kept, QDir::filePath would return the absolute path unchanged and the tests would look at
    // the host's own files.
    QString installed(const QString &path) const { return m_root.filePath(path.mid(1)); }
    // Copies a unit into a folder of its own with ExecStart pointing into the unpacked
    // root, so systemd-analyze finds the program; returns the copy's path.
    QString unitCopyRunningFromRoot(const QString &unitPath, const QString &folder) const;
    // The systemd-analyze program when it works here, else empty with the reason in
    // m_analyzeMissing.
    QString systemdAnalyze();

    // Holds the packages, the unpacked root and every file the tests write; the destructor removes
    // it all.
    QTemporaryDir m_work;
    // Stands for the current directory until initTestCase() points it into m_work, so installed()
    // is of no use before that.
    QDir m_root;
    QMap<QString, QString> m_debs; // package name -> .deb file
    QString m_analyzeMissing;
};

// Builds both packages once and unpacks them for all the tests. A skip or failure in this slot
// keeps Qt Test from running the others, so they need not check that the packages exist.
void tst_Packages::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(m_work.isValid());
    const QString out = m_work.filePath(QStringLiteral("packages"));
    // -B sends the packages to a folder of this run, so packages left in the build tree by an
    // earlier cpack are not picked up. Ten minutes are allowed, as compression and the dependency
    // search take far longer than the other commands.
    const Outcome cpack = run(QStringLiteral(CPACK_PATH),
                              {QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake"),
                               QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out},
                              600000);
    QVERIFY2(cpack.finished && cpack.exitCode == 0, qPrintable(cpack.text()));
    for (const QString &package : {QStringLiteral("brontide"), QStringLiteral("quenby")}) {
        // Debian file names are name_version_architecture.deb. The underscore in the pattern ends
        // the name, so a package called brontide-something would not count as brontide.
        const QStringList found = QDir(out).entryList({package + QStringLiteral("_*.deb")}, QDir::Files);
        QVERIFY2(found.size() == 1, qPrintable(package + QStringLiteral(": ") + QDir(out).entryList().join(u' ')));
        m_debs.insert(package, QDir(out).filePath(found.first()));
    }
    // Both packages go into the same root, as on a machine that has both installed.
    m_root.setPath(m_work.filePath(QStringLiteral("root")));
    for (const QString &file : std::as_const(m_debs)) {
        // -x only extracts files. The maintainer scripts do not run, so no root rights are needed,
        // and neither the service's user nor its state folder comes into being.
        const Outcome unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), file, m_root.path()});
        QVERIFY2(unpack.finished && unpack.exitCode == 0, qPrintable(unpack.text()));
    }
}

// One row per package and control field. The expected column is a regular expression, so literal
// text with special characters in it has to be escaped.
void tst_Packages::controlFields_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // a pattern the whole field must match

    // The packages hold compiled programs, so they must carry the architecture of the building
    // machine and not "all".
    const QString architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    for (const QString &package : {QStringLiteral("brontide"), QStringLiteral("quenby")}) {
        const QByteArray tag = package.toUtf8();
        QTest::newRow(tag + " Package") << package << QStringLiteral("Package") << package;
        // Escaped because a dot in a pattern matches any character: an unescaped 1.2 would also
        // accept 1x2.
        QTest::newRow(tag + " Version") << package << QStringLiteral("Version")
                                        << QRegularExpression::escape(QStringLiteral(SALES_VERSION));
        QTest::newRow(tag + " Architecture") << package << QStringLiteral("Architecture") << architecture;
        // A name, a space, then an address in angle brackets whose domain has a dot and ends in
        // lowercase letters. The lookahead (?!localhost) turns down an address made up from the
        // building machine.
        QTest::newRow(tag + " Maintainer") << package << QStringLiteral("Maintainer")
                                           << QStringLiteral(".+ <[^<>@ ]+@(?!localhost)[^<> ]+\\.[a-z]+>");
        QTest::newRow(tag + " Priority") << package << QStringLiteral("Priority") << QStringLiteral("optional");
    }
    // Depends: what the programs link, found by dpkg-shlibdeps; the user tools of the
    // server's postinst; what the client's windows need to show at all; Qt's own Chinese
    // texts for both programs' dialogs.
    QTest::newRow("brontide Section") << QStringLiteral("brontide") << QStringLiteral("Section") << QStringLiteral("net");
    // Each (?=.*…) looks ahead from the start of the field, so the packages may come in any order;
    // the closing .* then takes in the whole field, as the anchored match requires. Where " \(>="
    // follows a name, the dependency must also state a minimum version.
    QTest::newRow("brontide Depends")
        << QStringLiteral("brontide") << QStringLiteral("Depends")
        << QStringLiteral("(?=.*\\badduser\\b)(?=.*\\binit-system-helpers\\b)(?=.*\\bqt6-translations-l10n\\b)(?=.*\\blibsystemd0\\b)(?=.*\\blibsqlite3-0 \\(>=)(?=.*\\blibqt6core6 \\(>=)"
                          "(?=.*\\blibsodium23 \\(>=)(?=.*\\blibpq5 \\(>=)(?=.*\\blibc6 \\(>=).*");
    // The first line must be exactly this summary. After the line break (?s) lets the dot match
    // newlines too, so brontide.socket may be named on any line of the long description.
    QTest::newRow("brontide Description")
        << QStringLiteral("brontide") << QStringLiteral("Description") << QStringLiteral("销售数据库的 TCP 应用服务器（三层销售系统）\\n(?s).*brontide\\.socket.*");
    QTest::newRow("quenby Section") << QStringLiteral("quenby") << QStringLiteral("Section") << QStringLiteral("misc");
    // The two (?!…) parts work the other way round: the client must not depend on SQLite or
    // libsystemd, which belong to the server. The bar between the fonts is escaped, as it is
    // Debian's sign for alternatives here and not the pattern's.
    QTest::newRow("quenby Depends")
        << QStringLiteral("quenby") << QStringLiteral("Depends")
        << QStringLiteral("(?=.*\\bqt6-qpa-plugins\\b)(?=.*\\bqt6-translations-l10n\\b)(?=.*\\bfonts-wqy-microhei \\| fonts-noto-cjk\\b)(?=.*\\blibqt6widgets6 \\(>=)(?=.*\\blibqt6network6 \\(>=)(?=.*\\blibqt6printsupport6 \\(>=)"
                          "(?=.*\\blibc6 \\(>=)(?!.*\\blibsqlite3-0\\b)(?!.*\\blibsystemd0\\b).*");
    QTest::newRow("quenby Description")
        << QStringLiteral("quenby") << QStringLiteral("Description") << QStringLiteral("三层销售系统的 Qt 桌面客户端\\n(?s).*quenby-cli.*");
}

void tst_Packages::controlFields()
{
    QFETCH(QString, package);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // Asked for a single field, dpkg-deb prints its value without the field name.
    const Outcome shown = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb(package), field});
    QVERIFY2(shown.finished && shown.exitCode == 0, qPrintable(shown.text()));
    const QString value = shown.out.trimmed();
    // Anchored at both ends, so "net" does not accept "network".
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected));
    // A pattern with a mistake in it would match nothing and look like a wrong field; this tells
    // the two apart.
    QVERIFY(pattern.isValid());
    QVERIFY2(pattern.match(value).hasMatch(), qPrintable(field + QStringLiteral(": ") + value));
}

// The lists are complete in both directions: contents() fails on a missing file and on an extra
// one. The units are listed twice for the server, once where systemd loads them and once under
// /usr/share/brontide, where they are the templates of -regserver.
void tst_Packages::contents_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("files"); // every file the package holds, nothing else

    QTest::newRow("brontide") << QStringLiteral("brontide")
                              << QStringList{QStringLiteral("/etc/brontide/brontide.conf"),
                                             QStringLiteral("/usr/bin/Brontide"),
                                             QStringLiteral("/usr/lib/systemd/system/brontide.service"),
                                             QStringLiteral("/usr/lib/systemd/system/brontide.socket"),
                                             QStringLiteral("/usr/share/brontide/brontide-confinement.conf"),
                                             QStringLiteral("/usr/share/brontide/brontide.service"),
                                             QStringLiteral("/usr/share/brontide/brontide.socket"),
                                             QStringLiteral("/usr/share/doc/brontide/changelog.gz"),
                                             QStringLiteral("/usr/share/doc/brontide/copyright"),
                                             QStringLiteral("/usr/share/man/man1/Brontide.1.gz")};
    // Seven fixed files; the loops below add 8 icons and 14 manual files, 29 in all.
    QStringList client{QStringLiteral("/usr/bin/Quenby"), QStringLiteral("/usr/bin/quenby-cli"),
                       QStringLiteral("/usr/share/applications/quenby.desktop"),
                       QStringLiteral("/usr/share/doc/quenby/changelog.gz"), QStringLiteral("/usr/share/doc/quenby/copyright"),
                       QStringLiteral("/usr/share/man/man1/Quenby.1.gz"),
                       QStringLiteral("/usr/share/man/man1/quenby-cli.1.gz")};
    // One arg() call fills both places of %1, so 16 gives 16x16.
    for (int size : kIconSizes)
        client << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/quenby.png").arg(size);
    // The operator manual, for a browser (the program carries its own copy).
    for (const char *page : {"index.html", "login.html", "main.html", "password.html", "chfl.html", "ch.html",
                             "kh.html", "lookup.html", "invoice.html", "list.html", "summary.html", "print.html",
                             "messages.html", "manual.css"})
        client << QStringLiteral("/usr/share/doc/quenby/manual/") + QLatin1String(page);
    QTest::newRow("quenby") << QStringLiteral("quenby") << client;
}

// Reads the listing of the package itself and not the unpacked root, because unpacking as an
// ordinary user loses the recorded owners.
void tst_Packages::contents()
{
    QFETCH(QString, package);
    QFETCH(QStringList, files);
    const Outcome listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb(package)});
    QVERIFY2(listing.finished && listing.exitCode == 0, qPrintable(listing.text()));
    QStringList held;
    QStringList executables;
    for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts)) {
        // A line has the permissions, owner/group, size, date, time and path, so the path is
        // column 5. Splitting at spaces would cut a path that contains one; the expected lists
        // have none.
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 6, qPrintable(line));
        // Directories are left out, as the expected lists name only files. Their owners are
        // therefore not compared either.
        if (columns.first().startsWith(u'd'))
            continue;
        // Files owned by the building user would belong to whatever account has that number on the
        // target machine.
        QVERIFY2(columns.at(1) == QStringLiteral("root/root"), qPrintable(line));
        const QString path = columns.at(5).mid(1); // ./usr/bin/x -> /usr/bin/x
        held << path;
        // An x for the owner, the group or others is enough. A symbolic link would count as well,
        // since its permissions read lrwxrwxrwx.
        if (columns.first().contains(u'x'))
            executables << path;
    }
    held.sort();
    // Sorting files here also puts the programs picked from it below in order, so only executables
    // needs a sort of its own.
    files.sort();
    QCOMPARE(held, files);
    QStringList programs;
    for (const QString &file : std::as_const(files))
        if (file.startsWith(QStringLiteral("/usr/bin/")))
            programs << file;
    executables.sort();
    // This holds both ways: each file in /usr/bin is executable, and nothing outside it is.
    QCOMPARE(executables, programs);
}

// Checks the two things an upgrade or a first start of the server relies on: the settings file
// with its shipped values, and the order of steps in postinst. The script is read and parsed but
// not run.
void tst_Packages::serverKeepsSettingsAndCreatesItsUser()
{
    // The settings file is a conffile: an upgrade keeps what the administrator changed.
    const Outcome conffiles = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), deb(QStringLiteral("brontide")),
                                                               QStringLiteral("conffiles")});
    QVERIFY2(conffiles.exitCode == 0, qPrintable(conffiles.text()));
    // Given a name after the package, --info prints that control file as it is. The comparison is
    // exact, so a second conffile would fail it.
    QCOMPARE(conffiles.out.trimmed(), QStringLiteral("/etc/brontide/brontide.conf"));
    // Read the way the server reads it: an INI file with a [server] group.
    QSettings settings(installed(QStringLiteral("/etc/brontide/brontide.conf")), QSettings::IniFormat);
    QCOMPARE(settings.status(), QSettings::NoError);
    settings.beginGroup(QStringLiteral("server"));
    // The full list of keys, in alphabetical order. A setting added to the shipped file has to be
    // added here too.
    QCOMPARE(settings.childKeys(), (QStringList{QStringLiteral("database"), QStringLiteral("listen"), QStringLiteral("log-level"),
                                                QStringLiteral("port"), QStringLiteral("statement-timeout")}));
    QCOMPARE(settings.value(QStringLiteral("database")).toString(), QStringLiteral("/var/lib/brontide/sale.db"));
    QCOMPARE(settings.value(QStringLiteral("port")).toString(), QStringLiteral("211"));
    QCOMPARE(settings.value(QStringLiteral("listen")).toString(), QStringLiteral("any"));
    QCOMPARE(settings.value(QStringLiteral("log-level")).toString(), QStringLiteral("info"));
    QCOMPARE(settings.value(QStringLiteral("statement-timeout")).toString(), QStringLiteral("30"));
    settings.endGroup();
    // Back at the top level, [server] must be the only group and no key may stand outside it,
    // where a reader of that group would not see it.
    QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("server")});
    QVERIFY(settings.childKeys().isEmpty());

    // postinst creates the service's user and its state folder before anything starts.
    const Outcome postinst = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), deb(QStringLiteral("brontide")),
                                                              QStringLiteral("postinst")});
    QVERIFY2(postinst.exitCode == 0, qPrintable(postinst.text()));
    // The folder exists before adduser is given it as the home, so adduser has nothing
    // to warn about; then it goes to the new user.
    const qsizetype folder = postinst.out.indexOf(QStringLiteral("install -d -m 0750 /var/lib/brontide\n"));
    const qsizetype user = postinst.out.indexOf(QStringLiteral("adduser --system --group"));
    const qsizetype owner = postinst.out.indexOf(QStringLiteral("install -d -o brontide -g brontide -m 0750 /var/lib/brontide"));
    // indexOf gives -1 for a command that is missing. Because each position must be greater than
    // the one before and the first at least 0, this one condition covers both presence and order.
    QVERIFY2(folder >= 0 && user > folder && owner > user, qPrintable(postinst.out));
    // -n makes the shell parse the script without executing it, so no user or folder is created on
    // the testing machine.
    const Outcome syntax = run(QStringLiteral("sh"), {QStringLiteral("-n"), QStringLiteral("-c"), postinst.out});
    QVERIFY2(syntax.exitCode == 0, qPrintable(syntax.text()));
}

void tst_Packages::installedProgramsRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("Brontide") << QStringLiteral("/usr/bin/Brontide") << QStringLiteral("Brontide");
    QTest::newRow("Quenby") << QStringLiteral("/usr/bin/Quenby") << QStringLiteral("Quenby");
    QTest::newRow("quenby-cli") << QStringLiteral("/usr/bin/quenby-cli") << QStringLiteral("quenby-cli");
}

// The output must be the name, a space, the version and a newline, with nothing more on standard
// output. run() has removed the display variables, so Quenby too must answer without a display.
void tst_Packages::installedProgramsRun()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Outcome version = run(installed(program), {QStringLiteral("--version")});
    QVERIFY2(version.finished && version.exitCode == 0, qPrintable(version.text()));
    QCOMPARE(version.out, name + QStringLiteral(" " SALES_VERSION "\n"));
}

void tst_Packages::regserverBesidePackagedUnitsRefuses()
{
    // As root, -regserver of the installed program would write system units that take
    // the place of the package's in /etc: it refuses, names them and writes nothing.
    QStringList command{installed(QStringLiteral("/usr/bin/Brontide"))};
    // An ordinary user gets a user namespace in which its own id is mapped to 0. The program then
    // sees itself as root while its real rights stay those of the user.
    if (::geteuid() != 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("needs root, or unshare to act as root in a user namespace");
        // The -- ends the options of unshare, so that -regserver and what follows reach the
        // program.
        command = QStringList{QStringLiteral("unshare"), QStringLiteral("--map-root-user"), QStringLiteral("--")} + command;
    }
    // Deliberately not created: the last check wants it still absent, which shows that the refusal
    // comes before even the folder is made.
    const QString units = m_work.filePath(QStringLiteral("etc-systemd-system"));
    const Outcome reg = run(command.first(), command.mid(1) + QStringList{QStringLiteral("-regserver"), QStringLiteral("--unit-dir"), units,
                                                                         QStringLiteral("--database"), m_work.filePath(QStringLiteral("r.db"))});
    // unshare can also end with 1 when it fails itself. The checks of the message below make sure
    // that it was the program that refused.
    QVERIFY2(reg.finished && reg.exitCode == 1, qPrintable(reg.text()));
    for (const QString &unit : {QStringLiteral("/usr/lib/systemd/system/brontide.service"),
                                QStringLiteral("/usr/lib/systemd/system/brontide.socket")})
        QVERIFY2(reg.err.contains(QDir::cleanPath(installed(unit))), qPrintable(reg.err));
    QVERIFY2(reg.err.contains(QStringLiteral("什么也没有改动")), qPrintable(reg.err));
    QVERIFY(!QFileInfo::exists(units));
}

// Runs the same command as root or as an ordinary user and expects different units: with the
// service's user and confinement in the first case, without them in the second. The later systemd
// checks are skipped where systemd-analyze cannot work, but only after the text of the units has
// been checked.
void tst_Packages::regserverKeepsTheConfinement()
{
    // The program and its templates copied by hand, without the package's units: as
    // root -regserver writes system units with the packaged service's user and
    // confinement, writing only the database's folder.
    const QDir byHand(m_work.filePath(QStringLiteral("by-hand")));
    // bin and share/brontide lie side by side as they do under /usr, and run() has removed
    // BRONTIDE_PACKAGING_DIR, so the program has to find the templates from this layout.
    QVERIFY(QDir().mkpath(byHand.filePath(QStringLiteral("bin"))) && QDir().mkpath(byHand.filePath(QStringLiteral("share/brontide"))));
    const QString program = byHand.filePath(QStringLiteral("bin/Brontide"));
    // QFile::copy takes over the permissions, so the copy stays executable.
    QVERIFY(QFile::copy(installed(QStringLiteral("/usr/bin/Brontide")), program));
    for (const QString &name : QDir(installed(QStringLiteral("/usr/share/brontide"))).entryList(QDir::Files))
        QVERIFY(QFile::copy(installed(QStringLiteral("/usr/share/brontide/") + name),
                            byHand.filePath(QStringLiteral("share/brontide/") + name)));
    const QString units = m_work.filePath(QStringLiteral("regserver-units"));
    // The space is there to test quoting: unquoted, systemd would split ExecStart and
    // ReadWritePaths at it. The test does not create this folder; writing the units must succeed
    // without it.
    const QString database = QStringLiteral("/srv/sales data/sale.db");
    const Outcome reg = run(program, {QStringLiteral("-regserver"), QStringLiteral("--unit-dir"), units, QStringLiteral("--database"),
                                      database, QStringLiteral("--port"), QStringLiteral("2110")});
    QVERIFY2(reg.finished && reg.exitCode == 0, qPrintable(reg.text()));
    const QString service = readText(QDir(units).filePath(QStringLiteral("brontide.service")));
    QVERIFY2(service.contains(QStringLiteral("\nExecStart=\"%1\" -automation --database \"%2\"\n").arg(program, database)),
             qPrintable(service));
    // A placeholder left over from the template would mean that a value was not filled in.
    QVERIFY2(!service.contains(QStringLiteral("@BRONTIDE_")), qPrintable(service));
    QVERIFY(readText(QDir(units).filePath(QStringLiteral("brontide.socket"))).contains(QStringLiteral("\nListenStream=2110\n")));
    const bool systemUnits = ::geteuid() == 0;
    // The comparison with systemUnits turns the check round: as root each line must be there,
    // otherwise none may be. The newlines on both sides ask for a whole line, so
    // "CapabilityBoundingSet=" matches only with nothing after it, which is how systemd is told to
    // grant no capabilities.
    for (const QString &line : {QStringLiteral("User=brontide"), QStringLiteral("ProtectSystem=strict"), QStringLiteral("ProtectHome=yes"),
                                QStringLiteral("PrivateTmp=yes"), QStringLiteral("CapabilityBoundingSet="),
                                QStringLiteral("ReadWritePaths=\"/srv/sales data\"")})
        QVERIFY2(service.contains(u'\n' + line + u'\n') == systemUnits, qPrintable(line + u'\n' + service));
    QVERIFY(service.contains(QStringLiteral("\nNoNewPrivileges=yes\n"))); // user units too

    // Units systemd takes without a word, as well confined as the packaged ones.
    const QString analyze = systemdAnalyze();
    if (analyze.isEmpty())
        QSKIP(qPrintable(m_analyzeMissing));
    for (const QString &unit : {QStringLiteral("brontide.service"), QStringLiteral("brontide.socket")}) {
        // --man=no keeps verify from looking up the manual pages named in the unit, which are not
        // installed on the testing machine. Silence is required besides exit code 0, because a
        // warning alone may leave the code at 0.
        const Outcome verify = run(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"), QDir(units).filePath(unit)});
        QVERIFY2(verify.finished && verify.exitCode == 0 && verify.text().trimmed().isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(unit, verify.text())));
    }
    // Units written for an ordinary user lack the confinement lines, so the exposure limit applies
    // only to those written as root.
    if (!systemUnits)
        return;
    // --offline=yes rates the file itself, so the unit need not be loaded and no service manager
    // has to be running.
    const Outcome security = run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=yes"), QStringLiteral("--no-pager"),
                                           QDir(units).filePath(QStringLiteral("brontide.service"))});
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for brontide\\.service: (\\d+\\.\\d)")).match(security.out);
    QVERIFY2(level.hasMatch(), qPrintable(security.text()));
    qInfo("systemd-analyze security of the -regserver unit: exposure %s", qPrintable(level.captured(1)));
    // The limit is exclusive: 3.9 passes and 4.0 fails.
    QVERIFY2(level.captured(1).toDouble() < 4.0, qPrintable(security.out));
}

void tst_Packages::unregserverChecksFirst()
{
    // While systemd still has the socket enabled, -unregserver removes nothing and
    // says what to run first; once it is disabled, it removes both units.
    const QString units = m_work.filePath(QStringLiteral("unregserver-units"));
    // mkpath creates the unit folder along with the subfolder. Enabling a socket wanted by
    // sockets.target puts a link into this one.
    QVERIFY(QDir().mkpath(units + QStringLiteral("/sockets.target.wants")));
    for (const QString &unit : {QStringLiteral("brontide.service"), QStringLiteral("brontide.socket")}) {
        QFile file(QDir(units).filePath(unit));
        // The file is closed at the end of each pass, so both units are on disk before the program
        // looks at them.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[Unit]\n") > 0);
    }
    const QString wanted = units + QStringLiteral("/sockets.target.wants/brontide.socket");
    // The same link that systemctl enable would make, built by hand so that the test needs no
    // running systemd.
    QVERIFY(QFile::link(QDir(units).filePath(QStringLiteral("brontide.socket")), wanted));
    const QString program = installed(QStringLiteral("/usr/bin/Brontide"));
    const Outcome refused = run(program, {QStringLiteral("-unregserver"), QStringLiteral("--unit-dir"), units});
    QVERIFY2(refused.finished && refused.exitCode == 1, qPrintable(refused.text()));
    QVERIFY2(refused.err.contains(QStringLiteral("brontide.socket 仍处于启用状态")) && refused.err.contains(QStringLiteral("disable --now")),
             qPrintable(refused.err));
    QVERIFY(QFileInfo::exists(QDir(units).filePath(QStringLiteral("brontide.service"))));
    QVERIFY(QFileInfo::exists(QDir(units).filePath(QStringLiteral("brontide.socket"))));

    // Removes the link and not the unit it points to, which leaves the folder as systemctl disable
    // would.
    QVERIFY(QFile::remove(wanted));
    const Outcome removed = run(program, {QStringLiteral("-unregserver"), QStringLiteral("--unit-dir"), units});
    QVERIFY2(removed.finished && removed.exitCode == 0, qPrintable(removed.text()));
    // Only files are counted; the now empty sockets.target.wants folder may stay.
    QCOMPARE(QDir(units).entryList(QDir::Files), QStringList());
}

// Lets a backup fail on purpose: the error names the database the program chose, which shows the
// default without writing to a system folder. A real database at that path would make the backup
// succeed, hence the skip.
void tst_Packages::installedDefaultDatabase()
{
    // Installed, the database is the state folder's, not one beside /usr/bin.
    if (QFileInfo::exists(QStringLiteral("/var/lib/brontide/sale.db")))
        QSKIP("this machine has a /var/lib/brontide/sale.db of its own");
    // An empty settings file names no database, so the built-in default applies, whatever a
    // settings file on this machine may say.
    const QString empty = m_work.filePath(QStringLiteral("empty.conf"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Outcome backup = run(installed(QStringLiteral("/usr/bin/Brontide")),
                               {QStringLiteral("--config"), empty, QStringLiteral("--backup"), m_work.filePath(QStringLiteral("b.db"))});
    QVERIFY2(backup.finished && backup.exitCode == 1, qPrintable(backup.text()));
    QVERIFY2(backup.err.contains(QStringLiteral("“/var/lib/brontide/sale.db”不存在")), qPrintable(backup.err));
}

void tst_Packages::lintianFindsNoError()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    // A missing lintian fails the test instead of skipping it, unlike a missing systemd-analyze.
    QVERIFY2(!lintian.isEmpty(), "lintian is missing (from scripts/install-deps.sh)");
    for (const QString &package : {QStringLiteral("brontide"), QStringLiteral("quenby")}) {
        // A limit of 0 shows every occurrence of a tag instead of the first few, so the log below
        // is complete.
        const Outcome checked = run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), QStringLiteral("--tag-display-limit"), QStringLiteral("0"),
                                              deb(package)},
                                    300000);
        QVERIFY2(checked.finished, qPrintable(package));
        qInfo("lintian %s:\n%s", qPrintable(package), qPrintable(checked.text()));
        // Warnings appear in the log but do not fail the test. The search for lines starting with
        // "E: " stands beside the exit code; the multiline option lets ^ match at each line and
        // not just at the start of the output.
        QVERIFY2(checked.exitCode == 0 && !checked.out.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
                 qPrintable(checked.text()));
    }
}

void tst_Packages::desktopEntryAndIcons()
{
    const QString entry = readText(installed(QStringLiteral("/usr/share/applications/quenby.desktop")));
    QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // Each pattern includes the line breaks around it, so the key must have exactly this value:
    // Exec=Quenby with an argument would not match.
    for (const QString &line : {QStringLiteral("\nType=Application\n"), QStringLiteral("\nExec=Quenby\n"),
                                QStringLiteral("\nIcon=quenby\n"), QStringLiteral("\nTerminal=false\n")})
        QVERIFY2(entry.contains(line), qPrintable(line));
    // Name and Comment in Chinese.
    const QRegularExpression chinese(QStringLiteral("\\n(Name|Comment)=[^\\n]*\\p{Han}"));
    // Counts the lines whose value contains a Chinese character. The = must follow the key
    // directly, so a translated key such as Name[zh_CN] does not count: the default texts
    // themselves must be Chinese.
    int chineseKeys = 0;
    for (auto it = chinese.globalMatch(entry); it.hasNext(); it.next())
        ++chineseKeys;
    QCOMPARE(chineseKeys, 2);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (desktop-file-utils, from scripts/install-deps.sh)");
    const Outcome valid = run(validator, {installed(QStringLiteral("/usr/share/applications/quenby.desktop"))});
    QVERIFY2(valid.finished && valid.exitCode == 0 && valid.text().trimmed().isEmpty(), qPrintable(valid.text()));

    for (int size : kIconSizes) {
        const QImage icon(installed(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/quenby.png").arg(size)));
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(size)));
        // The real size of the picture must agree with the folder it lies in; desktops choose the
        // file by the folder's name.
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        // Drawn, not empty: some pixels opaque, the corners transparent.
        int opaque = 0;
        // The comparison yields 0 or 1, so this counts the fully opaque pixels.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                opaque += qAlpha(icon.pixel(x, y)) == 255;
        // More than an eighth of the area: for size 16 that is 256 / 8 = 32, so at least 33
        // pixels.
        QVERIFY2(opaque > size * size / 8, qPrintable(QString::number(size)));
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }
}

// Holds the manual pages against the programs: the options are read from --help, so a new option
// fails this test until its page describes it.
void tst_Packages::manualPages()
{
    for (const QString &program : {QStringLiteral("Brontide"), QStringLiteral("Quenby"), QStringLiteral("quenby-cli")}) {
        const QString page = installed(QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(program));
        const Outcome text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
        QVERIFY2(text.exitCode == 0, qPrintable(text.text()));
        // The title is the program's name in capitals, as in "QUENBY-CLI". Its hyphen is plain
        // here, unlike those in the option names below.
        QVERIFY2(text.out.startsWith(QStringLiteral(".TH %1 1 ").arg(program.toUpper())), qPrintable(program));
        // Every option the program's --help names is described.
        const Outcome help = run(installed(QStringLiteral("/usr/bin/") + program), {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // Takes the first option on each indented line: from "  -x, --example" only -x is
        // captured. Options with capitals or digits are matched only up to that character, or not
        // at all.
        const QRegularExpression option(QStringLiteral("^\\s+(-{1,2}[a-z][a-z-]*)"), QRegularExpression::MultilineOption);
        int options = 0;
        for (auto it = option.globalMatch(help.out); it.hasNext(); ++options) {
            const QString name = it.next().captured(1);
            QString escaped = name;
            // Manual pages write a literal minus as \-, so --unit-dir is looked for as
            // \-\-unit\-dir.
            escaped.replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(text.out.contains(escaped), qPrintable(program + QStringLiteral(": ") + name));
        }
        // If the layout of the help changed so that the pattern found nothing, the loop would pass
        // without checking a thing; this stops that.
        QVERIFY2(options >= 2, qPrintable(help.out));
    }
}

// Returns an empty string when the copy cannot be written. The file name is kept because systemd
// takes a unit's type from the suffix and pairs a socket with the service of the same name.
QString tst_Packages::unitCopyRunningFromRoot(const QString &unitPath, const QString &folder) const
{
    QString text = readText(unitPath);
    // With the root at /tmp/r, "ExecStart=/usr/bin/Brontide" becomes
    // "ExecStart=/tmp/r/usr/bin/Brontide". The text of a unit without such a line, like the
    // socket, passes through unchanged.
    text.replace(QStringLiteral("\nExecStart=/usr/bin/"), QStringLiteral("\nExecStart=%1/usr/bin/").arg(m_root.path()));
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(QFileInfo(unitPath).fileName());
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    return copy;
}

// Finding the program is not enough, so it is tried on a small unit first. Without that, an
// environment where it cannot work would look like a fault in the packaged units. Callers skip on
// an empty result, and each path that returns one sets m_analyzeMissing first.
QString tst_Packages::systemdAnalyze()
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        m_analyzeMissing = QStringLiteral("systemd-analyze is not installed (package systemd, from scripts/install-deps.sh)");
        return {};
    }
    // A unit that cannot be wrong: when even it fails, systemd-analyze cannot work here.
    const QString probeFolder = m_work.filePath(QStringLiteral("probe"));
    QDir().mkpath(probeFolder);
    const QString probePath = QDir(probeFolder).filePath(QStringLiteral("probe.service"));
    QFile probeFile(probePath);
    if (!probeFile.open(QIODevice::WriteOnly) || probeFile.write("[Service]\nExecStart=/bin/true\n") < 0) {
        m_analyzeMissing = QStringLiteral("cannot write %1").arg(probePath);
        return {};
    }
    // Closed before the run, as the text may still be in the buffer of QFile and systemd-analyze
    // would read an empty unit.
    probeFile.close();
    const Outcome probe = run(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"), probePath});
    // Only the exit code counts for the probe. Output is tolerated here, while the real units must
    // verify without any.
    if (!probe.finished || probe.exitCode != 0) {
        m_analyzeMissing = QStringLiteral("systemd-analyze verify cannot run in this environment: ") + probe.text();
        return {};
    }
    return analyze;
}

// Checks the packaged units in three steps: the text as shipped, then verify on copies that point
// into the unpacked root, then the exposure rating of the service copy. The text comes from the
// shipped file because the copies differ from it in ExecStart.
void tst_Packages::serviceUnitPassesSystemdChecks()
{
    const QString analyze = systemdAnalyze();
    if (analyze.isEmpty())
        QSKIP(qPrintable(m_analyzeMissing));

    const QString service = installed(QStringLiteral("/usr/lib/systemd/system/brontide.service"));
    const QString socket = installed(QStringLiteral("/usr/lib/systemd/system/brontide.socket"));
    const QString serviceText = readText(service);
    // The hardened service as shipped: its own user and state folder, started on
    // demand, readiness notified, restarted after a crash.
    for (const QString &line :
         {QStringLiteral("ExecStart=/usr/bin/Brontide -automation"), QStringLiteral("Type=notify"),
          QStringLiteral("Restart=on-failure"), QStringLiteral("User=brontide"), QStringLiteral("StateDirectory=brontide"),
          QStringLiteral("ProtectSystem=strict"), QStringLiteral("ProtectHome=yes"), QStringLiteral("PrivateTmp=yes"),
          QStringLiteral("PrivateDevices=yes"), QStringLiteral("NoNewPrivileges=yes"), QStringLiteral("CapabilityBoundingSet="),
          QStringLiteral("RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"), QStringLiteral("SystemCallFilter=@system-service"),
          QStringLiteral("LimitNOFILE=65536")})
        QVERIFY2(serviceText.contains(u'\n' + line + u'\n'), qPrintable(line));
    // The same number as the port that serverKeepsSettingsAndCreatesItsUser() expects in
    // brontide.conf; a change of the default port touches both files and both tests.
    QVERIFY(readText(socket).contains(QStringLiteral("\nListenStream=211\n")));

    // verify checks that ExecStart names an executable: the copy points into the root.
    const QString copies = m_work.filePath(QStringLiteral("verify"));
    // Both copies are made before either is verified and lie in one folder, so that
    // systemd-analyze finds the service belonging to the socket beside it.
    const QString serviceCopy = unitCopyRunningFromRoot(service, copies);
    const QString socketCopy = unitCopyRunningFromRoot(socket, copies);
    QVERIFY(!serviceCopy.isEmpty() && !socketCopy.isEmpty());
    // Makes sure that the replacement took place. If the unit wrote ExecStart differently, the
    // copy would still name /usr/bin, and verify would judge the host's program or the lack of
    // one.
    QVERIFY(readText(serviceCopy).contains(QStringLiteral("\nExecStart=%1/usr/bin/Brontide -automation\n").arg(m_root.path())));
    for (const QString &unit : {serviceCopy, socketCopy}) {
        const Outcome verify = run(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"), unit});
        QVERIFY2(verify.finished && verify.exitCode == 0 && verify.text().trimmed().isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(unit, verify.text())));
    }

    // The rating comes from the text of the copy, whose confinement lines are the packaged ones;
    // only the program's path was changed. The level is read from the output and decides the
    // result, so just the normal end of the command is checked.
    const Outcome security = run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=yes"),
                                           QStringLiteral("--no-pager"), serviceCopy});
    QVERIFY2(security.finished, qPrintable(security.text()));
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for brontide\\.service: (\\d+\\.\\d)")).match(security.out);
    QVERIFY2(level.hasMatch(), qPrintable(security.text()));
    const double exposure = level.captured(1).toDouble();
    qInfo("systemd-analyze security: exposure %.1f", exposure);
    QVERIFY2(exposure < 4.0, qPrintable(security.out));
}

// Starts the tests with a QCoreApplication, so the test itself needs no display. QImage can load
// and examine the icons without a GUI application.
QTEST_GUILESS_MAIN(tst_Packages)
#include "tst_packages.moc"
