#pragma once

#include <QtGlobal>

class Database;

// Weeks of a bar's sales for the demo's reports: tickets of the business's catalogue on
// every open day up to the day before `nowMs` (Mondays closed), busy at lunch and
// dinner and at weekends, paid by card, cash or Bizum, with now and then a corrective
// ticket that cancels one. Numbered in the business's first ticket series, which then
// goes on after them. The same every time: the numbers come from a fixed seed.
void seedDemoSales(Database &db, qint64 businessId, qint64 nowMs, int weeks = 8);
