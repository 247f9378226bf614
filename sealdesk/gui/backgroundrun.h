#pragma once

// A long station run (a re-feed, a backup of a large record tree, a fiscal
// report read) off the user-interface thread: the caller waits in a local
// event loop, so the windows keep painting and the engine's messages and
// questions, which reach the windows on this thread, are still answered.

#include <QProgressBar>

#include <cstddef>
#include <functional>

namespace seal::gui {

// Runs work on a pool thread with the wait cursor shown; returns when it has ended.
void RunInBackground(const std::function<void()>& work);

// Told by the work, on its thread, how far it is: steps done, steps in all.
using StepProgress = std::function<void(std::size_t done, std::size_t total)>;

// The same with the bar shown while the work runs: busy until the work
// counts its steps, then filled as it tells them.
void RunInBackground(QProgressBar& bar, const std::function<void(const StepProgress&)>& work);

}  // namespace seal::gui
