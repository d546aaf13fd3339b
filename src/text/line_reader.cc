#include "text/line_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/cpu_features.h"
#include "base/error_stop.h"
#include "platform/process.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// Small enough that the bytes just read are still in the cache when the
// lines are cut, and larger than the longest line with room to spare.
constexpr std::size_t kBufferSize = 128 * 1024;
constexpr std::size_t kMarkWords = kBufferSize / 64;

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == kEndOfFileChar; }

std::uint64_t MarkTail(const char* data, std::size_t size) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (IsLineEnd(data[i])) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

void MarkLineEndsPortably(const char* data, std::size_t size,
                          std::uint64_t* words) {
  std::size_t whole = size / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8(kEndOfFileChar);
    for (int i = 0; i < 64; i += 16) {
      __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 64 * w + i));
      __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
          _mm_cmpeq_epi8(v, eof));
      mask |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(hit)))
              << i;
    }
#else
    mask = MarkTail(data + 64 * w, 64);
#endif
    words[w] = mask;
  }
  if (size % 64 != 0) words[whole] = MarkTail(data + 64 * whole, size % 64);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NETSIFT_HAVE_AVX2_MARKS 1

__attribute__((target("avx2"))) inline std::uint64_t MarkHalfAvx2(
    const char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hit = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))),
      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kEndOfFileChar)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* data,
                                                      std::size_t size,
                                                      std::uint64_t* words) {
  std::size_t whole = size / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    const char* p = data + 64 * w;
    words[w] = MarkHalfAvx2(p) | MarkHalfAvx2(p + 32) << 32;
  }
  if (size % 64 != 0) words[whole] = MarkTail(data + 64 * whole, size % 64);
}
#endif

using MarkFunction = void (*)(const char*, std::size_t, std::uint64_t*);

MarkFunction ChooseMarkFunction() {
#if defined(NETSIFT_HAVE_AVX2_MARKS)
  if (HostHasAvx2()) return MarkLineEndsAvx2;
#endif
  return MarkLineEndsPortably;
}

}  // namespace

void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) {
  static const MarkFunction mark = ChooseMarkFunction();
  mark(data, size, words);
}

// The blocks of a file read ahead, and the thread that reads them. It fills
// them in file order, each behind room for the unread end of the block
// before, feeds each to the CRC and hands them over one by one; the reader
// gives a block back once it has moved on to the next.
class ReadAheadThread {
 public:
  // Large enough that handing a block over costs nothing against reading
  // it, and few enough that they stay in the processor's shared cache.
  static constexpr std::size_t kBlocks = 8;
  static constexpr std::size_t kBlockSize = 128 * 1024;
  // Room in front of a block for the unread end of the one before: the
  // start of a line, at most the longest line and the CR after it (a
  // longer one stops the run before it is carried).
  static constexpr std::size_t kLead = 32 * 1024;
  static_assert(kMaxTextLength + 1 <= kLead);
  static constexpr std::size_t kMarkWords = (kLead + kBlockSize) / 64 + 1;

  struct Block {
    enum class State { kFree, kFilled, kHeld };
    std::unique_ptr<char[]> memory{new char[kLead + kBlockSize]};
    State state = State::kFree;
    std::size_t count = 0;       // bytes read into it; 0 at the end
    HostResult result;           // of the read
    std::exception_ptr failure;  // a stop that the read raised
    bool last = false;           // nothing is read after it

    char* bytes() { return memory.get() + kLead; }
  };

  ReadAheadThread() = default;
  ReadAheadThread(const ReadAheadThread&) = delete;
  ReadAheadThread& operator=(const ReadAheadThread&) = delete;
  ~ReadAheadThread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    freed_.notify_one();
    thread_.join();
  }

  // False when no thread could be started.
  bool Start(InputFile* file, NodelistCrc* crc) {
    return StartQuietThread([this, file, crc] { Fill(file, crc); }, &thread_);
  }

  // The next block in file order, once it is read; nullptr once the last
  // one was taken. The block taken before stays the reader's until
  // ReleasePrevious, so that its unread end can be carried over.
  Block* Take() {
    if (current_ != nullptr && current_->last) return nullptr;
    Block* block = &blocks_[taken_ % kBlocks];
    ++taken_;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (block->state != Block::State::kFilled) {
        // Woken when half the blocks are read (or the last one is), not
        // for each: a wake costs more than the wait it saves.
        readerWaits_ = true;
        filled_.wait(lock,
                     [block] { return block->state == Block::State::kFilled; });
        readerWaits_ = false;
      }
      block->state = Block::State::kHeld;
      --filledCount_;
    }
    previous_ = current_;
    current_ = block;
    return block;
  }

  void ReleasePrevious() {
    if (previous_ == nullptr) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      previous_->state = Block::State::kFree;
      ++freeCount_;
      wake = fillerWaits_ && freeCount_ >= kBlocks / 2;
    }
    previous_ = nullptr;
    if (wake) freed_.notify_one();
  }

 private:
  void Fill(InputFile* file, NodelistCrc* crc) {
    for (std::size_t filled = 0;; ++filled) {
      Block& block = blocks_[filled % kBlocks];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stopping_ && block.state != Block::State::kFree) {
          fillerWaits_ = true;
          freed_.wait(lock,
                      [&] { return stopping_ || freeCount_ >= kBlocks / 2; });
          fillerWaits_ = false;
        }
        if (stopping_) return;
        --freeCount_;
      }
      block.count = 0;
      block.result = HostResult();
      block.failure = nullptr;
      try {
        block.result = file->Read(block.bytes(), kBlockSize, &block.count);
        if (block.result.ok() && crc != nullptr) {
          if (block.count > 0) {
            crc->Feed(block.bytes(), block.count);
          } else {
            crc->End();
          }
        }
      } catch (...) {
        block.failure = std::current_exception();
      }
      // After byte 26 the reader takes nothing more.
      block.last = !block.result.ok() || block.failure != nullptr ||
                   block.count == 0 || (crc != nullptr && crc->complete());
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block.state = Block::State::kFilled;
        ++filledCount_;
        wake = readerWaits_ && (filledCount_ >= kBlocks / 2 || block.last);
      }
      if (wake) filled_.notify_one();
      if (block.last) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable filled_;  // a block was filled
  std::condition_variable freed_;   // a block was given back, or stopping_
  std::array<Block, kBlocks> blocks_;
  // Under mutex_: the blocks free and filled, and who waits for them.
  std::size_t freeCount_ = kBlocks;
  std::size_t filledCount_ = 0;
  bool readerWaits_ = false;
  bool fillerWaits_ = false;
  // The reader's: the thread never looks at them.
  std::size_t taken_ = 0;
  Block* current_ = nullptr;
  Block* previous_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
};

LineReader::LineReader(InputFile* file, std::string dosName, NodelistCrc* crc,
                       ReadAhead readAhead)
    : file_(file), dosName_(std::move(dosName)), crc_(crc) {
  const bool wanted = readAhead == ReadAhead::kAlways ||
                      (readAhead == ReadAhead::kWhenLarge &&
                       file->KnownSize() >= kReadAheadFrom &&
                       std::thread::hardware_concurrency() > 1);
  if (wanted) {
    ahead_ = std::make_unique<ReadAheadThread>();
    if (ahead_->Start(file, crc)) {
      marks_.reset(new std::uint64_t[ReadAheadThread::kMarkWords]);
      data_ = nullptr;
      return;
    }
    ahead_.reset();
  }
  // Neither is filled: a mark is written before it is read, and a page is
  // touched only when it is used.
  buffer_.reset(new char[kBufferSize]);
  data_ = buffer_.get();
  marks_.reset(new std::uint64_t[kMarkWords]);
}

LineReader::~LineReader() = default;

void LineReader::TakeBlockReadAhead(std::size_t rest) {
  ReadAheadThread::Block* block = ahead_->Take();
  if (block == nullptr) {  // byte 26 was read: the bytes before it are all
    atPhysicalEnd_ = true;
    return;
  }
  if (block->failure != nullptr) std::rethrow_exception(block->failure);
  StopIfError(block->result, dosName_);
  char* start = block->bytes() - rest;
  if (rest > 0) std::memcpy(start, data_ + position_, rest);
  ahead_->ReleasePrevious();
  data_ = start;
  position_ = 0;
  end_ = rest + block->count;
  if (block->count == 0) atPhysicalEnd_ = true;
  MarkLineEnds(data_, end_, marks_.get());
  chunk_ = 0;
  lineEnds_ = end_ > 0 ? marks_[0] : 0;
}

void LineReader::Refill() {
  const std::size_t rest = end_ - position_;
  if (ahead_ != nullptr) {
    TakeBlockReadAhead(rest);
    return;
  }
  if (rest > 0 && position_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + position_, rest);
  }
  std::size_t count = 0;  // the bytes new to the reader
  const HostResult error =
      file_->Read(buffer_.get() + rest, kBufferSize - rest, &count);
  StopIfError(error, dosName_);
  position_ = 0;
  end_ = rest;
  if (crc_ != nullptr) {
    if (count > 0) {
      crc_->Feed(data_ + end_, count);
    } else {
      crc_->End();
    }
  }
  if (count == 0) atPhysicalEnd_ = true;
  end_ += count;
  MarkLineEnds(data_, end_, marks_.get());
  chunk_ = 0;
  lineEnds_ = end_ > 0 ? marks_[0] : 0;
}

std::size_t LineReader::NextLineEnd() {
  for (;;) {
    while (lineEnds_ != 0) {
      std::size_t at =
          chunk_ + static_cast<std::size_t>(std::countr_zero(lineEnds_));
      // A mark behind the line's start belongs to a line already taken, or
      // is the LF of a CR LF pair.
      if (at >= position_) return at;
      lineEnds_ &= lineEnds_ - 1;
    }
    if (chunk_ + 64 >= end_) return end_;
    chunk_ += 64;
    lineEnds_ = marks_[chunk_ / 64];
  }
}

bool LineReader::NextLine(std::string_view* line) {
  for (;;) {
    if (finished_) return false;
    if (position_ == end_) {
      if (atPhysicalEnd_) return false;
      Refill();
      continue;
    }
    const char* start = data_ + position_;
    if (*start == kEndOfFileChar) {
      finished_ = true;
      return false;
    }
    std::size_t lineEnd = NextLineEnd();
    if (lineEnd - position_ > kMaxTextLength) {
      ++lineNumber_;  // the stop names this line
      ErrorStop(kTextTooLong, "text longer than 32750 characters");
    }
    // A line that runs to the end of the buffer, or a CR whose LF may lie
    // in the next block, needs more bytes before it can be cut.
    char endChar = lineEnd < end_ ? data_[lineEnd] : '\0';
    bool needMore = lineEnd == end_ || (endChar == '\r' && lineEnd + 1 == end_);
    if (needMore && !atPhysicalEnd_) {
      Refill();
      continue;
    }
    *line = std::string_view(start, lineEnd - position_);
    ++lineNumber_;
    if (lineEnd == end_) {
      position_ = end_;
    } else if (endChar == kEndOfFileChar) {
      position_ = lineEnd;
    } else {
      position_ = lineEnd + 1;
      if (endChar == '\r' && position_ < end_ && data_[position_] == '\n') {
        ++position_;
      }
    }
    return true;
  }
}

}  // namespace netsift
