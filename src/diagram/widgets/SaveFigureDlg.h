#pragma once
// The save dialog of the image export: a save-file dialog that asks before overwriting and puts
// the picked type's extension on the name whenever the type changes.

#include <QFileDialog>

namespace tellumar {

class CSaveFigureDlg : public QFileDialog {
  Q_OBJECT

 public:
  // `filters` in ImageFileTypes() order; `presetName` is offered in `folder`.
  CSaveFigureDlg(QWidget* parent, const QString& title, const QString& folder, const QString& presetName);

  // The index of the picked type among the filters.
  int SelectedType() const;
  // The name as typed so far.
  QString TypedName() const;

 private:
  void OnTypePicked(const QString& filter);
};

}  // namespace tellumar
