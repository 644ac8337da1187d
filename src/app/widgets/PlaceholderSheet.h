#pragma once
// A sheet whose working page is not part of this program yet: an empty page with its title.

#include "uikit/Sheet.h"

#include <QPixmap>

namespace tellumar {

class CPlaceholderSheet : public CSheet {
  Q_OBJECT

 public:
  // `titleId`: the string-table id of the sheet's name.
  CPlaceholderSheet(QWidget* parent, CAccountList& accounts, CStore& store, int titleId);

  void Refresh() override;
  const QString& Title() const { return m_strTitle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nTitleId;
  QString m_strTitle;
  QPixmap m_bmpBackground;
};

}  // namespace tellumar
