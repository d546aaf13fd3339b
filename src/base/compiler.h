// Compiler helpers that the hot paths share.
#ifndef NETSIFT_BASE_COMPILER_H_
#define NETSIFT_BASE_COMPILER_H_

// Asks for a function or lambda to be inlined into its caller.
#if defined(__GNUC__) || defined(__clang__)
#define NETSIFT_ALWAYS_INLINE __attribute__((always_inline))
#else
#define NETSIFT_ALWAYS_INLINE
#endif

#endif  // NETSIFT_BASE_COMPILER_H_
