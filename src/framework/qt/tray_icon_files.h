#pragma once

#include "framework/qt/dbus_tray_types.h"

#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tindrel::framework {

// The tray icon's frames as files of an icon theme folder of the program's own, so that a StatusNotifierItem can
// name a frame (IconThemePath + IconName) instead of sending its pixels: a host that caches icons by name loads
// each frame once and afterwards switches between cached images. Each distinct frame is written once, under
// hicolor/<n>x<n>/apps/ for the theme's sizes and at the folder's top for lookups without a theme; the folder
// lives in $XDG_RUNTIME_DIR and goes when the program ends. Main thread only.
class TrayIconFiles final {
public:
    // At most this many frames are written; later new frames travel as pixels.
    static constexpr int MAX_FRAMES = 512;
    static constexpr char const* NAME_PREFIX = "tindrel-frame-";

    // Nothing without a runtime directory (or where the folder cannot be made there).
    static std::unique_ptr<TrayIconFiles> create();

    QString theme_path() const { return m_folder.path(); }

    // The icon name of the frame, given in its sizes; the files are written on first use. Empty when they could not
    // be written or the frame limit is reached: the caller sends the pixels then.
    QString name_for(SniPixmaps const& sizes);

private:
    explicit TrayIconFiles(QString const& template_path);
    bool write(QString const& name, SniPixmaps const& sizes) const;

    QTemporaryDir m_folder;
    QSet<QString> m_written;
};

} // namespace tindrel::framework
