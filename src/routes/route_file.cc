#include "routes/route_file.h"

#include <utility>

#include "base/error_stop.h"
#include "platform/dos_path.h"
#include "text/file_name.h"

namespace netsift {

RouteFile::RouteFile(std::unique_ptr<OutputFile> file, std::string dosName)
    : file_(std::move(file)),
      dosName_(std::move(dosName)),
      old_(file_->Old()),
      // Not filled: a page is touched only once route lines reach it.
      buffer_(new char[kBufferSize]) {}

void RouteFile::WriteOut(const char* data, std::size_t size) {
  drained_ += size;
  if (file_ == nullptr) return;  // discarded
  StopIfError(file_->Write(data, size), dosName_);
}

void RouteFile::AppendOld(const OldBytes& range) {
  if (range.from >= range.to) return;
  Drain();
  if (file_ == nullptr) {
    if (range.to != kOldFileEnd) drained_ += range.to - range.from;
    return;
  }
  StopIfError(file_->CopyOld(range.from, range.to), dosName_);
  // The size counts what was handed over; a range to the end is counted
  // by the offset it reached.
  if (range.to != kOldFileEnd) drained_ += range.to - range.from;
}

HostResult RouteFile::ReadOld(std::uint64_t offset, char* buffer,
                              std::size_t capacity, std::size_t* count) {
  *count = 0;
  if (file_ == nullptr) return kBadFileNumber;
  return file_->ReadOld(offset, buffer, capacity, count);
}

void RouteFile::Drain() {
  if (used_ == 0) return;
  std::size_t size = used_;
  used_ = 0;
  WriteOut(buffer_.get(), size);
}

void RouteFile::DrainAtStop() {
  if (used_ == 0 || file_ == nullptr) return;
  std::size_t size = used_;
  used_ = 0;
  file_->Write(buffer_.get(), size);  // the first failure is the one reported
}

void RouteFile::Commit() {
  Drain();
  if (file_ == nullptr) return;
  // The host may know more than the number says (a file in use).
  StopIfError(file_->Commit(), dosName_);
}

std::string RouteFile::Discard() {
  if (file_ == nullptr) return {};
  std::string leftBehind = file_->Discard();
  file_.reset();
  return leftBehind;
}

void StopIfBadRouteFileName(std::string_view dosName) {
  StopIfBadNameToOpen(dosName,
                      "the configuration has no output line, or it is empty");
}

std::unique_ptr<RouteFile> OpenRouteFile(std::string_view dosName,
                                         const RouteFileUse& use,
                                         FileSystem* fs) {
  StopIfBadRouteFileName(dosName);
  std::unique_ptr<OutputFile> file;
  // The host may know more than the number says (a refused link, a pipe
  // without a reader).
  StopIfError(fs->OpenForWriting(HostPathOf(dosName, *fs), use, &file),
              dosName);
  return std::make_unique<RouteFile>(std::move(file), std::string(dosName));
}

}  // namespace netsift
