#pragma once
// The download sheet's screens for tellumar-shots.

#include <QPixmap>
#include <QString>
#include <functional>

namespace tellumar {

class CMainWnd;

// Shows the download sheet in `window` (a user logged in) and hands each screen to `save`.
void SaveDownloadShots(CMainWnd& window, const std::function<void(const QPixmap&, const QString&)>& save);

}  // namespace tellumar
