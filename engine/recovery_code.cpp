#include "engine/recovery_code.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/isal.h"
#include "engine/work_ahead.h"

namespace engine {

namespace {

constexpr std::size_t kTableBytes = 32;  // ISA-L's expanded form of one coefficient
// Byte products below which starting threads costs more than they save.
constexpr std::int64_t kThreadedProducts = std::int64_t{1} << 22;

std::vector<unsigned char*> shifted(unsigned char* const* blocks, std::span<const int> which, int at) {
  std::vector<unsigned char*> out;
  out.reserve(which.size());
  for (int block : which) out.push_back(blocks[block] + at);
  return out;
}

std::vector<int> first(int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) numbers[i] = i;
  return numbers;
}

}  // namespace

// The code works on every byte position apart.
void in_slices(int len, std::int64_t work, const std::function<void(int at, int size)>& job) {
  if (len <= 0) return;
  const int threads = work >= kThreadedProducts ? work_threads + 1 : 1;
  const int slice = (len + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (int at = slice; at < len; at += slice) helpers.emplace_back(job, at, std::min(slice, len - at));
  job(0, std::min(slice, len));
  for (std::thread& helper : helpers) helper.join();
}

erasure_code::erasure_code(int data, int parity)
    : data_(data), parity_(parity), matrix_(static_cast<std::size_t>(data + parity) * data) {
  isal::gf_gen_cauchy1_matrix(matrix_.data(), data + parity, data);
}

void erasure_code::encode(int len, unsigned char* const* data, unsigned char* const* parity) const {
  std::vector<unsigned char> tables(kTableBytes * data_ * parity_);
  // ISA-L reads the coefficients without writing them.
  isal::ec_init_tables(data_, parity_, const_cast<unsigned char*>(matrix_.data()) + data_ * data_, tables.data());
  const std::vector<int> all_data = first(data_), all_parity = first(parity_);
  in_slices(len, std::int64_t{len} * data_ * parity_, [&](int at, int size) {
    std::vector<unsigned char*> in = shifted(data, all_data, at), out = shifted(parity, all_parity, at);
    isal::ec_encode_data(size, data_, parity_, tables.data(), in.data(), out.data());
  });
}

// With the lost blocks taken as zero, each used parity block differs from
// the parity of what is left by exactly the lost blocks' share: a square
// Cauchy system, always solvable, whose solution is the lost blocks.
void erasure_code::restore(int len, std::span<const int> lost, std::span<const int> used,
                           unsigned char* const* data, unsigned char* const* parity) const {
  const int e = static_cast<int>(lost.size());
  if (e == 0) return;
  std::vector<unsigned char> rows(static_cast<std::size_t>(e) * data_);
  std::vector<unsigned char> square(static_cast<std::size_t>(e) * e), inverse(square.size());
  for (int j = 0; j < e; ++j) {
    const unsigned char* row = matrix_.data() + static_cast<std::size_t>(data_ + used[j]) * data_;
    std::copy(row, row + data_, rows.begin() + static_cast<std::ptrdiff_t>(j) * data_);
    for (int i = 0; i < e; ++i) square[static_cast<std::size_t>(j) * e + i] = row[lost[i]];
  }
  isal::gf_invert_matrix(square.data(), inverse.data(), e);
  std::vector<unsigned char> syndrome_tables(kTableBytes * data_ * e), solve_tables(kTableBytes * e * e);
  isal::ec_init_tables(data_, e, rows.data(), syndrome_tables.data());
  isal::ec_init_tables(e, e, inverse.data(), solve_tables.data());

  const std::vector<int> all_data = first(data_);
  in_slices(len, std::int64_t{len} * (data_ + e) * e, [&](int at, int size) {
    std::vector<unsigned char*> in = shifted(data, all_data, at), target = shifted(data, lost, at);
    std::vector<unsigned char*> check = shifted(parity, used, at);
    for (unsigned char* block : target) std::fill(block, block + size, 0);
    std::vector<unsigned char> syndromes(static_cast<std::size_t>(e) * size);
    std::vector<unsigned char*> syndrome(static_cast<std::size_t>(e));
    for (int j = 0; j < e; ++j) syndrome[j] = syndromes.data() + static_cast<std::size_t>(j) * size;
    isal::ec_encode_data(size, data_, e, syndrome_tables.data(), in.data(), syndrome.data());
    for (int j = 0; j < e; ++j)
      for (int b = 0; b < size; ++b) syndrome[j][b] ^= check[j][b];
    isal::ec_encode_data(size, e, e, solve_tables.data(), syndrome.data(), target.data());
  });
}

}  // namespace engine
