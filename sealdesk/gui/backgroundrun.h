#pragma once

// A long station run (a re-feed, a backup of a large record tree, a fiscal
// report read) off the user-interface thread: the caller waits in a local
// event loop, so the windows keep painting and the engine's messages and
// questions, which reach the windows on this thread, are still answered.

#include <functional>

namespace seal::gui {

// Runs work on a pool thread with the wait cursor shown; returns when it has ended.
void RunInBackground(const std::function<void()>& work);

}  // namespace seal::gui
