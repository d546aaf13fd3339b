#include "routes/route_writer.h"

#include <array>

#include "base/console.h"
#include "base/error_stop.h"
#include "text/net_address.h"

namespace netsift {
namespace {

constexpr std::array<bool, 256> MakeUnsafeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 32; ++c) table[c] = true;
  table[127] = true;
  for (unsigned char c : std::string_view(" ;*?:/.@")) table[c] = true;
  return table;
}

}  // namespace

namespace internal {
const std::array<bool, 256> kUnsafeNodeByte = MakeUnsafeTable();
}  // namespace internal

RouteFileWriter::RouteFileWriter(OutputFile* file, std::string dosName)
    : file_(file),
      dosName_(std::move(dosName)),
      // Zeroed, so that its pages are resident from the start and the
      // memory used is the same whatever the route file's size.
      buffer_(new char[kBufferSize]()) {}

void RouteFileWriter::WriteOut(const char* data, std::size_t size) {
  int error = file_->Write(data, size);
  StopIfError(error, dosName_);
}

void RouteFileWriter::Drain() {
  if (used_ == 0) return;
  std::size_t size = used_;
  used_ = 0;
  WriteOut(buffer_.get(), size);
}

void RouteFileWriter::Commit() {
  Drain();
  int error = file_->Commit();
  if (error != kNoError && !file_->FailureCause().empty()) {
    ErrorStop(error, file_->FailureCause(), dosName_);
  }
  StopIfError(error, dosName_);
}

void ReportUnsafeNode(std::uint64_t lineNumber, Console* console) {
  console->StartNewLine(Channel::kDiagnostic);
  console->Print("Skipped unsafe node number in nodelist line ",
                 Channel::kDiagnostic);
  console->PrintLine(std::to_string(lineNumber), Channel::kDiagnostic);
}

void RouteFileWriter::SetPatternPrefix(std::string_view zone,
                                       std::string_view net) {
  prefix_.clear();
  prefix_ += ' ';
  prefix_ += zone;
  prefix_ += ':';
  prefix_ += net;
  prefix_ += '/';
}

std::string_view RouteFileWriter::ViaText(const NetAddress& via) {
  if (!(via == lastVia_) || lastViaText_.empty()) {
    lastVia_ = via;
    lastViaText_ = FormatNetAddress(via, 1);
  }
  return lastViaText_;
}

void BeginRouteLine(const NodelistCursor& cursor, const RouteBlockState& state,
                    bool mcm, RouteFileWriter* writer) {
  writer->Append(" \r\n");
  writer->Append(mcm ? "nrm" : "route-to");
  writer->Append(" ");
  writer->Append(writer->ViaText(state.currentVia));
  writer->Append(" ");
  if (cursor.zoneLine) {
    writer->Append(" ");
    writer->Append(cursor.zone);
    writer->Append(":0/0.*");
  }
  // Zone and net change only on header lines, and every header line ends
  // the block, so the start of the node pattern holds for the whole block.
  writer->SetPatternPrefix(cursor.zone, cursor.net);
}

}  // namespace netsift
