// What a call to the host returns: an error number, 0 on success, and the
// cause a message gives for it, so that a host which knows more than the
// number says ("in use by another program") hands that on with the number.
#ifndef NETSIFT_BASE_HOST_RESULT_H_
#define NETSIFT_BASE_HOST_RESULT_H_

#include <string_view>

#include "base/error_number.h"

namespace netsift {

class HostResult {
 public:
  // Success.
  constexpr HostResult() = default;

  // A number whose cause is the number's own ("file not found" for 53).
  // Implicit, so that a host call returns a bare number as it is.
  constexpr HostResult(int number)  // NOLINT(google-explicit-constructor)
      : number_(number) {}

  // A number with a cause more precise than the number's own; an empty
  // cause stands for the number's own. REQUIRES: `cause` is static text
  // (it is kept as a view, never copied).
  constexpr HostResult(int number, std::string_view cause)
      : number_(number), cause_(cause) {}

  constexpr bool ok() const { return number_ == kNoError; }
  constexpr int number() const { return number_; }

  // The cause a message gives: the host's own, else the number's.
  std::string_view cause() const {
    return cause_.empty() ? CauseOf(number_) : cause_;
  }

  friend constexpr bool operator==(const HostResult& result, int number) {
    return result.number_ == number;
  }

 private:
  int number_ = kNoError;
  std::string_view cause_;
};

}  // namespace netsift

#endif  // NETSIFT_BASE_HOST_RESULT_H_
