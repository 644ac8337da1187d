#pragma once
// The store's messages for tellumar-shots.

#include <QPixmap>
#include <QString>
#include <functional>

namespace tellumar {

class CMainWnd;

// The warnings about the store (in use, no id left, files left after a deletion) and the
// download sheet's note about a damaged year file, each handed to `save`.
void SaveStoreShots(CMainWnd& window, const std::function<void(const QPixmap&, const QString&)>& save);

}  // namespace tellumar
