/*
 * Enters the program by handing the command line to driver_main.
 */
#include "driver/startup.h"

int main(int argc, char **argv) { driver_main(argc, argv); }
