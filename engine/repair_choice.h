// What the rebuilder's two searches share: the decision among the
// candidates that match the second checksum.
#pragma once

#include "engine/format.h"
#include "engine/rebuild.h"

namespace engine {

class repair_choice {
 public:
  repair_choice(int flag, const line_fits& fits) : frame_(flag != kRebuildData), fits_(fits) {}

  // A candidate whose second checksum holds: counted when it passes the
  // line's own check and fits, and is not the line already counted. True
  // once two different lines have passed: nothing more can decide it.
  bool offer(const char* candidate);

  // A fault among the second checksum's own characters (from position 67
  // on) leaves positions 0 to 66 as sent: the line with its second checksum
  // summed again is a candidate when the damaged characters are one change,
  // loss or doubling away from it. Offered like the others.
  bool offer_summed_again(const char* damaged);

  // The outcome; the one repair is copied into line.
  repair_result take(char* line) const;

 private:
  bool frame_;
  const line_fits& fits_;
  int found_ = 0;
  char first_[kLineBuffer + 1];
};

}  // namespace engine
