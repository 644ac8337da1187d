// The program, its desktop entry and its icon name one another by one id; every window carries
// the icon.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include "app/widgets/ProgramIdentity.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {

// The value of `key` in the [Desktop Entry] group of a desktop file, or a null string.
QString DesktopEntryValue(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream stream(&file);
  bool inEntry = false;
  while (!stream.atEnd()) {
    const QString line = stream.readLine().trimmed();
    if (line.startsWith('[')) inEntry = line == QLatin1String("[Desktop Entry]");
    else if (inEntry && line.startsWith(key + '=')) return line.mid(key.size() + 1);
  }
  return {};
}

TEST(ProgramIdentity, ProgramDesktopEntryAndIconShareOneId) {
  SetProgramIdentity();
  const QString id = QLatin1String(kDesktopId);
  EXPECT_EQ(QGuiApplication::desktopFileName(), id);

  const QString entry = QStringLiteral(TELLUMAR_PACKAGING_DIR "/%1.desktop").arg(id);
  ASSERT_TRUE(QFile::exists(entry)) << qPrintable(entry);
  EXPECT_EQ(DesktopEntryValue(entry, "Icon"), id);
  EXPECT_EQ(DesktopEntryValue(entry, "Exec"), QStringLiteral("tellumar"));
  EXPECT_TRUE(QFile::exists(QStringLiteral(TELLUMAR_ICONS_DIR "/%1.svg").arg(id)));
}

TEST(ProgramIdentity, EveryWindowCarriesTheDrawnIcon) {
  SetProgramIdentity();
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 48, 256}) {
    const QImage image = icon.pixmap(size).toImage();
    SCOPED_TRACE(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    // A rounded tile: the corners are clear, the middle is drawn.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
  }

  CWarningDlg dialog(nullptr, 0);
  EXPECT_EQ(dialog.windowIcon().cacheKey(), icon.cacheKey());
}

}  // namespace
}  // namespace tellumar
