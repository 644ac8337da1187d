#pragma once
// The diagram sheet's screens for tellumar-shots.

#include <QPixmap>
#include <QString>
#include <functional>

namespace tellumar {

class CMainWnd;
class CStore;

// Gives every user a year of glucose results (and a few hemoglobin ones), then shows each chart
// kind in the users' three languages, the hover read-out, an empty range and the exported pages.
void SaveDiagramShots(CMainWnd& window, CStore& store, const std::function<void(const QPixmap&, const QString&)>& save);

}  // namespace tellumar
