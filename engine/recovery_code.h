// The erasure code of the recovery parts: Reed-Solomon over GF(2^8) with a
// Cauchy matrix (ISA-L), over blocks of equal size. Any `parity` blocks
// stand in for as many lost data blocks, as long as data + parity <= 256.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace engine {

// Cuts len positions into one slice for each of the engine's work threads
// and the caller, when `work` (in byte products or the like) is worth
// threads, and runs job on each; returns when all are done.
void in_slices(int len, std::int64_t work, const std::function<void(int at, int size)>& job);

class erasure_code {
 public:
  erasure_code(int data, int parity);

  // Fills the parity blocks from the data blocks, len bytes each.
  void encode(int len, unsigned char* const* data, unsigned char* const* parity) const;

  // Restores the data blocks numbered in lost (from 0) from the parity
  // blocks numbered in used, one for each, over len bytes of every block.
  // The other data blocks and the used parity blocks must be intact.
  void restore(int len, std::span<const int> lost, std::span<const int> used, unsigned char* const* data,
               unsigned char* const* parity) const;

 private:
  int data_, parity_;
  std::vector<unsigned char> matrix_;  // (data + parity) x data: identity above the Cauchy rows
};

}  // namespace engine
