#pragma once
// Shared by the report tests: the working folder, the QR picture as stamping writes it, and
// reading PDFs back with poppler's tools (tests that need them skip when they are absent).
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace report_test {

// Template paths resolve against the working folder, as in the program's run folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous;
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QR as stamping leaves it: a 24-bit BMP, four pixels a module. `dark` and `light` let a
// test hand over a greyish scan instead of pure black and white.
inline QByteArray qrBmp(const QString& png, QRgb dark = qRgb(0, 0, 0), QRgb light = qRgb(255, 255, 255))
{
    const QImage modules(png);
    QImage picture = modules.scaled(modules.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qGray(picture.pixel(x, y)) < 128 ? dark : light);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

inline QString tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// The text of a PDF (one page when `page` > 0) as pdftotext reads it; empty when it fails.
// The fonts set "fi" as one ligature glyph; compatibility normalisation spells it out again.
inline QString pdfText(const QString& pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    QProcess process;
    process.start(tool(QStringLiteral("pdftotext")), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The page count pdfinfo reads from a PDF; 0 when it cannot open it.
inline int pdfPages(const QString& pdf)
{
    QProcess process;
    process.start(tool(QStringLiteral("pdfinfo")), {pdf});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return 0;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// Renders the first page of a PDF to `png` at `dpi` with pdftoppm; false when it fails.
inline bool pdfToPng(const QString& pdf, const QString& png, int dpi)
{
    QString stem = png;
    if (stem.endsWith(QLatin1String(".png")))
        stem.chop(4);
    QProcess process;
    process.start(tool(QStringLiteral("pdftoppm")),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                   pdf, stem});
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFile::exists(png);
}

}  // namespace report_test
