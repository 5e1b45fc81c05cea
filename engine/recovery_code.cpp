#include "engine/recovery_code.h"

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

constexpr std::size_t kTableBytes = 32;  // ISA-L's expanded form of one coefficient

}  // namespace

erasure_code::erasure_code(int data, int parity)
    : data_(data), parity_(parity), matrix_(static_cast<std::size_t>(data + parity) * data) {
  gf_gen_cauchy1_matrix(matrix_.data(), data + parity, data);
}

void erasure_code::encode(int len, unsigned char* const* data, unsigned char* const* parity) const {
  std::vector<unsigned char> tables(kTableBytes * data_ * parity_);
  // ISA-L reads the coefficients without writing them.
  ec_init_tables(data_, parity_, const_cast<unsigned char*>(matrix_.data()) + data_ * data_, tables.data());
  ec_encode_data(len, data_, parity_, tables.data(), const_cast<unsigned char**>(data),
                 const_cast<unsigned char**>(parity));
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
  gf_invert_matrix(square.data(), inverse.data(), e);

  for (int i = 0; i < e; ++i) std::fill(data[lost[i]], data[lost[i]] + len, 0);
  std::vector<unsigned char> syndromes(static_cast<std::size_t>(e) * len);
  std::vector<unsigned char*> syndrome(static_cast<std::size_t>(e)), target(static_cast<std::size_t>(e));
  for (int j = 0; j < e; ++j) syndrome[j] = syndromes.data() + static_cast<std::size_t>(j) * len;
  std::vector<unsigned char> tables(kTableBytes * data_ * e);
  ec_init_tables(data_, e, rows.data(), tables.data());
  ec_encode_data(len, data_, e, tables.data(), const_cast<unsigned char**>(data), syndrome.data());
  for (int j = 0; j < e; ++j)
    for (int b = 0; b < len; ++b) syndrome[j][b] ^= parity[used[j]][b];

  for (int i = 0; i < e; ++i) target[i] = data[lost[i]];
  ec_init_tables(e, e, inverse.data(), tables.data());
  ec_encode_data(len, e, e, tables.data(), syndrome.data(), target.data());
}

}  // namespace engine
