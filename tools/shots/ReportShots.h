#pragma once
// The report sheet's screens and printed pages for tellumar-shots.

#include <QPixmap>
#include <QString>
#include <functional>

namespace tellumar {

class CMainWnd;
class CStore;

// Stores sample results for the window's users, shows the report sheet for each language and
// hands each screen and printed page to `save`.
void SaveReportShots(CMainWnd& window, CStore& store,
                     const std::function<void(const QPixmap&, const QString&)>& save);

}  // namespace tellumar
