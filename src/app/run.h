#pragma once

namespace tindrel::app {

// Builds the application and runs its event loop on the calling (main) thread.
int run(int argc, char** argv);

} // namespace tindrel::app
