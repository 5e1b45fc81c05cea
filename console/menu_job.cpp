#include "console/menu_job.h"

#include "console/menu_state.h"
#include "console/uscita.h"
#include "dispatch/split.h"
#include "platform/system.h"

namespace console {
namespace {

constexpr unsigned kEndPause = 2;  // seconds to read the job's last line

}  // namespace

dispatch::Job job_from_menu() {
  return dispatch::Job{
      {buf[kRowDestination], sigla, ffblk.ff_name, buf[kRowLabel], buf[kRowCategory], buf[kRowComputer],
       versione},
      buf[kRowFile],
      buf[kRowInclude],
      hh,
      static_cast<std::uint16_t>(bytes),
      ffblk.ff_fdate,
      ffblk.ff_ftime,
      ttt,
      fbb_import,
      recovery_parts,
  };
}

void run_job() {
  dispatch::split(job_from_menu());
  platform::sleep(kEndPause);
  uscita();
}

}  // namespace console
