// Help topics: the page of the help files a help id opens.
#include <iterator>

#include "settings/lookup_tables.h"

namespace {

// Generated from tools/tables/help_topics.txt by tools/gen_lookups. Rows
// ascend by help id; the second row of 13405 is never reached.
const HelpTopicRow kRows[] = {
#include "settings/help_topics.inc"
};
static_assert(std::size(kRows) == kHelpTopicRows + 1);

}  // namespace

const HelpTopicRow* TblHelpTopics(void) { return kRows; }

const WCHAR* ResFindHelpTopic(WORD helpId) {
  if (helpId == 0) return nullptr;
  for (const HelpTopicRow* row = kRows; row->helpId != 0; ++row)
    if (row->helpId == helpId) return row->path;
  return nullptr;
}
