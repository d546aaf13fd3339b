#include "nodelist/nodelist_scanner.h"

#include <cstring>

#include "text/text_fields.h"

namespace netsift {
namespace {

enum class Keyword { kOther, kNodeNumber, kZone, kRegion, kHost, kHub };

// The keyword before the first comma, trimmed and compared without regard to
// letter case. Only A-Z can fold into the keywords' letters, so the other
// capitals of the folding table need no look here.
Keyword KeywordOf(std::string_view line) {
  std::string_view word = FieldOf(line, 1, ',');
  if (word.size() < 3 || word.size() > 6) return Keyword::kOther;
  char lower[6];
  for (std::size_t i = 0; i < word.size(); ++i)
    lower[i] = LowerCaseChar(word[i]);
  std::string_view w(lower, word.size());
  switch (word.size()) {
    case 3:
      if (w == "hub") return Keyword::kHub;
      if (w == "pvt") return Keyword::kNodeNumber;
      break;
    case 4:
      if (w == "zone") return Keyword::kZone;
      if (w == "host") return Keyword::kHost;
      if (w == "hold" || w == "down") return Keyword::kNodeNumber;
      break;
    case 6:
      if (w == "region") return Keyword::kRegion;
      break;
    default:
      break;
  }
  return Keyword::kOther;
}

}  // namespace

void ScanKeywordLine(std::string_view line, NodelistCursor* cursor) {
  switch (KeywordOf(line)) {
    case Keyword::kNodeNumber:
      cursor->node = FieldOf(line, 2, ',');
      break;
    case Keyword::kZone:
      cursor->zone = FieldOf(line, 2, ',');
      cursor->net = cursor->zone;
      cursor->node = "0";
      cursor->header = HeaderKind::kZone;
      break;
    case Keyword::kRegion:
      cursor->net = FieldOf(line, 2, ',');
      cursor->node = "0";
      cursor->header = HeaderKind::kRegion;
      break;
    case Keyword::kHost:
      cursor->net = FieldOf(line, 2, ',');
      cursor->node = "0";
      cursor->header = HeaderKind::kHost;
      break;
    case Keyword::kHub:
      cursor->node = FieldOf(line, 2, ',');
      cursor->header = HeaderKind::kHub;
      break;
    case Keyword::kOther:
      break;
  }
}

}  // namespace netsift
