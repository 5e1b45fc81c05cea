// ISA-L, the erasure code and checksum of the recovery parts, opened when
// they first need it. qorva is one static program: a shared C library
// would cost every run, recovery or not, its loading and about 1 MiB, and
// Debian ships ISA-L as a shared library only. So only a run that writes
// or reads recovery parts opens it.
#pragma once

#include <cstdint>

namespace engine::isal {

// Whether the library is there (opened at the first call); when it is not,
// a message says so, once.
bool loaded();

// ISA-L's functions of these names; loaded() must have said yes.
void gf_gen_cauchy1_matrix(unsigned char* a, int m, int k);
int gf_invert_matrix(unsigned char* in, unsigned char* out, int n);
void ec_init_tables(int k, int rows, unsigned char* a, unsigned char* tables);
void ec_encode_data(int len, int k, int rows, unsigned char* tables, unsigned char** data, unsigned char** coding);
std::uint32_t crc32_gzip_refl(std::uint32_t crc, const unsigned char* bytes, std::uint64_t length);

}  // namespace engine::isal
