#pragma once

#include "framework/qt/tray/dbus_tray_types.h"

#include <QSet>
#include <QString>

#include <memory>

namespace tindrel::framework {

// The tray icon's frames as files of an icon theme folder of the program's own, so that a StatusNotifierItem can
// name a frame (IconThemePath + IconName) instead of sending its pixels: a host that caches icons by name loads
// each frame once and afterwards switches between cached images. Each distinct frame is written once, under
// hicolor/<n>x<n>/apps/ for the theme's sizes and at the folder's top for lookups without a theme. The folder,
// com.tindrel.desktop/tray-icons in $XDG_RUNTIME_DIR, is kept for the next start of the session: a frame's name
// is its pixels' digest, so a file found there is that frame, and the pets draw a bounded set of frames.
// Main thread only.
class TrayIconFiles final {
public:
    // At most this many frames are written; later new frames travel as pixels.
    static constexpr int MAX_FRAMES = 512;
    static constexpr char const* NAME_PREFIX = "tindrel-frame-";

    // Nothing without a runtime directory (or where the folder cannot be made there, only for its owner).
    static std::unique_ptr<TrayIconFiles> create();

    QString theme_path() const { return m_folder; }

    // The icon name of the frame, given in its sizes; the files are written on first use. Empty when they could not
    // be written or the frame limit is reached: the caller sends the pixels then.
    QString name_for(SniPixmaps const& sizes);

private:
    explicit TrayIconFiles(QString folder);
    bool write(QString const& name, SniPixmaps const& sizes) const;

    QString m_folder;
    QSet<QString> m_written;
};

} // namespace tindrel::framework
