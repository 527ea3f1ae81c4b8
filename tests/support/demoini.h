// SPDX-License-Identifier: MIT
#pragma once
// The sample report definition that the demo program seeds into Kovo.Ini: one section named
// after the browse window's title with its nine keys in order, LF line ends. Tests and
// benchmarks compare against it or start from it.

namespace colvane::testsupport {

inline constexpr char DemoIniSection[] = "Browse the *** File";
inline constexpr char DemoIniText[] = "[Browse the *** File]\n"
                                      "Rep0=1   Invoice No\n"
                                      "Rep1=40  Recon Date\n"
                                      "Rep2=80  Status\n"
                                      "Rep3=120 Amount Format:Decimal\n"
                                      "Rep4=150 Hidden\n"
                                      "V_L=BotLeft\n"
                                      "V_R=BotRight\n"
                                      "V_H=HEAD....\n"
                                      "V_F=FOOT....\n";

} // namespace colvane::testsupport
