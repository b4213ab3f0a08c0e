#pragma once
// Pictures of the screens the UI tests drive, so that they can be looked at
// without a display: any window rendered to an image under Qt's offscreen
// platform, saved as a PNG into $VANTREL_SCREENS_DIR (build/screens/).

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>

// The window and its children as they are painted now.
inline QImage RenderWindow(QWidget* window) { return window->grab().toImage(); }

// The folder of the pictures: $VANTREL_SCREENS_DIR, or else "screens" in the
// build folder (the test programs live in its "tests" folder).
inline QString ScreensDir() {
  const char* dir = std::getenv("VANTREL_SCREENS_DIR");
  if (dir && *dir) return QString::fromLocal8Bit(dir);
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screens"));
}

// Saves a picture of the window as <name>.png in the screens folder and
// returns its path; an empty path when the file could not be written.
inline QString SaveScreen(QWidget* window, const QString& name) {
  if (!window) return QString();
  const QString dir = QDir::cleanPath(ScreensDir());
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
  return RenderWindow(window).save(path, "PNG") ? path : QString();
}
