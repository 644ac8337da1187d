#pragma once
// Where the function page gets its four sheets.

class QWidget;

namespace tellumar {

class CAccountList;
class CSheet;
class CStore;

// The sheet of `page` (kPageReport .. kPageSettings), created hidden as a child of `parent`.
CSheet* CreateSheet(int page, QWidget* parent, CAccountList& accounts, CStore& store);

}  // namespace tellumar
