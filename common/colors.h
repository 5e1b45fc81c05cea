// The PC text screen's colours by name: foreground 0-15, background 0-7.
#pragma once

namespace common::color {

constexpr int kBlack = 0, kBlue = 1, kRed = 4, kLightGrey = 7, kLightGreen = 10, kLightCyan = 11,
              kLightRed = 12, kYellow = 14, kWhite = 15;

}  // namespace common::color
