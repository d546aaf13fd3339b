/*
 * Writes the block heads of the route-to format and reports skipped node numbers, one line each up
 * to a limit and then one closing count.
 */
#include "routes/route_writer.h"

#include <string>

#include "base/console.h"
#include "text/net_address.h"

namespace netsift {
void ReportUnsafeNode(std::uint64_t lineNumber, std::uint64_t* unsafeNodes,
                      Console* console) {
  // Counts even when silent, so that the closing note knows the total: the first node past the
  // limit prints nothing here and makes that note say 1.
  if (++*unsafeNodes > kUnsafeNodesReported) return;
  console->StartNewLine(Channel::kDiagnostic);
  console->Print("Skipped unsafe node number in nodelist line ",
                 Channel::kDiagnostic);
  console->PrintLine(std::to_string(lineNumber), Channel::kDiagnostic);
}

void NoteUnreportedUnsafeNodes(std::uint64_t unsafeNodes, Console* console) {
  if (unsafeNodes <= kUnsafeNodesReported) return;
  console->StartNewLine(Channel::kDiagnostic);
  console->PrintLine(
      "Note: " + std::to_string(unsafeNodes - kUnsafeNodesReported) +
          " more unsafe node numbers skipped",
      Channel::kDiagnostic);
}

std::string_view RouteToWriter::ViaText(const NetAddress& via) {
  // The empty text means nothing was formatted yet, so a first via equal to the initial `lastVia_`
  // is still formatted.
  if (!(via == lastVia_) || lastViaText_.empty()) {
    lastVia_ = via;
    lastViaText_ = FormatNetAddress(via, 1);
  }
  return lastViaText_;
}

void RouteToWriter::TakeHeader(const NodelistCursor& cursor,
                               const RouteBlockState& state) {
  if (!state.active) return;
  if (state.opened) {
    ++written_.routeLines;
    // The line end comes before the head, which leaves a block's line open for more patterns.
    file_->Append(" \r\n");
    file_->Append(verb_ == RouteVerb::kNrm ? "nrm" : "route-to");
    file_->Append(" ");
    file_->Append(ViaText(state.currentVia));
    file_->Append(" ");
    if (cursor.header == HeaderKind::kZone) {
      ++written_.patterns;
      file_->Append(" ");
      file_->Append(cursor.zone);
      file_->Append(":0/0.*");
    }
  }
  // Zone and net change only on header lines, so the start of the node
  // pattern holds up to the next one.
  prefix_.clear();
  // Zone 2, net 240 gives " 2:240/".
  prefix_ += ' ';
  prefix_ += cursor.zone;
  prefix_ += ':';
  prefix_ += cursor.net;
  prefix_ += '/';
}

}  // namespace netsift
