#pragma once

// "sealdesk report z" while a station runs for the home: the station closes
// the days itself. The job is handed to it as a business program would, with
// a "Z" command file, and the ESDs' Z answers are waited for, printed and
// removed.

#include <string>

namespace seal::station::cli {

// Exit 0 when every ESD's day was closed and sent, 1 otherwise (a day closed
// but not sent, a refusal, an ESD out of reach, no answer in time).
int HandZToRunningStation(const std::string& home);

}  // namespace seal::station::cli
