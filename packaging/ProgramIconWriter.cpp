// Writes Quenby's program icon as PNG files for the desktop's icon theme:
//   quenby-icons OUTDIR SIZE...   ->  OUTDIR/SIZE/quenby.png
// The picture is the one the program draws for its own windows.
#include "ShellImages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fputs("用法：quenby-icons 输出目录 尺寸...\n", stderr);
        return 2;
    }
    const QDir out(arguments.at(1));
    for (const QString &text : arguments.mid(2)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "图标尺寸“%s”无效\n", qPrintable(text));
            return 2;
        }
        const QString path = out.filePath(QStringLiteral("%1/quenby.png").arg(size));
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !ShellImages::programPixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "无法写入 %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
