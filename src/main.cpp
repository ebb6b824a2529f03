/*
 * Passes the arguments to tindrel::app::run, whose result becomes the exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return tindrel::app::run(argc, argv); }
