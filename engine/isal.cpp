/*
 * Binds five ISA-L functions at run time and forwards calls to them. The first call of library(),
 * normally through loaded(), opens the library and fills one table of pointers that all later
 * calls share. The forwarding functions use that table without a null check, so loaded() has to
 * return true before any of them is called.
 */
#include "engine/isal.h"

#include <dlfcn.h>
#include <isa-l/crc.h>
#include <isa-l/erasure_code.h>

#include <mutex>

#include "engine/run_state.h"

namespace engine::isal {
namespace {

constexpr const char* kLibrary = "libisal.so.2";  // the soname Debian's libisal2 installs

struct functions {
  // decltype takes each type from ISA-L's own header without referring to the symbol, so the
  // program links without the library.
  decltype(&::gf_gen_cauchy1_matrix) gf_gen_cauchy1_matrix = nullptr;
  decltype(&::gf_invert_matrix) gf_invert_matrix = nullptr;
  decltype(&::ec_init_tables) ec_init_tables = nullptr;
  decltype(&::ec_encode_data) ec_encode_data = nullptr;
  decltype(&::crc32_gzip_refl) crc32_gzip_refl = nullptr;
};

template <typename F>
bool take(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

const functions* open_library() {
  // RTLD_NOW resolves the library's own symbols here, so one that is lacking shows up as a failed
  // open, not in the middle of a call.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  static functions f;
  // All or nothing: the chain stops at the first failure, and a partly filled table is never
  // handed out.
  if (library && take(library, "gf_gen_cauchy1_matrix", f.gf_gen_cauchy1_matrix) &&
      take(library, "gf_invert_matrix", f.gf_invert_matrix) && take(library, "ec_init_tables", f.ec_init_tables) &&
      take(library, "ec_encode_data", f.ec_encode_data) && take(library, "crc32_gzip_refl", f.crc32_gzip_refl))
    return &f;
  print("\a\nRecovery parts need the ISA-L library (%s), which cannot be loaded: %s\n", kLibrary, dlerror());
  return nullptr;
}

const functions* library() {
  static std::once_flag opened;
  static const functions* f = nullptr;
  // Threads arriving together wait for the one opening. A failure is kept too: f stays null and
  // nothing is tried again.
  std::call_once(opened, [] { f = open_library(); });
  return f;
}

}  // namespace

bool loaded() { return library() != nullptr; }

void gf_gen_cauchy1_matrix(unsigned char* a, int m, int k) { library()->gf_gen_cauchy1_matrix(a, m, k); }
int gf_invert_matrix(unsigned char* in, unsigned char* out, int n) { return library()->gf_invert_matrix(in, out, n); }
void ec_init_tables(int k, int rows, unsigned char* a, unsigned char* tables) {
  library()->ec_init_tables(k, rows, a, tables);
}
void ec_encode_data(int len, int k, int rows, unsigned char* tables, unsigned char** data, unsigned char** coding) {
  library()->ec_encode_data(len, k, rows, tables, data, coding);
}
std::uint32_t crc32_gzip_refl(std::uint32_t crc, const unsigned char* bytes, std::uint64_t length) {
  return library()->crc32_gzip_refl(crc, bytes, length);
}

}  // namespace engine::isal
