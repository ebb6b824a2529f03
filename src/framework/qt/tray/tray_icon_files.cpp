#include "framework/qt/tray/tray_icon_files.h"

#include "framework/file_writes.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tindrel::framework {

namespace {

// The sizes among hicolor's own folders: a lookup matches only the folders its index names.
constexpr int THEME_SIZES[] = { 16, 22, 24, 32, 48 };
// The size written at the folder's top, for a lookup that finds no theme folder; the host scales it.
constexpr int UNTHEMED_SIZE = 32;

QImage image_of(SniPixmap const& pixmap)
{
    if (pixmap.width <= 0 || pixmap.height <= 0 || pixmap.argb.size() != qsizetype(pixmap.width) * pixmap.height * 4)
        return {};
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    auto const* in = reinterpret_cast<uchar const*>(pixmap.argb.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x, in += 4)
            line[x] = qRgba(in[1], in[2], in[3], in[0]); // network byte order: A, R, G, B
    }
    return image;
}

// Written under another name and renamed, so a host never reads half a file.
bool save_png(QImage const& image, QString const& path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return bool(
        replace_file(QFile::encodeName(path).toStdString(), std::string_view(png.constData(), png.size()), 0666));
}

} // namespace

std::unique_ptr<TrayIconFiles> TrayIconFiles::create()
{
    QString const runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        return nullptr;
    QString const folder = runtime + QStringLiteral("/com.tindrel.desktop/tray-icons");
    if (!QDir().mkpath(folder))
        return nullptr;
    QFile::setPermissions(QFileInfo(folder).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return std::unique_ptr<TrayIconFiles>(new TrayIconFiles(folder));
}

TrayIconFiles::TrayIconFiles(QString folder)
    : m_folder(std::move(folder))
{
}

QString TrayIconFiles::name_for(SniPixmaps const& sizes)
{
    if (sizes.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (SniPixmap const& pixmap : sizes) {
        int const header[] = { pixmap.width, pixmap.height };
        hash.addData(QByteArrayView(reinterpret_cast<char const*>(header), sizeof header));
        hash.addData(pixmap.argb);
    }
    QString const name = QLatin1String(NAME_PREFIX) + QString::fromLatin1(hash.result().toHex().left(20));
    // The top file is written last: where it is, every file of the frame is.
    if (m_written.contains(name) || QFileInfo::exists(QDir(m_folder).filePath(name + QStringLiteral(".png")))) {
        m_written.insert(name);
        return name;
    }
    if (m_written.size() >= MAX_FRAMES || !write(name, sizes))
        return {};
    m_written.insert(name);
    return name;
}

bool TrayIconFiles::write(QString const& name, SniPixmaps const& sizes) const
{
    QDir const folder(m_folder);
    SniPixmap const* unthemed = nullptr;
    for (SniPixmap const& pixmap : sizes) {
        if (pixmap.width != pixmap.height)
            continue;
        if (!unthemed || std::abs(pixmap.width - UNTHEMED_SIZE) < std::abs(unthemed->width - UNTHEMED_SIZE))
            unthemed = &pixmap;
        if (std::ranges::find(THEME_SIZES, pixmap.width) == std::end(THEME_SIZES))
            continue;
        QImage const image = image_of(pixmap);
        QString const size = QString::number(pixmap.width);
        if (image.isNull()
            || !save_png(image, folder.filePath(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size, name))))
            return false;
    }
    if (!unthemed)
        return false;
    // The top file goes last, so that it stands for the whole frame.
    QImage const image = image_of(*unthemed);
    return !image.isNull() && save_png(image, folder.filePath(name + QStringLiteral(".png")));
}

} // namespace tindrel::framework
