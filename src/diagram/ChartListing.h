#pragma once
// The figures the charts draw, as tab-separated lines for scripts (tellumar-cli chart): every
// plotted point, the slot percentages, the weekday counts and averages and each value axis, in
// the selection's unit with two decimals.

#include <string>
#include <vector>

#include "diagram/ChartStats.h"

namespace tellumar {

// The per-date chart's plot width on an exported page, which the listing's points follow.
inline constexpr int kPagePerDateWidth = 654;

// Lines for the charts of `selection`'s kind (the per-date chart only for other categories than
// glucose), without line ends:
//   point  YYYY/MM/DD  value
//   axis   perdate|weekday  maximum  step
//   slot   n  below%  within%  above%        or  slot  n  No data
//   weekday  d  count  average               average "-" for a day without results
std::vector<std::string> ChartListing(const ChartRecords& records, const ChartSelection& selection,
                                      const AccountInfo& account, int perDateWidth = kPagePerDateWidth);

}  // namespace tellumar
