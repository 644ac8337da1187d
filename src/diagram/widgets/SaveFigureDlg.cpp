/*
 * Sets up Qt's save dialog with the image type filters. Whenever the user picks another filter, it
 * rewrites the extension of the name typed so far to match that type, e.g. "chart.jpg" becomes
 * "chart.png" when PNG is picked.
 */
#include "diagram/widgets/SaveFigureDlg.h"

#include <QLineEdit>

#include "diagram/widgets/ImageExport.h"

namespace tellumar {

CSaveFigureDlg::CSaveFigureDlg(QWidget* parent, const QString& title, const QString& folder,
                               const QString& presetName)
    : QFileDialog(parent, title, folder) {
  // Qt's own dialog on every desktop: the name field must be reachable to follow the type.
  setOption(QFileDialog::DontUseNativeDialog);
  // In save mode Qt asks before overwriting an existing file unless told not to.
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilters(ImageFileFilters());
  if (!presetName.isEmpty()) selectFile(presetName);
  connect(this, &QFileDialog::filterSelected, this, &CSaveFigureDlg::OnTypePicked);
}

int CSaveFigureDlg::SelectedType() const { return static_cast<int>(nameFilters().indexOf(selectedNameFilter())); }

QString CSaveFigureDlg::TypedName() const {
  // The name field is found by its object name in Qt's own dialog. If it is not found, the typed
  // name reads as empty and a type change leaves the name as it is.
  const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return edit ? edit->text() : QString();
}

void CSaveFigureDlg::OnTypePicked(const QString& filter) {
  const int type = static_cast<int>(nameFilters().indexOf(filter));
  const QString name = TypedName();
  if (type < 0 || name.isEmpty()) return;
  selectFile(ReplaceExtension(name, QLatin1String(ImageFileTypes()[type].extension)));
}

}  // namespace tellumar
